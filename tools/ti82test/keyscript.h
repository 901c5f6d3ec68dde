#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ti82test {

// A key going down or up, `cycle` T-states after the script's start.
struct KeyEvent {
    uint64_t cycle = 0;
    bool press = false;
    uint8_t key = 0;
};

// Reads a key script as ti82run's --keys takes it: MS:KEY or MS:KEY:HOLDMS,
// separated by commas (a key pressed MS emulated milliseconds from the
// start, held HOLDMS ms, by default 100). Returns false with the reason for
// anything else; the events come sorted by time.
bool parseKeyScript(const std::string &script, std::vector<KeyEvent> &events, std::string &error);

} // namespace ti82test
