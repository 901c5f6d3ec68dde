#include "debug/hextext.h"

QString hexText(uint value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

QString hexAddress(quint16 address)
{
    return hexText(address) + QLatin1Char('h');
}
