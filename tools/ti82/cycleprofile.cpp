#include "cycleprofile.h"

#include "machine.h"

#include <algorithm>

namespace ti82 {

CycleProfile::CycleProfile()
    : m_executions(new uint64_t[0x10000]())
    , m_tstates(new uint64_t[0x10000]())
{
}

CycleProfile::~CycleProfile() = default;

void CycleProfile::attach(Machine &machine, std::function<void(const Machine &, uint16_t)> trace)
{
    m_hasLast = false;
    if (trace) {
        machine.setTraceHook([this, trace = std::move(trace)](const Machine &m, uint16_t pc) {
            beforeInstruction(m, pc);
            trace(m, pc);
        });
    } else {
        machine.setTraceHook([this](const Machine &m, uint16_t pc) { beforeInstruction(m, pc); });
    }
}

void CycleProfile::beforeInstruction(const Machine &machine, uint16_t pc)
{
    settle(machine);
    ++m_executions[pc];
    m_hasLast = true;
    m_last = pc;
}

void CycleProfile::settle(const Machine &machine)
{
    const uint64_t now = machine.cycles();
    const uint64_t interrupts = machine.interruptsTaken();
    if (m_hasLast && now >= m_lastCycles) {
        uint64_t spent = now - m_lastCycles;
        if (interrupts != m_lastInterrupts) {
            // The acknowledge came right after the instruction: 13 T-states in
            // IM 1, 19 in IM 2 (the vector read).
            const uint64_t acknowledge = std::min<uint64_t>(spent, (interrupts - m_lastInterrupts)
                                                                       * (machine.reg(Machine::IM) == 2 ? 19 : 13));
            m_interruptTstates += acknowledge;
            spent -= acknowledge;
        }
        m_tstates[m_last] += spent;
    }
    m_hasLast = false;
    m_lastCycles = now;
    m_lastInterrupts = interrupts;
}

void CycleProfile::clear()
{
    std::fill(m_executions.get(), m_executions.get() + 0x10000, uint64_t(0));
    std::fill(m_tstates.get(), m_tstates.get() + 0x10000, uint64_t(0));
    m_interruptTstates = 0;
    m_hasLast = false;
}

} // namespace ti82
