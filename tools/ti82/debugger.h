#pragma once

#include "machine.h"
#include "watcher.h"

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace ti82 {

// The one debugging engine, for the editor's debugger and ti82run alike: the
// user's breakpoints, the temporary targets of a step (kept apart from them),
// and the commands that move the program: continue, step into, step over,
// step out, run to an address. A command is started, then carried forward by
// advance() in slices of T-states, so a caller can pace it, read keys and
// redraw between slices; no breakpoint or target is lost at a slice's edge.
//
// The rule: a breakpoint stops the program before every instruction at its
// address, except the instruction a command resumes from (the one the
// program stands on when continue or a step is given). A program's start is
// no resume: a breakpoint on its first instruction stops it.
//
// Steps are by source line when a line map is set (an instruction's line
// key, 0 for none): a step ends on the first instruction of another line.
// Without one, a step is one instruction. Calls the sandbox carries out
// (traps) are passed through, never stopped in.
//
// Owns nothing but its lists; borrows the machine and installs itself as its
// watcher for its lifetime. Used from the machine's thread only.
class Debugger : private Watcher {
public:
    enum class Command { None, Continue, StepInto, StepOver, StepOut, RunTo };

    explicit Debugger(Machine &machine);
    ~Debugger() override;
    Debugger(const Debugger &) = delete;
    Debugger &operator=(const Debugger &) = delete;

    // The user's breakpoints, by address; they outlive runs and resets.
    void setBreakpoints(const std::vector<uint16_t> &addresses);
    void addBreakpoint(uint16_t address);
    void removeBreakpoint(uint16_t address);
    void clearBreakpoints();
    bool hasBreakpoint(uint16_t address) const { return m_breakpoints.count(address) != 0; }
    std::vector<uint16_t> breakpoints() const { return {m_breakpoints.begin(), m_breakpoints.end()}; }

    // The line key of each address (65536 entries), or empty for steps of
    // one instruction.
    void setLineMap(std::vector<uint32_t> lineOfAddress);
    uint32_t lineAt(uint16_t address) const;

    // Starting a command. start() runs a program just loaded (its first
    // instruction is checked); the others resume from where the program
    // stands. runTo stops at `address` or at a breakpoint before it.
    void start();
    void resume();
    void stepInto();
    void stepOver();
    void stepOut();
    void runTo(uint16_t address);
    // Drops the command and its targets (Pause, Stop, a new load).
    void cancel();

    // Carries the command forward by at most about `cycles` T-states.
    // CycleLimit: not done yet, call again. Breakpoint: stopped at a user
    // breakpoint. Target: the step or run-to ended where it should. Anything
    // else: the machine stopped for good or the program ended. Every answer
    // but CycleLimit ends the command. With no command: None.
    StopReason advance(uint64_t cycles);
    Command command() const { return m_command; }
    bool busy() const { return m_command != Command::None; }

    // Where a temporary target stops: PC at `pc` with the stack at or above
    // `sp` (modulo 64 KB, so a stack at 0000h works), or at any stack depth.
    struct Target {
        uint16_t pc = 0;
        uint16_t sp = 0;
        bool anyDepth = false;
    };
    const std::vector<Target> &targets() const { return m_targets; }

    // Asked before every instruction (all of them, while set): a later check
    // (a condition, a history) answers StopReason::None to let it run.
    void setInstructionCheck(std::function<StopReason(Machine &, uint16_t pc)> check);

private:
    StopReason check(Machine &machine, uint16_t pc) override;
    void begin(Command command);
    void addTarget(const Target &target);
    void clearTargets();
    StopReason finish(StopReason reason);
    StopReason runFast(uint64_t end);
    StopReason stepLine(uint64_t end);
    bool lineEnds(uint16_t pc) const;

    Machine &m_machine;
    std::set<uint16_t> m_breakpoints;
    std::vector<Target> m_targets;
    std::vector<uint32_t> m_lines;
    std::function<StopReason(Machine &, uint16_t)> m_instructionCheck;
    Command m_command = Command::None;
    // The instruction the command resumes from runs unchecked, once.
    bool m_resuming = false;
    // A step over waits at full speed for the call to return.
    bool m_waitingForReturn = false;
    uint32_t m_stepLine = 0;
};

} // namespace ti82
