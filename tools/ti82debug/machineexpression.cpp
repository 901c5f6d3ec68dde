/*
 * Evaluates one debugger operand against a set of registers. evaluate() first peels off
 * parentheses that wrap the whole operand, marking it as memory, then tries what is left as a
 * register or flag name on its own, which keeps shadow registers such as AF' out of the expression
 * syntax. Anything else goes to the assembler's expression evaluator with `$` as PC and each name
 * resolved as a register or flag first, then as a label. check() takes the same path with no
 * register values, so only the syntax and unknown names can fail it.
 */
#include "machineexpression.h"

#include "asm/expression.h"

#include <cctype>

namespace ti82debug {

namespace {

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The operand inside the parentheses that name memory, or the whole text; trimmed.
std::string_view operandOf(std::string_view text, bool &inMemory)
{
    // Example: " (IX+3) " gives inMemory true and "IX+3"; " HL " gives false and "HL".
    text = trimmed(text);
    inMemory = MachineExpression::wrappedInParentheses(text);
    return inMemory ? trimmed(text.substr(1, text.size() - 2)) : text;
}

// Only these single letters, in any case, make a register operand byte-sized; AF, HL and the other
// pairs are 16-bit.
bool isByteRegister(std::string_view name)
{
    return name.size() == 1 && std::string_view("AFBCDEHLIR").find(char(std::toupper(name[0]))) != std::string::npos;
}

} // namespace

std::optional<int32_t> MachineExpression::registerValue(std::string_view name, const ti82::Registers &r)
{
    // Upper-cased once, so "hl", "Hl" and "HL" are the same name.
    const std::string n = upper(name);
    // F is the low byte of AF and the flags below are its bits: S 7, Z 6, H 4, P/V 2, N 1, C 0, so
    // PF and VF read the same bit. Example: AF = 1242h gives A = 12h, F = 42h, ZF = 1, NF = 1 and
    // CF = 0.
    const uint8_t f = uint8_t(r.af);
    const struct {
        const char *name;
        int32_t value;
    } table[] = {{"A", r.af >> 8},     {"F", f},
                 {"B", r.bc >> 8},     {"C", r.bc & 0xFF},
                 {"D", r.de >> 8},     {"E", r.de & 0xFF},
                 {"H", r.hl >> 8},     {"L", r.hl & 0xFF},
                 {"I", r.i},           {"R", r.r},
                 {"AF", r.af},         {"BC", r.bc},
                 {"DE", r.de},         {"HL", r.hl},
                 {"IX", r.ix},         {"IY", r.iy},
                 {"SP", r.sp},         {"PC", r.pc},
                 {"AF'", r.af2},       {"BC'", r.bc2},
                 {"DE'", r.de2},       {"HL'", r.hl2},
                 {"SF", (f >> 7) & 1}, {"ZF", (f >> 6) & 1},
                 {"HF", (f >> 4) & 1}, {"PF", (f >> 2) & 1},
                 {"VF", (f >> 2) & 1}, {"NF", (f >> 1) & 1},
                 {"CF", f & 1}};
    for (const auto &entry : table)
        if (n == entry.name)
            return entry.value;
    return std::nullopt;
}

bool MachineExpression::wrappedInParentheses(std::string_view text)
{
    // Both ends must be parentheses before the depth is counted.
    if (text.size() < 2 || text.front() != '(' || text.back() != ')')
        return false;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'' && i + 2 < text.size() && text[i + 2] == '\'') {
            i += 2; // a character constant may be a parenthesis
        } else if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')' && --depth == 0 && i + 1 < text.size()) {
            return false;
        }
    }
    // Reached when the front group closes at the last character; "(')')" is one group, its quoted
    // ')' skipped.
    return true;
}

MachineExpression::Value MachineExpression::evaluate(std::string_view text, const ti82::Registers &registers,
                                                     const LabelLookup &labels)
{
    Value result;
    const std::string_view inner = operandOf(text, result.inMemory);
    // Covers both an empty text and an empty pair "()".
    if (inner.empty()) {
        result.error = "expression expected";
        return result;
    }
    // Memory is read a byte at a time, so every memory operand is byte-sized, as is a
    // single-letter register.
    result.byteSized = result.inMemory || isByteRegister(inner);
    // The shadow registers end in a quote, which the expression syntax
    // would take for a character: alone, they are looked up whole.
    if (const std::optional<int32_t> reg = registerValue(inner, registers)) {
        result.value = *reg;
        return result;
    }
    // PC is given as the evaluator's `$`.
    const z80asm::ExpressionEvaluator evaluator(registers.pc, [&](std::string_view name) {
        z80asm::SymbolValue symbol;
        // Registers and flags are tried before labels, so a label named ZF or HL cannot be
        // reached.
        if (const std::optional<int32_t> reg = registerValue(name, registers)) {
            symbol.state = z80asm::SymbolValue::Known;
            symbol.value = *reg;
        } else if (const std::optional<int32_t> label = labels ? labels(name) : std::nullopt) {
            symbol.state = z80asm::SymbolValue::Known;
            symbol.value = *label;
        }
        return symbol;
    });
    const z80asm::ExpressionEvaluator::Result value = evaluator.evaluate(inner);
    // The value is copied even on failure; callers go by ok().
    if (!value.ok())
        result.error = value.error;
    result.value = value.value;
    return result;
}

std::string MachineExpression::check(std::string_view text, const LabelLookup &labels)
{
    bool inMemory = false;
    const std::string_view inner = operandOf(text, inMemory);
    if (inner.empty())
        return "expression expected";
    // Default registers: only whether a name is a register matters here, not its value.
    const ti82::Registers none;
    if (registerValue(inner, none))
        return {};
    // A register's value is not known yet: the evaluator then lets a
    // division by it pass, as it would by a label of the first pass.
    const z80asm::ExpressionEvaluator evaluator(0, [&](std::string_view name) {
        z80asm::SymbolValue symbol;
        // `$` is marked not yet known too, since it stands for PC, whose value is not known when
        // checking.
        if (registerValue(name, none) || name == "$") {
            symbol.state = z80asm::SymbolValue::NotYetKnown;
        } else if (const std::optional<int32_t> label = labels ? labels(name) : std::nullopt) {
            symbol.state = z80asm::SymbolValue::Known;
            symbol.value = *label;
        }
        return symbol;
    });
    // The evaluator's error text, empty when the operand is well formed and every name is known.
    return evaluator.evaluate(inner).error;
}

} // namespace ti82debug
