// The machine's saved state, apart from its running so that the two change
// independently.
#include "history.h"
#include "machine.h"
#include "statereader.h"
#include "statewriter.h"

#include <z80ex/z80ex.h>

#include <algorithm>

namespace ti82 {

namespace {

constexpr Machine::Reg SavedRegs[] = {Machine::AF,   Machine::BC,  Machine::DE,  Machine::HL, Machine::AF2,
                                      Machine::BC2,  Machine::DE2, Machine::HL2, Machine::IX, Machine::IY,
                                      Machine::PC,   Machine::SP,  Machine::I,   Machine::R,  Machine::IM,
                                      Machine::IFF1, Machine::IFF2};
// Only addresses from RamStart to the top of the 64K space are saved, so a load leaves the bytes
// below RamStart as the running machine has them.
constexpr size_t RamSize = 0x10000 - Machine::RamStart;
constexpr size_t MaxFrames = 0x8000; // each takes two bytes of stack
constexpr size_t MaxMessage = 4096;
// The furthest apart, in cycles, that loadState() lets the cycle count and the next timer tick be.
constexpr uint64_t LongestTimerPeriod = 60000;
// About 380 years at 6 MHz: far beyond any run, far below where a sum of
// times could overflow.
constexpr uint64_t MaxCycles = uint64_t(1) << 56;

} // namespace

// Writes each field in the exact order loadState() reads it back, so a field added here must be
// read at the same point there.
void Machine::saveState(StateWriter &out) const
{
    for (Reg r : SavedRegs)
        out.u16(reg(r));
    out.u8(hiddenState());
    out.bytes(m_memory.get() + RamStart, RamSize);
    // Only the trap and executed bits of each address are saved; the watch bits belong to the
    // session and survive a load.
    for (size_t a = 0; a < 0x10000; ++a)
        out.u8(m_flags[a] & (TrapFlag | ExecutedFlag));
    out.u64(m_cycles);
    out.u64(m_nextTimer);
    out.u64(m_interruptsTaken);
    out.u8(uint8_t(m_stop));
    out.text(m_stopMessage);
    out.u16(m_stopAddress);
    out.u16(m_instructionPc);
    out.u16(m_previousPc);
    out.u16(m_guardBegin);
    out.u16(m_guardEnd);
    out.u16(m_stackFloor);
    // The frame count goes first so the reader knows how many frames follow; loadState() rejects
    // counts above MaxFrames.
    out.u32(uint32_t(m_frames.size()));
    for (const CallFrame &f : m_frames) {
        out.u16(f.from);
        out.u16(f.to);
        out.u16(f.returnAddress);
        out.u16(f.sp);
        out.flag(f.interrupt);
    }
    // Five port latches, then m_pending, which loadState() rejects above 0x07.
    for (uint8_t port : {m_port0, m_port1, m_port2, m_port3, m_port4, m_pending})
        out.u8(port);
    m_lcd.saveState(out);
    m_keypad.saveState(out);
}

// Reads everything into locals and checks it before any member is assigned; on a failed read or an
// impossible value it returns false with the machine unchanged, the reader marked bad, and the LCD
// and keypad untouched because they load into copies.
bool Machine::loadState(StateReader &in)
{
    uint16_t regs[std::size(SavedRegs)];
    for (uint16_t &value : regs)
        value = in.u16();
    const uint8_t hidden = in.u8();
    // On short input in.bytes() zeroes these buffers and fails the reader, so the checks below
    // never read uninitialised memory.
    std::unique_ptr<uint8_t[]> ram(new uint8_t[RamSize]);
    in.bytes(ram.get(), RamSize);
    std::unique_ptr<uint8_t[]> flags(new uint8_t[0x10000]);
    in.bytes(flags.get(), 0x10000);
    const uint64_t cycles = in.u64();
    const uint64_t nextTimer = in.u64();
    const uint64_t interruptsTaken = in.u64();
    const uint8_t stopCode = in.u8();
    std::string stopMessage = in.text(MaxMessage);
    const uint16_t stopAddress = in.u16();
    const uint16_t instructionPc = in.u16();
    const uint16_t previousPc = in.u16();
    const uint16_t guardBegin = in.u16();
    const uint16_t guardEnd = in.u16();
    const uint16_t stackFloor = in.u16();
    // A count above MaxFrames fails the reader and yields 0, so no oversized vector is ever
    // allocated.
    std::vector<CallFrame> frames(in.upTo(MaxFrames));
    for (CallFrame &f : frames) {
        f.from = in.u16();
        f.to = in.u16();
        f.returnAddress = in.u16();
        f.sp = in.u16();
        f.interrupt = in.flag();
    }
    uint8_t ports[6];
    for (uint8_t &port : ports)
        port = in.u8();
    Lcd lcd = m_lcd;
    Keypad keypad = m_keypad;
    if (!lcd.loadState(in) || !keypad.loadState(in))
        return false;

    // Values no run can leave behind; the timer's next tick far from the
    // cycle count would also make the machine catch up for ever.
    if (regs[std::size(SavedRegs) - 3] > 2 || regs[std::size(SavedRegs) - 2] > 1 || regs[std::size(SavedRegs) - 1] > 1
        || regs[12] > 0xFF || regs[13] > 0xFF
        || std::any_of(flags.get(), flags.get() + 0x10000,
                       [](uint8_t f) { return (f & ~(TrapFlag | ExecutedFlag)) != 0; })
        || nextTimer > cycles + LongestTimerPeriod || cycles >= nextTimer + LongestTimerPeriod
        || stopCode > uint8_t(StopReason::DataBreakpoint) || ports[5] > 0x07 || cycles > MaxCycles
        || interruptsTaken > cycles || hidden > EiDelay || ((hidden & EiDelay) && !regs[std::size(SavedRegs) - 2]))
        in.fail();
    // False both when a read ran out of bytes and when a check above called fail(). For example,
    // with cycles 100000, nextTimer must lie in 40001..160000.
    if (!in.ok())
        return false;

    // Not setReg(): PC's value comes with the hidden state that goes with it.
    for (size_t i = 0; i < std::size(SavedRegs); ++i) {
        if (SavedRegs[i] == PC)
            z80ex_set_reg(m_cpu, regPC, regs[i]);
        else
            setReg(SavedRegs[i], regs[i]);
    }
    setHiddenState(hidden);
    std::copy(ram.get(), ram.get() + RamSize, m_memory.get() + RamStart);
    for (size_t a = 0; a < 0x10000; ++a)
        m_flags[a] = uint8_t((m_flags[a] & (WatchFlag | ReadWatchFlag | WriteWatchFlag)) | flags[a]);
    m_cycles = cycles;
    m_nextTimer = nextTimer;
    m_interruptsTaken = interruptsTaken;
    m_stop = StopReason(stopCode);
    m_stopMessage = std::move(stopMessage);
    m_stopAddress = stopAddress;
    m_instructionPc = instructionPc;
    m_previousPc = previousPc;
    m_guardBegin = guardBegin;
    m_guardEnd = guardEnd;
    m_stackFloor = stackFloor;
    m_frames = std::move(frames);
    m_port0 = ports[0];
    m_port1 = ports[1];
    m_port2 = ports[2];
    m_port3 = ports[3];
    m_port4 = ports[4];
    m_pending = ports[5];
    m_lcd = lcd;
    m_lcd.showLoaded();
    m_keypad = keypad;
    // Both describe the run before the load, so they are dropped.
    m_dataHit.reset();
    if (m_history)
        m_history->clear();
    return true;
}

} // namespace ti82
