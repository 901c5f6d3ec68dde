#pragma once

#include <QString>

class CodeModel;
class TextBox;

// What the main window's status bar says of the active document: where the
// caret stands, how long the selection is and, in a Z80 source, what the
// selected statements cost.
struct CaretStatus {
    QString position;  // "Ln 12, Col 5": lines as the box shows them, columns in characters
    QString selection; // "34 selected", empty without a selection
    QString code;      // "12 bytes, 47/42 T-states", empty unless a Z80 source has a selection

    // assembly may be null (not a Z80 source): then there is no code count.
    static CaretStatus of(const TextBox &box, const CodeModel *assembly);
};
