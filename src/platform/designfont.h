#pragma once

#include <QFont>

// The font the document window and the find dialog were designed in: bold
// 8.25-point MS Sans Serif (the system's nearest where it is missing).
QFont designFont();
