#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ti82 {

class Machine;

// Where a program spends its time: for each address where an instruction
// started, how often it ran and the T-states it took (a HALT's sleep
// included). The T-states of taking an interrupt go to no address but are
// counted apart, so that no instruction is charged for them. It hangs on
// the machine's trace hook, so a trace can still run beside it.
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

    void beforeInstruction(const Machine &machine, uint16_t pc);

private:
    std::unique_ptr<uint64_t[]> m_executions;
    std::unique_ptr<uint64_t[]> m_tstates;
    uint64_t m_interruptTstates = 0;
    bool m_hasLast = false;
    uint16_t m_last = 0;
    uint64_t m_lastCycles = 0;
    uint64_t m_lastInterrupts = 0;
};

} // namespace ti82
