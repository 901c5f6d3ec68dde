/*
 * Models the keypad as eight bytes of held keys, eight bytes of keys the program has seen, and an
 * ON flag; scan code k sits in group (k-1)/8 at bit (k-1)%8. press clears a key's seen bit. read()
 * and markSeen set it only for keys still held, so seen() tells whether the program noticed the
 * latest press. The Names table converts between codes and script names, and the same 17 bytes
 * serve saved states and steps back.
 */
#include "keypad.h"

#include "statereader.h"
#include "statewriter.h"

#include <algorithm>
#include <cctype>

namespace ti82 {

namespace {

struct KeyName {
    const char *name;
    uint8_t code;
};

// The first name of each code is the one nameOf() gives.
constexpr KeyName Names[] = {
    {"DOWN", 0x01}, {"LEFT", 0x02},   {"RIGHT", 0x03},  {"UP", 0x04},     {"ENTER", 0x09}, {"+", 0x0A},
    {"PLUS", 0x0A}, {"-", 0x0B},      {"MINUS", 0x0B},  {"*", 0x0C},      {"TIMES", 0x0C}, {"/", 0x0D},
    {"DIV", 0x0D},  {"^", 0x0E},      {"POWER", 0x0E},  {"CARROT", 0x0E}, {"CLEAR", 0x0F}, {"(-)", 0x11},
    {"NEG", 0x11},  {"3", 0x12},      {"6", 0x13},      {"9", 0x14},      {")", 0x15},     {"PARENR", 0x15},
    {"TAN", 0x16},  {"VARS", 0x17},   {".", 0x19},      {"PERIOD", 0x19}, {"2", 0x1A},     {"5", 0x1B},
    {"8", 0x1C},    {"(", 0x1D},      {"PARENL", 0x1D}, {"COS", 0x1E},    {"PRGM", 0x1F},  {"STAT", 0x20},
    {"0", 0x21},    {"1", 0x22},      {"4", 0x23},      {"7", 0x24},      {",", 0x25},     {"COMMA", 0x25},
    {"SIN", 0x26},  {"MATRIX", 0x27}, {"XTO", 0x28},    {"X,T,O", 0x28},  {"ON", 0x29},    {"STO", 0x2A},
    {"LN", 0x2B},   {"LOG", 0x2C},    {"X2", 0x2D},     {"SQR", 0x2D},    {"X-1", 0x2E},   {"INVE", 0x2E},
    {"MATH", 0x2F}, {"ALPHA", 0x30},  {"GRAPH", 0x31},  {"F5", 0x31},     {"TRACE", 0x32}, {"F4", 0x32},
    {"ZOOM", 0x33}, {"F3", 0x33},     {"WINDOW", 0x34}, {"F2", 0x34},     {"Y=", 0x35},    {"YEDIT", 0x35},
    {"F1", 0x35},   {"2ND", 0x36},    {"MODE", 0x37},   {"DEL", 0x38},
};

// Only `a` is upper-cased, so the table's names must be upper case. Both strings must end
// together, so "ENT" does not match "ENTER".
bool sameName(std::string_view a, const char *b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return i == a.size() && !b[i];
}

bool inMatrix(uint8_t key)
{
    // Code 0x29 would fall in group 5, bit 0, but ON is kept in its own flag instead. Code 0 lies
    // outside the matrix, so an unknown name's 0 presses nothing.
    return key >= 1 && key <= 0x40 && key != Keypad::OnKey;
}

} // namespace

uint8_t Keypad::keyFromName(std::string_view name)
{
    // The first table entry matching the name wins.
    for (const KeyName &k : Names)
        if (sameName(name, k.name))
            return k.code;
    return 0;
}

std::string Keypad::nameOf(uint8_t key)
{
    // The first name listed for a code is returned, so 0x0A gives "+" rather than "PLUS".
    for (const KeyName &k : Names)
        if (k.code == key)
            return k.name;
    return {};
}

void Keypad::press(uint8_t key)
{
    if (key == OnKey)
        m_on = true;
    else if (inMatrix(key)) {
        // For example, ENTER (0x09) is group 1, bit 0. Clearing its seen bit means a new press
        // must be read again before seen() is true.
        m_groups[(key - 1) / 8] |= uint8_t(1 << ((key - 1) % 8));
        m_seen[(key - 1) / 8] &= uint8_t(~(1 << ((key - 1) % 8)));
    }
}

void Keypad::release(uint8_t key)
{
    if (key == OnKey)
        m_on = false;
    else if (inMatrix(key))
        m_groups[(key - 1) / 8] &= uint8_t(~(1 << ((key - 1) % 8)));
}

void Keypad::releaseAll()
{
    for (uint8_t &g : m_groups)
        g = 0;
    for (uint8_t &g : m_seen)
        g = 0;
    m_on = false;
}

bool Keypad::isDown(uint8_t key) const
{
    if (key == OnKey)
        return m_on;
    return inMatrix(key) && (m_groups[(key - 1) / 8] & (1 << ((key - 1) % 8))) != 0;
}

bool Keypad::seen(uint8_t key) const
{
    if (key == OnKey)
        return true;
    return inMatrix(key) && (m_seen[(key - 1) / 8] & (1 << ((key - 1) % 8))) != 0;
}

void Keypad::markSeen(uint8_t key)
{
    if (inMatrix(key))
        m_seen[(key - 1) / 8] |= uint8_t(m_groups[(key - 1) / 8] & (1 << ((key - 1) % 8)));
}

uint8_t Keypad::read(uint8_t mask) const
{
    uint8_t down = 0;
    // The mask is active-low: 0xFE selects group 0 only. Every held key in a selected group
    // becomes seen, which is why m_seen is mutable.
    for (int g = 0; g < 8; ++g)
        if (!(mask & (1 << g))) {
            down |= m_groups[g];
            m_seen[g] |= m_groups[g];
        }
    // The port reports a held key as 0, so a mask of 0xFF, which selects no group, reads 0xFF.
    return uint8_t(~down);
}

int Keypad::heldKeys(uint8_t *codes, int capacity) const
{
    int count = 0;
    for (int g = 0; g < 8; ++g) {
        for (int b = 0; b < 8; ++b)
            if (m_groups[g] & (1 << b)) {
                // Counting goes on past `capacity`, so a caller can learn how large a buffer it
                // needs.
                if (count < capacity)
                    codes[count] = uint8_t(8 * g + b + 1);
                ++count;
            }
    }
    return count;
}

void Keypad::stateBytes(uint8_t *out) const
{
    std::copy(m_groups, m_groups + 8, out);
    std::copy(m_seen, m_seen + 8, out + 8);
    out[16] = m_on ? 1 : 0;
}

void Keypad::setStateBytes(const uint8_t *bytes)
{
    std::copy(bytes, bytes + 8, m_groups);
    std::copy(bytes + 8, bytes + 16, m_seen);
    m_on = bytes[16] != 0;
}

void Keypad::saveState(StateWriter &out) const
{
    uint8_t bytes[StateBytes];
    stateBytes(bytes);
    out.bytes(bytes, StateBytes);
}

bool Keypad::loadState(StateReader &in)
{
    uint8_t bytes[StateBytes];
    in.bytes(bytes, StateBytes);
    // saveState writes ON only as 0 or 1. All bytes are read before anything changes, so a failed
    // load leaves the keypad as it was.
    if (bytes[16] > 1)
        in.fail();
    if (!in.ok())
        return false;
    setStateBytes(bytes);
    return true;
}

} // namespace ti82
