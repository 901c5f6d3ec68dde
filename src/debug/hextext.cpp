/*
 * Writes values and addresses as upper-case hex padded with zeros, and reads typed addresses back.
 */
#include "debug/hextext.h"

QString hexText(uint value, int digits)
{
    // Longer numbers are not cut: hexText(0x12345) gives "12345".
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

QString hexAddress(quint16 address)
{
    return hexText(address) + QLatin1Char('h');
}

std::optional<quint16> parseHexAddress(const QString &text)
{
    QString digits = text;
    // Only one of the two marks is taken off. Empty digits or a value over FFFF give none.
    if (digits.endsWith(QLatin1Char('h'), Qt::CaseInsensitive))
        digits.chop(1);
    else if (digits.startsWith(QLatin1Char('$')))
        digits.remove(0, 1);
    bool ok = false;
    const uint number = digits.toUInt(&ok, 16);
    if (!ok || number > 0xFFFF)
        return std::nullopt;
    return quint16(number);
}
