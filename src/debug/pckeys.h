#pragma once

#include <QList>
#include <QString>

// The calculator's keys on the PC keyboard: each entry is a Qt key, the
// calculator key it presses (its name as Keypad::keyFromName takes it) and
// how the TI-82 window labels the PC key.
struct PcKey {
    int qtKey;
    const char *calculatorKey;
    const char *label;
};

// The whole mapping, in the order the window lists it.
const QList<PcKey> &pcKeys();
// The scan code a Qt key presses, or 0 when it presses none.
int scanCodeOfPcKey(int qtKey);
