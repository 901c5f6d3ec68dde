#include "operand.h"

#include "sourcescan.h"

namespace z80asm {

using namespace scan;

namespace {

bool equalsNoCase(std::string_view a, std::string_view b)
{
    const size_t n = b.size();
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != b[i])
            return false;
    }
    return true;
}

// Register names that stand alone as an operand.
bool classifyRegister(std::string_view t, Operand &op)
{
    static const struct {
        std::string_view name;
        Operand::Kind kind;
        int code;
        uint8_t prefix;
    } regs[] = {
        {"B", Operand::Reg8, 0, 0},           {"C", Operand::Reg8, 1, 0},
        {"D", Operand::Reg8, 2, 0},           {"E", Operand::Reg8, 3, 0},
        {"H", Operand::Reg8, 4, 0},           {"L", Operand::Reg8, 5, 0},
        {"A", Operand::Reg8, 7, 0},           {"BC", Operand::Reg16, 0, 0},
        {"DE", Operand::Reg16, 1, 0},         {"HL", Operand::Reg16, 2, 0},
        {"SP", Operand::Reg16, 3, 0},         {"IX", Operand::Index, 2, 0xDD},
        {"IY", Operand::Index, 2, 0xFD},      {"AF", Operand::RegAF, 3, 0},
        {"AF'", Operand::RegAFAlt, 0, 0},     {"I", Operand::RegI, 0, 0},
        {"R", Operand::RegR, 0, 0},           {"IXH", Operand::IndexHalf, 4, 0xDD},
        {"IXL", Operand::IndexHalf, 5, 0xDD}, {"IYH", Operand::IndexHalf, 4, 0xFD},
        {"IYL", Operand::IndexHalf, 5, 0xFD},
    };
    if (t.size() > 3)
        return false;
    for (const auto &r : regs) {
        if (equalsNoCase(t, r.name)) {
            op.kind = r.kind;
            op.code = r.code;
            op.prefix = r.prefix;
            return true;
        }
    }
    return false;
}

bool classifyMemory(std::string_view inner, Operand &op)
{
    static const struct {
        std::string_view name;
        Operand::Kind kind;
    } regs[] = {
        {"HL", Operand::IndHL}, {"BC", Operand::IndBC}, {"DE", Operand::IndDE},
        {"SP", Operand::IndSP}, {"C", Operand::IndC},
    };
    for (const auto &r : regs) {
        if (equalsNoCase(inner, r.name)) {
            op.kind = r.kind;
            return true;
        }
    }
    if (inner.size() >= 2 && (equalsNoCase(inner.substr(0, 2), "IX") || equalsNoCase(inner.substr(0, 2), "IY"))
        && (inner.size() == 2 || !isIdentChar(inner[2]))) {
        std::string_view rest = trim(inner.substr(2));
        if (rest.empty() || rest[0] == '+' || rest[0] == '-') {
            op.kind = Operand::IndIndex;
            op.prefix = (inner[1] == 'x' || inner[1] == 'X') ? 0xDD : 0xFD;
            op.expr = rest;
            return true;
        }
    }
    return false;
}

} // namespace

Operand Operand::parse(std::string_view text)
{
    Operand op;
    op.text = trim(text);
    op.expr = op.text;
    if (classifyRegister(op.text, op))
        return op;
    if (!op.text.empty() && op.text.front() == '(' && matchingParen(op.text, 0) == op.text.size() - 1) {
        std::string_view inner = trim(op.text.substr(1, op.text.size() - 2));
        if (classifyMemory(inner, op))
            return op;
        op.kind = IndImm;
        op.expr = inner;
        return op;
    }
    op.kind = Imm;
    return op;
}

int Operand::condition() const
{
    static const std::string_view names[] = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
    for (int i = 0; i < 8; ++i)
        if (equalsNoCase(text, names[i]))
            return i;
    return -1;
}

bool Operand::asLabel()
{
    switch (kind) {
    case Reg8:
    case IndexHalf:
    case Reg16:
    case Index:
    case RegAF:
    case RegI:
    case RegR:
        kind = Imm;
        expr = text;
        break;
    case IndHL:
    case IndBC:
    case IndDE:
    case IndSP:
    case IndC:
        kind = IndImm;
        expr = trim(text.substr(1, text.size() - 2));
        break;
    default: return false;
    }
    code = 0;
    prefix = 0;
    return true;
}

} // namespace z80asm
