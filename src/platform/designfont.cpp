/*
 * Builds a fresh copy of the design font on each call.
 */
#include "platform/designfont.h"

QFont designFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    return font;
}
