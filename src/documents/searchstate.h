#pragma once

#include <QByteArray>

// What the find dialog and Find Next remember for the whole run, shared by
// every document window.
struct SearchState {
    QByteArray searchText;      // what to find, as the user typed it
    int searchMatchCase = 0;    // the match-case check box: 0 clear, 1 ticked
    int searchDirection = 1;    // 0 up, 1 down
    qint64 searchCaret = 0;     // selection start after the last search
    bool searchRestart = false; // the next search starts afresh
};
