#pragma once

#include <cstdint>

namespace ti82 {

class Machine;
enum class StopReason;

// What decides whether the machine stops before an instruction: the machine
// asks it at every watched address (Machine::watch) and, when asked to, at
// every instruction (Machine::setWatchEveryInstruction). It answers
// StopReason::None to let the instruction run, or the reason to stop before
// it (Breakpoint, Target). The debugger is one; the machine borrows it.
class Watcher {
public:
    virtual ~Watcher() = default;
    virtual StopReason check(Machine &machine, uint16_t pc) = 0;
};

} // namespace ti82
