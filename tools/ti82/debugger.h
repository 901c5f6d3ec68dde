#pragma once

#include "machine.h"
#include "watcher.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ti82 {

// A user's breakpoint. Each time the program reaches an enabled one (by
// the resume rule below), its condition is asked, when it has one; when it
// holds (or there is none) the breakpoint is hit and its counter counts.
// With no hit count it stops at every hit; with a hit count N it lets the
// first N - 1 hits run on and stops at the Nth and at every hit after it.
struct Breakpoint {
    uint16_t address = 0;
    bool enabled = true;
    std::function<bool(const Machine &)> condition;
    uint32_t hitCount = 0;
};

// The one debugging engine, for the editor's debugger and ti82run alike: the
// user's breakpoints, the temporary targets of a step (kept apart from them),
// the breakpoints on data, and the commands that move the program: continue,
// step into, step over, step out, run to an address, and back through the
// machine's history (step back, reverse continue). A command is started, then carried forward by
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
    enum class Command { None, Continue, StepInto, StepOver, StepOut, RunTo, ReverseContinue };
    using Breakpoint = ti82::Breakpoint;
    using DataBreakpoint = ti82::DataBreakpoint;
    using DataHit = ti82::DataHit;

    explicit Debugger(Machine &machine);
    ~Debugger() override;
    Debugger(const Debugger &) = delete;
    Debugger &operator=(const Debugger &) = delete;

    // The user's breakpoints, one an address (of two at one address the
    // later wins); they outlive runs and resets. A breakpoint that stays at
    // its address keeps its hit counter; the others start from zero.
    void setBreakpoints(const std::vector<uint16_t> &addresses);
    void setBreakpoints(std::vector<Breakpoint> breakpoints);
    void addBreakpoint(uint16_t address);
    void addBreakpoint(Breakpoint breakpoint);
    void removeBreakpoint(uint16_t address);
    void clearBreakpoints();
    // Whether a breakpoint (enabled or not) is set at `address`.
    bool hasBreakpoint(uint16_t address) const { return m_breakpoints.count(address) != 0; }
    std::vector<uint16_t> breakpoints() const;
    // How often the breakpoint at `address` was hit since start().
    uint32_t hits(uint16_t address) const;

    // Breakpoints on data: the program's reads and writes of memory in a
    // range, its IN or OUT on a port in one. They stop the machine after the
    // instruction that made the access, with StopReason::DataBreakpoint;
    // lastDataHit() says which access it was (the first of the instruction).
    void setDataBreakpoints(std::vector<DataBreakpoint> breakpoints);
    const std::vector<DataBreakpoint> &dataBreakpoints() const { return m_dataBreakpoints; }
    std::optional<DataHit> lastDataHit() const { return m_machine.lastDataHit(); }

    // The line key of each address (65536 entries), or empty for steps of
    // one instruction.
    void setLineMap(std::vector<uint32_t> lineOfAddress);
    uint32_t lineAt(uint16_t address) const;

    // Starting a command. start() runs a program just loaded (its first
    // instruction is checked) and sets the hit counters to zero; the others
    // resume from where the program stands. runTo stops at `address` (at any
    // call depth) or at a breakpoint before it.
    void start();
    void resume();
    void stepInto();
    void stepOver();
    void stepOut();
    void runTo(uint16_t address);
    // runTo for a program just loaded: like start(), its first instruction is checked.
    void startTo(uint16_t address);
    // Drops the command and its targets (Pause, Stop, a new load).
    void cancel();
    // Moves the program to `address` without running anything (any command
    // is dropped); the next command resumes from there, so a breakpoint on
    // it does not stop that command before it.
    void setNextStatement(uint16_t address);

    // The history of the last instructions (Machine::setHistory), for
    // stepping back. stepBack() undoes the newest instruction; false when
    // there is none. reverseContinue() starts a command that walks back
    // until the program stands on an enabled breakpoint whose condition
    // holds (Breakpoint; counters do not count backwards) or the history
    // runs out (Target).
    void setHistory(bool on) { m_machine.setHistory(on); }
    bool historyOn() const { return m_machine.historyOn(); }
    size_t historySize() const { return m_machine.historySize(); }
    bool stepBack();
    void reverseContinue();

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
    // Whether the program stops at the breakpoint at `pc` (counting a hit).
    bool breakpointStops(const Machine &machine, uint16_t pc);
    bool breakpointHolds(const Machine &machine, uint16_t pc) const;
    bool stepBackOne();
    StopReason walkBack(uint64_t cycles);
    void begin(Command command);
    void addTarget(const Target &target);
    void clearTargets();
    StopReason finish(StopReason reason);
    StopReason runFast(uint64_t end);
    StopReason stepLine(uint64_t end);
    bool lineEnds(uint16_t pc) const;

    Machine &m_machine;
    struct BreakpointState {
        Breakpoint breakpoint;
        uint32_t hits = 0;
    };
    std::map<uint16_t, BreakpointState> m_breakpoints;
    std::vector<DataBreakpoint> m_dataBreakpoints;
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
