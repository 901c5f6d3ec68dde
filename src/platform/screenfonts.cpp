#include "platform/screenfonts.h"

#include <QFontDatabase>

QStringList ScreenFonts::families() const
{
    QStringList result;
    for (const QString &family : QFontDatabase::families()) {
        if (!QFontDatabase::isPrivateFamily(family) && !result.contains(family))
            result << family;
    }
    return result;
}
