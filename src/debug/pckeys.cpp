/*
 * A fixed table maps PC keyboard keys to calculator keys by name, with the label each PC key gets
 * in the window; scanCodeOfPcKey searches that table and asks the keypad for the scan code of the
 * named key. Several PC keys can press one calculator key: Return and keypad Enter both press
 * ENTER, Delete and Backspace both press DEL, and a letter such as H presses the same "^" key as
 * the caret does.
 */
#include "debug/pckeys.h"

#include "ti82/keypad.h"

// The list is built on the first call and the same object is returned from then on, so callers may
// keep the reference.
const QList<PcKey> &pcKeys()
{
    // Letters press the key that carries the letter in ALPHA mode, as the
    // calculator prints it above the key; ALPHA itself is a key of its own.
    static const QList<PcKey> keys = {
        {Qt::Key_Up, "UP", "Up"},
        {Qt::Key_Down, "DOWN", "Down"},
        {Qt::Key_Left, "LEFT", "Left"},
        {Qt::Key_Right, "RIGHT", "Right"},
        {Qt::Key_Return, "ENTER", "Enter"},
        {Qt::Key_Enter, "ENTER", "Enter (keypad)"},
        {Qt::Key_F1, "Y=", "F1"},
        {Qt::Key_F2, "WINDOW", "F2"},
        {Qt::Key_F3, "ZOOM", "F3"},
        {Qt::Key_F4, "TRACE", "F4"},
        // F5 is the debugger's Continue in every window: GRAPH, the fifth key under the screen, is F6.
        {Qt::Key_F6, "GRAPH", "F6"},
        {Qt::Key_Escape, "CLEAR", "Esc"},
        {Qt::Key_Delete, "DEL", "Del"},
        {Qt::Key_Backspace, "DEL", "Backspace"},
        {Qt::Key_Shift, "2ND", "Shift"},
        {Qt::Key_Control, "ALPHA", "Ctrl"},
        {Qt::Key_Home, "MODE", "Home"},
        {Qt::Key_0, "0", "0"},
        {Qt::Key_1, "1", "1"},
        {Qt::Key_2, "2", "2"},
        {Qt::Key_3, "3", "3"},
        {Qt::Key_4, "4", "4"},
        {Qt::Key_5, "5", "5"},
        {Qt::Key_6, "6", "6"},
        {Qt::Key_7, "7", "7"},
        {Qt::Key_8, "8", "8"},
        {Qt::Key_9, "9", "9"},
        {Qt::Key_Plus, "+", "+"},
        {Qt::Key_Minus, "-", "-"},
        {Qt::Key_Asterisk, "*", "*"},
        {Qt::Key_Slash, "/", "/"},
        {Qt::Key_AsciiCircum, "^", "^"},
        {Qt::Key_ParenLeft, "(", "("},
        {Qt::Key_ParenRight, ")", ")"},
        {Qt::Key_Comma, ",", ","},
        {Qt::Key_Period, ".", "."},
        {Qt::Key_Greater, "STO", ">"},
        {Qt::Key_A, "MATH", "A"},
        {Qt::Key_B, "MATRIX", "B"},
        {Qt::Key_C, "PRGM", "C"},
        {Qt::Key_D, "X-1", "D"},
        {Qt::Key_E, "SIN", "E"},
        {Qt::Key_F, "COS", "F"},
        {Qt::Key_G, "TAN", "G"},
        {Qt::Key_H, "^", "H"},
        {Qt::Key_I, "X2", "I"},
        {Qt::Key_J, ",", "J"},
        {Qt::Key_K, "(", "K"},
        {Qt::Key_L, ")", "L"},
        {Qt::Key_M, "/", "M"},
        {Qt::Key_N, "LOG", "N"},
        {Qt::Key_O, "7", "O"},
        {Qt::Key_P, "8", "P"},
        {Qt::Key_Q, "9", "Q"},
        {Qt::Key_R, "*", "R"},
        {Qt::Key_S, "LN", "S"},
        {Qt::Key_T, "4", "T"},
        {Qt::Key_U, "5", "U"},
        {Qt::Key_V, "6", "V"},
        {Qt::Key_W, "-", "W"},
        {Qt::Key_X, "STO", "X"},
        {Qt::Key_Y, "1", "Y"},
        {Qt::Key_Z, "2", "Z"},
    };
    return keys;
}

// Linear search by Qt key; no Qt key appears twice in the table, so at most one entry can match.
// Example: Qt::Key_H finds "^" and yields the same scan code as Qt::Key_AsciiCircum.
int scanCodeOfPcKey(int qtKey)
{
    for (const PcKey &key : pcKeys()) {
        if (key.qtKey == qtKey)
            return ti82::Keypad::keyFromName(key.calculatorKey);
    }
    // A key the table lacks, such as F5, presses nothing.
    return 0;
}
