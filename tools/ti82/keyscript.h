#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ti82 {

// A key going down or up, `cycle` T-states after the script's start.
struct KeyEvent {
    uint64_t cycle = 0;
    bool press = false;
    uint8_t key = 0;
    // A release that waits for the program to have read the key, until this cycle.
    uint64_t giveUp = 0;
};

// Reads a key script as ti82run's --keys and q82test.inc's KEYS() take it:
// MS:KEY, MS:KEY:HOLDMS or MS:KEY:READ, separated by commas (a key pressed MS
// emulated milliseconds from the start, held HOLDMS ms, by default 100, or
// with READ until the program has read it, at least 100 ms and at most 350).
// Returns false with the reason for anything else; the events come sorted
// by time.
bool parseKeyScript(const std::string &script, std::vector<KeyEvent> &events, std::string &error);

} // namespace ti82
