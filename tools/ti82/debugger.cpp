/*
 * Drives the machine as its watcher: the machine asks check() before instructions at watched
 * addresses, or before every instruction while an instruction check is set, and check() weighs
 * user breakpoints, temporary targets and that check. Commands set their state through begin();
 * advance() then carries them in slices. Continue, RunTo and StepOut run at full speed in
 * runFast(); StepInto and StepOver go one instruction at a time in stepLine() until the line
 * changes. A StepOver meeting a call plants a return target and runs at full speed until it is
 * reached. ReverseContinue walks back through the machine's history. An address stays watched
 * while either a breakpoint or a target needs it.
 */
#include "debugger.h"

#include <algorithm>

namespace ti82 {

namespace {

// SP at or above `target`, the distance taken modulo 64 KB: a stack that
// starts at 0000h pushes to FFFEh, which is deeper, not higher.
bool stackAtOrAbove(uint16_t sp, uint16_t target)
{
    // For example, SP FFFEh against 0000h gives FFFEh, not below 8000h, so deeper; SP 0002h
    // against FFFEh gives 4, so at or above.
    return uint16_t(sp - target) < 0x8000;
}

// Where a CALL or RST at `pc` goes.
uint16_t callDestination(const Machine &m, uint16_t pc)
{
    const uint8_t op = m.read(pc);
    // A one-byte call is an RST, whose target sits in opcode bits 3 to 5 (EFh gives 28h);
    // otherwise the target is the word after the opcode.
    return callLength(op) == 1 ? uint16_t(op & 0x38) : m.readWord(uint16_t(pc + 1));
}

} // namespace

Debugger::Debugger(Machine &machine)
    : m_machine(machine)
{
    m_machine.setWatcher(this);
}

Debugger::~Debugger()
{
    // Every watch this debugger set is taken back before the machine is left without a watcher.
    clearTargets();
    for (const auto &entry : m_breakpoints)
        m_machine.unwatch(entry.first);
    if (!m_dataBreakpoints.empty())
        m_machine.setDataWatches({});
    m_machine.setWatchEveryInstruction(false);
    m_machine.setWatcher(nullptr);
}

void Debugger::setBreakpoints(const std::vector<uint16_t> &addresses)
{
    std::vector<Breakpoint> list;
    for (uint16_t address : addresses)
        list.push_back({address, true, {}, 0});
    setBreakpoints(std::move(list));
}

void Debugger::setBreakpoints(std::vector<Breakpoint> breakpoints)
{
    // Hit counters are saved by address, since clearing and re-adding resets them to zero.
    std::map<uint16_t, uint32_t> kept;
    for (const auto &entry : m_breakpoints)
        kept[entry.first] = entry.second.hits;
    clearBreakpoints();
    for (Breakpoint &breakpoint : breakpoints) {
        const uint16_t address = breakpoint.address;
        addBreakpoint(std::move(breakpoint));
        const auto old = kept.find(address);
        if (old != kept.end())
            m_breakpoints[address].hits = old->second;
    }
}

void Debugger::addBreakpoint(uint16_t address)
{
    addBreakpoint(Breakpoint{address, true, {}, 0});
}

void Debugger::addBreakpoint(Breakpoint breakpoint)
{
    const uint16_t address = breakpoint.address;
    const bool enabled = breakpoint.enabled;
    // Replacing a breakpoint at the same address starts its counter from zero.
    m_breakpoints[address] = {std::move(breakpoint), 0};
    if (enabled)
        m_machine.watch(address);
    else if (std::none_of(m_targets.begin(), m_targets.end(), [address](const Target &t) { return t.pc == address; }))
        m_machine.unwatch(address);
}

void Debugger::removeBreakpoint(uint16_t address)
{
    m_breakpoints.erase(address);
    const bool targeted = std::any_of(m_targets.begin(), m_targets.end(),
                                      [address](const Target &t) { return t.pc == address; });
    if (!targeted)
        m_machine.unwatch(address);
}

void Debugger::clearBreakpoints()
{
    while (!m_breakpoints.empty())
        removeBreakpoint(m_breakpoints.begin()->first);
}

std::vector<uint16_t> Debugger::breakpoints() const
{
    std::vector<uint16_t> addresses;
    for (const auto &entry : m_breakpoints)
        addresses.push_back(entry.first);
    return addresses;
}

uint32_t Debugger::hits(uint16_t address) const
{
    const auto it = m_breakpoints.find(address);
    return it == m_breakpoints.end() ? 0 : it->second.hits;
}

bool Debugger::breakpointHolds(const Machine &machine, uint16_t pc) const
{
    const auto it = m_breakpoints.find(pc);
    if (it == m_breakpoints.end() || !it->second.breakpoint.enabled)
        return false;
    const Breakpoint &breakpoint = it->second.breakpoint;
    return !breakpoint.condition || breakpoint.condition(machine);
}

bool Debugger::breakpointStops(const Machine &machine, uint16_t pc)
{
    if (!breakpointHolds(machine, pc))
        return false;
    BreakpointState &state = m_breakpoints[pc];
    // The counter saturates rather than wrapping to zero.
    if (state.hits < UINT32_MAX)
        ++state.hits;
    // With hitCount 0 every hit stops; with 3 the first two run on and the third and later stop.
    return state.hits >= state.breakpoint.hitCount;
}

void Debugger::setDataBreakpoints(std::vector<DataBreakpoint> breakpoints)
{
    m_dataBreakpoints = std::move(breakpoints);
    std::vector<DataBreakpoint> enabled;
    for (const DataBreakpoint &breakpoint : m_dataBreakpoints)
        if (breakpoint.enabled)
            enabled.push_back(breakpoint);
    // Only enabled ones reach the machine; the full list stays for dataBreakpoints().
    m_machine.setDataWatches(enabled);
}

void Debugger::setLineMap(std::vector<uint32_t> lineOfAddress)
{
    m_lines = std::move(lineOfAddress);
}

uint32_t Debugger::lineAt(uint16_t address) const
{
    return m_lines.size() > address ? m_lines[address] : 0;
}

void Debugger::setInstructionCheck(std::function<StopReason(Machine &, uint16_t)> check)
{
    m_instructionCheck = std::move(check);
    m_machine.setWatchEveryInstruction(bool(m_instructionCheck));
}

void Debugger::addTarget(const Target &target)
{
    m_targets.push_back(target);
    m_machine.watch(target.pc);
}

void Debugger::clearTargets()
{
    for (const Target &target : m_targets) {
        const auto it = m_breakpoints.find(target.pc);
        // A target's watch stays when an enabled breakpoint shares its address.
        if (it == m_breakpoints.end() || !it->second.breakpoint.enabled)
            m_machine.unwatch(target.pc);
    }
    m_targets.clear();
}

void Debugger::begin(Command command)
{
    clearTargets();
    m_command = command;
    m_resuming = true;
    m_waitingForReturn = false;
    // The line is taken where the command resumes, so a step ends on the first instruction of
    // another line.
    m_stepLine = lineAt(m_machine.reg(Machine::PC));
}

void Debugger::start()
{
    begin(Command::Continue);
    // Unlike a resume, the first instruction is checked, so a breakpoint on it stops the program.
    m_resuming = false;
    for (auto &entry : m_breakpoints)
        entry.second.hits = 0;
}

void Debugger::resume()
{
    begin(Command::Continue);
}

void Debugger::stepInto()
{
    begin(Command::StepInto);
}

void Debugger::stepOver()
{
    begin(Command::StepOver);
}

void Debugger::stepOut()
{
    begin(Command::StepOut);
    const std::vector<CallFrame> frames = m_machine.callStack();
    // Nothing to return to: Step Out runs on, as Continue does.
    if (!frames.empty())
        addTarget({frames.back().returnAddress, uint16_t(frames.back().sp + 2), false});
}

void Debugger::runTo(uint16_t address)
{
    begin(Command::RunTo);
    addTarget({address, 0, true});
}

void Debugger::startTo(uint16_t address)
{
    start();
    // Set after start(), which begins Continue.
    m_command = Command::RunTo;
    addTarget({address, 0, true});
}

void Debugger::cancel()
{
    clearTargets();
    m_command = Command::None;
    m_resuming = false;
    m_waitingForReturn = false;
}

void Debugger::setNextStatement(uint16_t address)
{
    cancel();
    m_machine.setReg(Machine::PC, address);
    m_machine.clearStop();
}

bool Debugger::stepBack()
{
    cancel();
    return stepBackOne();
}

bool Debugger::stepBackOne()
{
    if (!m_machine.stepBack())
        return false;
    // A step forward passes through a call the sandbox carries out; so does
    // a step back, to the instruction that called it.
    while (m_machine.isTrap(m_machine.reg(Machine::PC)) && m_machine.stepBack()) {
    }
    return true;
}

void Debugger::reverseContinue()
{
    begin(Command::ReverseContinue);
}

StopReason Debugger::walkBack(uint64_t cycles)
{
    // At least one instruction goes back: the program stands on the
    // breakpoint it last stopped at.
    uint64_t walked = 0;
    while (walked < cycles) {
        const uint64_t before = m_machine.cycles();
        // Not stepBack(): that drops the command this walk carries.
        if (!stepBackOne())
            return StopReason::Target;
        // An instruction that undid no T-states counts as 1, so the walk always ends.
        walked += before > m_machine.cycles() ? before - m_machine.cycles() : 1;
        // breakpointHolds(), not breakpointStops(): walking back counts no hits.
        if (breakpointHolds(m_machine, m_machine.reg(Machine::PC)))
            return StopReason::Breakpoint;
    }
    return StopReason::CycleLimit;
}

StopReason Debugger::finish(StopReason reason)
{
    // CycleLimit leaves the command alive for the next slice; every other answer ends it.
    if (reason != StopReason::CycleLimit)
        cancel();
    return reason;
}

StopReason Debugger::check(Machine &machine, uint16_t pc)
{
    bool reached = false;
    const uint16_t sp = machine.reg(Machine::SP);
    for (const Target &target : m_targets) {
        // A target at another depth does not count.
        if (target.pc == pc && (target.anyDepth || stackAtOrAbove(sp, target.sp)))
            reached = true;
    }
    // The user's breakpoint wins: it says more than "the step ended".
    if (breakpointStops(machine, pc))
        return StopReason::Breakpoint;
    if (reached)
        return StopReason::Target;
    if (m_instructionCheck)
        return m_instructionCheck(machine, pc);
    return StopReason::None;
}

StopReason Debugger::runFast(uint64_t end)
{
    // The instruction the command resumes from is run alone with step() first, so the breakpoint
    // it stands on does not stop it again.
    if (m_resuming) {
        m_resuming = false;
        const StopReason reason = m_machine.step();
        if (reason != StopReason::None)
            return reason;
    }
    if (m_machine.cycles() >= end)
        return StopReason::CycleLimit;
    return m_machine.run(end - m_machine.cycles());
}

bool Debugger::lineEnds(uint16_t pc) const
{
    const uint32_t line = lineAt(pc);
    return line != m_stepLine || line == 0;
}

StopReason Debugger::stepLine(uint64_t end)
{
    Machine &m = m_machine;
    while (m.cycles() < end) {
        const uint16_t pc = m.reg(Machine::PC);
        // A call the sandbox carries out is stepped through: it may return
        // past data after the CALL (ROM_CALL's address), where no target
        // after the CALL would see it.
        if (m_command == Command::StepOver && isCallOpcode(m.read(pc)) && !m.isTrap(pc)
            && !m.isTrap(callDestination(m, pc))) {
            // The target is the instruction after the call, at the current SP, which the return
            // restores.
            addTarget({uint16_t(pc + callLength(m.read(pc))), m.reg(Machine::SP), false});
            m_waitingForReturn = true;
            return StopReason::CycleLimit;
        }
        // The resume instruction skips the instruction check as it skips breakpoints.
        if (!m_resuming && m_instructionCheck) {
            const StopReason reason = m_instructionCheck(m, pc);
            if (reason != StopReason::None)
                return reason;
        }
        m_resuming = false;
        const StopReason reason = m.step();
        if (reason != StopReason::None)
            return reason;
        const uint16_t next = m.reg(Machine::PC);
        // Code with no source line (a call the sandbox carries out) is passed through.
        if (m.isTrap(next))
            continue;
        // The stop is before `next` runs, matching the rule that a breakpoint stops before its
        // instruction.
        if (breakpointStops(m, next))
            return StopReason::Breakpoint;
        if (lineEnds(next))
            return StopReason::Target;
    }
    return StopReason::CycleLimit;
}

StopReason Debugger::advance(uint64_t cycles)
{
    if (m_command == Command::None)
        return StopReason::None;
    const uint64_t end = m_machine.cycles() + cycles;
    while (m_machine.cycles() < end) {
        switch (m_command) {
        case Command::None: return StopReason::None;
        case Command::Continue:
        case Command::RunTo:
        case Command::StepOut: return finish(runFast(end));
        // walkBack() takes the slice's length, not the end time, as the clock falls while walking.
        case Command::ReverseContinue: return finish(walkBack(cycles));
        case Command::StepInto:
        case Command::StepOver: break;
        }
        // A planted return target was reached: if it lands on a trap or the same line, stepping
        // goes on in the next pass.
        if (m_waitingForReturn) {
            const StopReason reason = runFast(end);
            if (reason != StopReason::Target)
                return finish(reason);
            clearTargets();
            m_waitingForReturn = false;
            const uint16_t pc = m_machine.reg(Machine::PC);
            if (!m_machine.isTrap(pc) && lineEnds(pc))
                return finish(StopReason::Target);
            continue;
        }
        const StopReason reason = stepLine(end);
        // stepLine() answers CycleLimit with m_waitingForReturn set when it planted a call target;
        // the loop then goes on to wait at full speed.
        if (reason != StopReason::CycleLimit || !m_waitingForReturn)
            return finish(reason);
    }
    return StopReason::CycleLimit;
}

} // namespace ti82
