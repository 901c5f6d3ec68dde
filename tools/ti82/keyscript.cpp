/*
 * Turns a key script into press and release events timed in T-states and sorted by time. Each
 * comma-separated item yields a press at its millisecond and a release after its hold. A READ
 * item's release also carries a give-up cycle at KeyReadHoldMs after the press. The first
 * malformed item ends the parse with a message and leaves `events` as it was.
 */
#include "keyscript.h"

#include "keypad.h"
#include "machine.h"

#include <algorithm>
#include <cstdlib>

namespace ti82 {

namespace {

constexpr uint64_t CyclesPerMs = Machine::ClockHz / 1000;
// About as long as a hand holds a key down: a program that scans the keypad
// every 0.1 s still sees it.
constexpr unsigned long long KeyHoldMs = 100;
// Held until the program has read it: no longer than this, so that a
// program that never looks sees no repeat.
constexpr unsigned long long KeyReadHoldMs = 350;
constexpr unsigned long long LongestMs = 100000000ull;

bool milliseconds(const std::string &text, unsigned long long &value)
{
    // At most nine digits keeps the value below 10^9, so strtoull cannot overflow before the
    // LongestMs check.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return value <= LongestMs;
}

} // namespace

bool parseKeyScript(const std::string &script, std::vector<KeyEvent> &events, std::string &error)
{
    std::vector<KeyEvent> parsed;
    size_t start = 0;
    // With `<=`, an empty script or a trailing comma still yields an empty item, which fails for
    // lacking a colon.
    while (start <= script.size()) {
        size_t end = script.find(',', start);
        if (end == std::string::npos)
            end = script.size();
        const std::string item = script.substr(start, end - start);
        start = end + 1;
        const size_t colon = item.find(':');
        const size_t holdColon = colon == std::string::npos ? std::string::npos : item.find(':', colon + 1);
        unsigned long long when = 0;
        if (colon == std::string::npos || !milliseconds(item.substr(0, colon), when)) {
            error = "\"" + item + "\" is not MS:KEY or MS:KEY:HOLDMS (milliseconds, a colon, a key name)";
            return false;
        }
        unsigned long long hold = KeyHoldMs;
        const std::string holdText = holdColon == std::string::npos ? std::string() : item.substr(holdColon + 1);
        // Only "READ" and "read" are accepted; any other spelling is parsed as milliseconds and
        // fails.
        const bool untilRead = holdText == "READ" || holdText == "read";
        if (holdColon != std::string::npos && !untilRead && (!milliseconds(holdText, hold) || hold == 0)) {
            error = "\"" + item + "\" holds the key for no time (HOLDMS: milliseconds above 0)";
            return false;
        }
        const std::string name = item.substr(colon + 1, holdColon == std::string::npos ? std::string::npos
                                                                                       : holdColon - colon - 1);
        const uint8_t key = Keypad::keyFromName(name);
        if (!key) {
            error = "unknown key \"" + name + "\"";
            return false;
        }
        // "200:ENTER" gives a press at 200 * CyclesPerMs and a release at 300 * CyclesPerMs with
        // giveUp 0. "200:ENTER:READ" gives the same release with giveUp at 550 * CyclesPerMs.
        parsed.push_back({when * CyclesPerMs, true, key});
        parsed.push_back(
            {(when + hold) * CyclesPerMs, false, key, untilRead ? (when + KeyReadHoldMs) * CyclesPerMs : 0});
    }
    // The sort is stable, so events at the same cycle keep the order the script gave them.
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const KeyEvent &a, const KeyEvent &b) { return a.cycle < b.cycle; });
    events = std::move(parsed);
    return true;
}

} // namespace ti82
