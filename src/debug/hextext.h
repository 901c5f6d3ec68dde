#pragma once

#include <QString>

#include <optional>

// A value as the debugger's panes write it: upper-case hex digits, zeros in
// front ("9D95", "0A" with two digits).
QString hexText(uint value, int digits = 4);
// An address as the titles and the call stack write it: "9D95h".
QString hexAddress(quint16 address);
// An address typed in hex, as "9D95", "9D95h" or "$9D95"; nothing for any other text.
std::optional<quint16> parseHexAddress(const QString &text);
