#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ti82 {

class Machine;

// Where a program spends its time: for each address where an instruction
// started, how often it ran and the T-states it took (a HALT's sleep
// included). The T-states of taking an interrupt go to no address but are
// counted apart, so that no instruction is charged for them. It hangs on
// the machine itself, which counts the straight runs of its fast path here
// directly; a trace can still run beside it.
//
// And for each routine (where a CALL, an RST or an interrupt went), how
// often it was entered and its inclusive T-states: from the instruction
// after the call to the one after its return, what it calls included; a
// routine that calls itself is timed from its outer entry only.
class CycleProfile {
public:
    CycleProfile();
    ~CycleProfile();
    CycleProfile(const CycleProfile &) = delete;
    CycleProfile &operator=(const CycleProfile &) = delete;

    // Counts every instruction `machine` runs from now on; `trace`, when
    // given, is called before each instruction as the trace hook would be.
    void attach(Machine &machine, std::function<void(const Machine &, uint16_t)> trace = {});
    // Charges the last instruction that ran with its T-states; call when a
    // run stops, before reading the figures.
    void settle(const Machine &machine);
    // Everything back to zero (a new run).
    void clear();

    uint64_t executions(uint16_t address) const { return m_executions[address]; }
    uint64_t tstates(uint16_t address) const { return m_tstates[address]; }
    // T-states spent taking interrupts (the CPU's acknowledge, not the handler).
    uint64_t interruptTstates() const { return m_interruptTstates; }

    // A routine's figures; a call still under way counts up to the last
    // instruction counted.
    struct Call {
        uint16_t address = 0;
        uint64_t calls = 0;
        uint64_t tstates = 0;
    };
    // Every routine entered, by address.
    std::vector<Call> calls() const;

    // What the machine tells it: an instruction about to run (when the
    // machine's full loop runs it) ...
    void beforeInstruction(const Machine &machine, uint16_t pc);
    // ... and a straight run of instructions that move no stack and take no
    // interrupt, each counted with its T-states as it ran.
    void beginStraightRun(const Machine &machine);
    void countStraight(uint16_t pc, int tstates)
    {
        ++m_executions[pc];
        m_tstates[pc] += uint64_t(tstates);
    }
    void endStraightRun(uint64_t cycles, uint64_t interruptsTaken);
    // ... and a step back: the newest instruction, at `pc`, which had taken
    // the machine to `cyclesAfter` and `interruptsAfter`, is undone (the
    // machine stands as before it). Its count and T-states go, and the
    // calls it made or ended with it; a replay counts them again once.
    void stepBack(const Machine &machine, uint16_t pc, uint64_t cyclesAfter, uint64_t interruptsAfter);

private:
    struct Active {
        uint16_t to;
        uint16_t sp;
        uint64_t since;
    };
    void followCalls(const Machine &machine);
    // A call that returned: what its end added, for a step back over it.
    struct Returned {
        Active active;
        uint64_t at;    // the time its return was seen
        uint64_t added; // what went to its routine's inclusive T-states
    };
    static constexpr size_t ReturnsKept = 4096;

    std::vector<Active> m_active;        // the calls under way, as the machine's call stack
    std::deque<Returned> m_returned;     // the latest returns, newest last
    std::unique_ptr<uint32_t[]> m_depth; // how often each routine is under way
    std::unique_ptr<uint64_t[]> m_calls;
    std::unique_ptr<uint64_t[]> m_inclusive;
    std::unique_ptr<uint64_t[]> m_executions;
    std::unique_ptr<uint64_t[]> m_tstates;
    uint64_t m_interruptTstates = 0;
    bool m_hasLast = false;
    uint16_t m_last = 0;
    uint64_t m_lastCycles = 0;
    uint64_t m_lastInterrupts = 0;
};

// The per-line profile as CSV, as ti82run --profile and ti82test --coverage
// write it: this header, then a row a line, the file quoted when it holds a
// comma, a quote or a line end.
constexpr const char *ProfileCsvHeader = "file,line,executions,tstates\n";
std::string profileCsvRow(const std::string &file, int line, uint64_t executions, uint64_t tstates);

} // namespace ti82
