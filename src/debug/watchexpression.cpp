/*
 * Works out a watch's value as text. The trimmed expression goes to the machine expression
 * evaluator with the registers and the map's labels. If the expression names memory, the byte, or
 * for Word the two bytes, at its address are read from the 64 KB image. The watch's format then
 * decides how the number is written.
 */
#include "debug/watchexpression.h"

#include "debug/hextext.h"
#include "ti82debug/machineexpression.h"

#include <QObject>

WatchExpression::WatchExpression(QString text, Format format)
    : m_text(text.trimmed())
    , m_format(format)
{
}

QString WatchExpression::valueAt(const ti82::Registers &registers, const QByteArray &memory, const SourceMap &map) const
{
    const QByteArray latin1 = m_text.toLatin1();
    const ti82debug::MachineExpression::Value evaluated = ti82debug::MachineExpression::evaluate(
        std::string_view(latin1.constData(), size_t(latin1.size())), registers, map.labelLookup());
    if (!evaluated.ok())
        return QString::fromStdString(evaluated.error);
    // Checked only after evaluation, so an expression error still shows without a machine; with
    // exactly 64 KB, any address masked to 16 bits is inside the image.
    if (memory.size() != 0x10000)
        return QObject::tr("no machine");
    // Masking wraps at the top of memory: a word at FFFFh reads FFFFh, then 0000h.
    const auto byteAt = [&memory](int32_t address) { return quint8(memory.at(address & 0xFFFF)); };
    const quint16 address = quint16(evaluated.value);
    const bool byteSized = evaluated.byteSized;
    int32_t number = evaluated.value & 0xFFFF;
    if (evaluated.inMemory)
        number = m_format == Format::Word ? byteAt(address) | (byteAt(address + 1) << 8) : byteAt(address);
    switch (m_format) {
    case Format::Byte: return hexText(uint(number & 0xFF), 2) + 'h';
    case Format::Word: return hexText(uint(number & 0xFFFF)) + 'h';
    // The evaluator's size picks the width: byte-sized FFh shows -1, word-sized 00FFh shows 255.
    case Format::Signed: return QString::number(byteSized ? int(qint8(number)) : int(qint16(number)));
    case Format::String: {
        QString text = QStringLiteral("\"");
        // Reads at most 64 bytes; bytes outside printable ASCII show as '.', and no zero within
        // them ends the text with an ellipsis.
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
