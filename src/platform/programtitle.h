#pragma once

#include <QString>

// The main window's caption and the title of every message box that names none.
inline QString programTitle()
{
    return QStringLiteral("Quillon 82");
}
