#include "platform/screenfonts.h"

#include <QFontDatabase>

QStringList ScreenFonts::families() const
{
    QStringList visible;
    for (const QString &family : QFontDatabase::families()) {
        if (!QFontDatabase::isPrivateFamily(family))
            visible << family;
    }
    return withoutFoundries(visible);
}

QStringList ScreenFonts::withoutFoundries(const QStringList &families)
{
    QStringList result;
    for (const QString &family : families) {
        QString name = family;
        // The foundry is the bracketed part at the end; the family alone
        // selects the font, so "Nimbus Sans" from three foundries is one entry.
        if (name.endsWith(QLatin1Char(']'))) {
            const qsizetype open = name.lastIndexOf(QLatin1String(" ["));
            if (open > 0)
                name.truncate(open);
        }
        if (!result.contains(name))
            result << name;
    }
    return result;
}
