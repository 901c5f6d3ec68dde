/*
 * Counts, for a machine's run, how often each address's instruction ran and the T-states it took,
 * plus how often each routine was entered and its inclusive time. The machine reports through
 * beforeInstruction() one instruction at a time, or through beginStraightRun(), countStraight()
 * and endStraightRun() for a fast-path run. Each report first settles the time since the previous
 * report onto the last instruction seen, then matches the active call list against the machine's
 * call frames. m_lastCycles is the clock all of these charge from. A bounded deque of recent
 * returns lets stepBack() undo both the charges and the calls made or ended after the restored
 * time.
 */
#include "cycleprofile.h"

#include "machine.h"

#include <algorithm>

namespace ti82 {

// Five tables indexed by a 16-bit address, 65536 entries each; the trailing () zeroes them.
CycleProfile::CycleProfile()
    : m_depth(new uint32_t[0x10000]())
    , m_calls(new uint64_t[0x10000]())
    , m_inclusive(new uint64_t[0x10000]())
    , m_executions(new uint64_t[0x10000]())
    , m_tstates(new uint64_t[0x10000]())
{
}

CycleProfile::~CycleProfile() = default;

void CycleProfile::attach(Machine &machine, std::function<void(const Machine &, uint16_t)> trace)
{
    // No instruction is charged for time that passed before attaching.
    m_hasLast = false;
    m_lastCycles = machine.cycles();
    m_lastInterrupts = machine.interruptsTaken();
    machine.setProfile(this);
    machine.setTraceHook(std::move(trace));
}

void CycleProfile::beginStraightRun(const Machine &machine)
{
    // Pending time and call changes are taken first; the run itself then charges each instruction
    // through countStraight().
    settle(machine);
    followCalls(machine);
}

void CycleProfile::endStraightRun(uint64_t cycles, uint64_t interruptsTaken)
{
    // The straight run already charged its instructions, so moving the clock to its end keeps
    // settle() from charging those T-states again.
    m_hasLast = false;
    m_lastCycles = cycles;
    m_lastInterrupts = interruptsTaken;
}

void CycleProfile::beforeInstruction(const Machine &machine, uint16_t pc)
{
    settle(machine);
    followCalls(machine);
    ++m_executions[pc];
    m_hasLast = true;
    m_last = pc;
}

void CycleProfile::settle(const Machine &machine)
{
    const uint64_t now = machine.cycles();
    const uint64_t interrupts = machine.interruptsTaken();
    // A clock that moved backwards charges nothing, so the subtraction cannot wrap.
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
    } else if (interrupts != m_lastInterrupts && now >= m_lastCycles) {
        // An interrupt taken right after a straight run.
        m_interruptTstates += now - m_lastCycles;
    }
    // Time is charged once: the next settle starts from now with no instruction pending.
    m_hasLast = false;
    m_lastCycles = now;
    m_lastInterrupts = interrupts;
}

void CycleProfile::followCalls(const Machine &machine)
{
    const std::vector<CallFrame> &frames = machine.callFrames();
    // The calls that returned (or whose frames went another way: an
    // interrupt taken as a RET ends, a new SP).
    size_t same = 0;
    // The common prefix of the profile's calls and the machine's frames is unchanged; everything
    // above it in m_active has ended.
    while (same < m_active.size() && same < frames.size() && m_active[same].to == frames[same].to
           && m_active[same].sp == frames[same].sp)
        ++same;
    while (m_active.size() > same) {
        const Active &a = m_active.back();
        uint64_t added = 0;
        // Only the outermost exit of a routine adds time, so recursion is timed once; entered at
        // 1000 and seen returning at 1250 adds 250.
        if (--m_depth[a.to] == 0 && m_lastCycles > a.since) {
            added = m_lastCycles - a.since;
            m_inclusive[a.to] += added;
        }
        m_returned.push_back({a, m_lastCycles, added});
        // Returns older than the last ReturnsKept are dropped, so a step back past them cannot
        // restore them.
        if (m_returned.size() > ReturnsKept)
            m_returned.pop_front();
        m_active.pop_back();
    }
    // Frames beyond the prefix are new entries, stamped with the settled time.
    for (size_t i = m_active.size(); i < frames.size(); ++i) {
        const CallFrame &f = frames[i];
        ++m_calls[f.to];
        ++m_depth[f.to];
        m_active.push_back({f.to, f.sp, m_lastCycles});
    }
}

