#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ti82 {

class StateReader;
class StateWriter;

// The TI-82's keypad: a matrix of 7 groups of up to 8 keys, read through
// port 1 (a group mask written, the rows of the selected groups read back,
// 0 = down), and the ON key beside it, read through port 3. A key is named
// by its GET_KEY scan code: 8 * group + bit + 1 (ON: 29h, outside the matrix).
class Keypad {
public:
    static constexpr uint8_t OnKey = 0x29;

    // The scan code of a key named as on the calculator ("ENTER", "2ND",
    // "Y=", "F1".."F5" for the five keys under the screen, "0".."9", "+",
    // "SIN", ...), case-insensitive; 0 for an unknown name.
    static uint8_t keyFromName(std::string_view name);
    // The calculator's name of a scan code; empty for a code that names no key.
    static std::string nameOf(uint8_t key);

    void press(uint8_t key);
    void release(uint8_t key);
    void releaseAll();
    bool isDown(uint8_t key) const;
    // Whether the program has read the key as down since it was last
    // pressed: through port 1 (read() marks it), or from the system's key
    // buffer (markSeen); the ON key always counts as seen.
    bool seen(uint8_t key) const;
    void markSeen(uint8_t key);
    bool onDown() const { return m_on; }

    // What port 1 returns for `mask` (bit g = 0 selects group g): bit b = 0
    // when key (g, b) is down in any selected group.
    uint8_t read(uint8_t mask) const;

    // The keys of group `g` (0-7) down, bit b for key (g, b), without
    // counting as the program's read.
    uint8_t group(int g) const { return m_groups[g & 7]; }

    // The held keys as scan codes in matrix order; how many are held.
    int heldKeys(uint8_t *codes, int capacity) const;

    // The keys down, for a saved state; loadState() returns false and changes
    // nothing for bytes saveState() cannot have written.
    void saveState(StateWriter &out) const;
    bool loadState(StateReader &in);

    // Everything it holds as StateBytes bytes (the keys down, those seen,
    // ON): what a step back puts back.
    static constexpr int StateBytes = 17;
    void stateBytes(uint8_t *out) const;
    void setStateBytes(const uint8_t *bytes);

private:
    uint8_t m_groups[8] = {}; // bit b set: key (g, b) down
    // Reading a key through the port is what makes it seen, so the reads mark it.
    mutable uint8_t m_seen[8] = {};
    bool m_on = false;
};

} // namespace ti82
