#pragma once

#include <QString>

// A value as the debugger's panes write it: upper-case hex digits, zeros in
// front ("9D95", "0A" with two digits).
QString hexText(uint value, int digits = 4);
// An address as the titles and the call stack write it: "9D95h".
QString hexAddress(quint16 address);