void CycleProfile::stepBack(const Machine &machine, uint16_t pc, uint64_t cyclesAfter, uint64_t interruptsAfter)
{
    const uint64_t before = machine.cycles();
    const uint64_t interruptsBefore = machine.interruptsTaken();
    if (m_executions[pc])
        --m_executions[pc];
    // The newest instruction's T-states are charged when the next begins:
    // not yet, when it is the one the profile last saw begin.
    if (!(m_hasLast && m_last == pc) && cyclesAfter > before) {
        uint64_t spent = cyclesAfter - before;
        if (interruptsAfter > interruptsBefore) {
            const uint64_t acknowledge = std::min<uint64_t>(spent, (interruptsAfter - interruptsBefore)
                                                                       * (machine.reg(Machine::IM) == 2 ? 19 : 13));
            m_interruptTstates -= std::min(m_interruptTstates, acknowledge);
            spent -= acknowledge;
        }
        // The min keeps the table from wrapping when the figures were cleared after the
        // instruction ran.
        m_tstates[pc] -= std::min(m_tstates[pc], spent);
    }
    m_hasLast = false;
    m_lastCycles = before;
    m_lastInterrupts = interruptsBefore;
    // The calls that returned since come back as they were; then those
    // entered since were never made (one entered and left since does both).
    while (!m_returned.empty() && m_returned.back().at > before) {
        const Returned &r = m_returned.back();
        ++m_depth[r.active.to];
        m_inclusive[r.active.to] -= std::min(m_inclusive[r.active.to], r.added);
        m_active.push_back(r.active);
        m_returned.pop_back();
    }
    while (!m_active.empty() && m_active.back().since > before) {
        const Active &a = m_active.back();
        if (m_depth[a.to])
            --m_depth[a.to];
        if (m_calls[a.to])
            --m_calls[a.to];
        m_active.pop_back();
    }
}

std::vector<CycleProfile::Call> CycleProfile::calls() const
{
    std::vector<Call> calls;
    for (uint32_t a = 0; a < 0x10000; ++a) {
        if (m_calls[a])
            calls.push_back({uint16_t(a), m_calls[a], m_inclusive[a]});
    }
    // The outermost call of each routine under way, up to now.
    for (size_t i = 0; i < m_active.size(); ++i) {
        bool outermost = true;
        // Only the first frame of each address counts; with A since 100, B since 150, A since 200
        // and the clock at 300, A gains 200 and B 150.
        for (size_t k = 0; k < i; ++k)
            outermost = outermost && m_active[k].to != m_active[i].to;
        if (!outermost)
            continue;
        for (Call &c : calls)
            if (c.address == m_active[i].to && m_lastCycles > m_active[i].since)
                c.tstates += m_lastCycles - m_active[i].since;
    }
    return calls;
}

void CycleProfile::clear()
{
    m_active.clear();
    m_returned.clear();
    std::fill(m_depth.get(), m_depth.get() + 0x10000, uint32_t(0));
    std::fill(m_calls.get(), m_calls.get() + 0x10000, uint64_t(0));
    std::fill(m_inclusive.get(), m_inclusive.get() + 0x10000, uint64_t(0));
    std::fill(m_executions.get(), m_executions.get() + 0x10000, uint64_t(0));
    std::fill(m_tstates.get(), m_tstates.get() + 0x10000, uint64_t(0));
    m_interruptTstates = 0;
    m_hasLast = false;
}

std::string profileCsvRow(const std::string &file, int line, uint64_t executions, uint64_t tstates)
{
    std::string field = file;
    // Quoting doubles each quote: a"b,c becomes "a""b,c".
    if (file.find_first_of(",\"\r\n") != std::string::npos) {
        field = "\"";
        for (char c : file) {
            if (c == '"')
                field += '"';
            field += c;
        }
        field += '"';
    }
    return field + ',' + std::to_string(line) + ',' + std::to_string(executions) + ',' + std::to_string(tstates) + '\n';
}

} // namespace ti82
