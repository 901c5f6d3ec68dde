#include "debug/watchexpression.h"

#include "asm/expression.h"
#include "debug/hextext.h"

#include <QObject>

#include <optional>

namespace {

std::optional<int32_t> registerValue(const QString &name, const ti82::Registers &r)
{
    const QString n = name.toUpper();
    const struct {
        const char *name;
        int value;
    } table[] = {{"A", r.af >> 8},   {"F", r.af & 0xFF}, {"B", r.bc >> 8},   {"C", r.bc & 0xFF}, {"D", r.de >> 8},
                 {"E", r.de & 0xFF}, {"H", r.hl >> 8},   {"L", r.hl & 0xFF}, {"I", r.i},         {"R", r.r},
                 {"AF", r.af},       {"BC", r.bc},       {"DE", r.de},       {"HL", r.hl},       {"IX", r.ix},
                 {"IY", r.iy},       {"SP", r.sp},       {"PC", r.pc},       {"AF'", r.af2},     {"BC'", r.bc2},
                 {"DE'", r.de2},     {"HL'", r.hl2}};
    for (const auto &entry : table)
        if (n == QLatin1String(entry.name))
            return entry.value;
    return std::nullopt;
}

bool isByteRegister(const QString &name)
{
    return name.size() == 1 && QStringLiteral("AFBCDEHLIR").contains(name.toUpper());
}

// Whether the whole text is one parenthesised group.
bool outerParentheses(const QString &text)
{
    if (text.size() < 2 || text.front() != QLatin1Char('(') || text.back() != QLatin1Char(')'))
        return false;
    int depth = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('('))
            ++depth;
        else if (text[i] == QLatin1Char(')') && --depth == 0 && i + 1 < text.size())
            return false;
    }
    return true;
}

} // namespace

WatchExpression::WatchExpression(QString text, Format format)
    : m_text(text.trimmed())
    , m_format(format)
{
}

QString WatchExpression::valueAt(const ti82::Registers &registers, const QByteArray &memory, const SourceMap &map) const
{
    const bool inMemory = outerParentheses(m_text);
    const QString inner = inMemory ? m_text.mid(1, m_text.size() - 2).trimmed() : m_text;
    // Shadow registers end in a quote, which the expression syntax would take for a character.
    std::optional<int32_t> value = registerValue(inner, registers);
    if (!value) {
        const z80asm::ExpressionEvaluator evaluator(0, [&](std::string_view name) {
            z80asm::SymbolValue symbol;
            const QString text = QString::fromLatin1(name.data(), qsizetype(name.size()));
            if (const std::optional<int32_t> reg = registerValue(text, registers)) {
                symbol.state = z80asm::SymbolValue::Known;
                symbol.value = *reg;
            } else if (const std::optional<quint16> label = map.label(text)) {
                symbol.state = z80asm::SymbolValue::Known;
                symbol.value = *label;
            }
            return symbol;
        });
        const z80asm::ExpressionEvaluator::Result result = evaluator.evaluate(inner.toStdString());
        if (!result.ok())
            return QString::fromStdString(result.error);
        value = result.value;
    }
    if (memory.size() != 0x10000)
        return QObject::tr("no machine");
    const auto byteAt = [&memory](int32_t address) { return quint8(memory.at(address & 0xFFFF)); };
    const quint16 address = quint16(*value);
    const bool byteSized = inMemory || isByteRegister(inner);
    int32_t number = *value & 0xFFFF;
    if (inMemory)
        number = m_format == Format::Word ? byteAt(address) | (byteAt(address + 1) << 8) : byteAt(address);
    switch (m_format) {
    case Format::Byte: return hexText(uint(number & 0xFF), 2) + 'h';
    case Format::Word: return hexText(uint(number & 0xFFFF)) + 'h';
    case Format::Signed: return QString::number(byteSized ? int(qint8(number)) : int(qint16(number)));
    case Format::String: {
        QString text = QStringLiteral("\"");
        for (int i = 0; i < 64; ++i) {
            const quint8 c = byteAt(address + i);
            if (!c)
                return text + QLatin1Char('"');
            text += c >= 0x20 && c < 0x7F ? QChar(c) : QLatin1Char('.');
        }
        return text + QStringLiteral("\"…");
    }
    }
    return {};
}
