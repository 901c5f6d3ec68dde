#include "machine.h"

#include "cycleprofile.h"
#include "history.h"
#include "statereader.h"
#include "statewriter.h"

#include <z80ex/z80ex.h>
#include <z80ex/z80ex_dasm.h>

#include <algorithm>
#include <cstdio>

namespace ti82 {

namespace {

// The history is for a look at the latest writes; the sound streams them
// through the link hook.

Z80_REG_T cpuReg(Machine::Reg r)
{
    switch (r) {
    case Machine::AF: return regAF;
    case Machine::BC: return regBC;
    case Machine::DE: return regDE;
    case Machine::HL: return regHL;
    case Machine::AF2: return regAF_;
    case Machine::BC2: return regBC_;
    case Machine::DE2: return regDE_;
    case Machine::HL2: return regHL_;
    case Machine::IX: return regIX;
    case Machine::IY: return regIY;
    case Machine::PC: return regPC;
    case Machine::SP: return regSP;
    case Machine::I: return regI;
    case Machine::R: return regR;
    case Machine::IM: return regIM;
    case Machine::IFF1: return regIFF1;
    case Machine::IFF2: return regIFF2;
    }
    return regAF;
}

// First opcode bytes after which SP may have moved (and the prefixes, whose
// instructions may move it): only then is the stack looked at.
constexpr bool movesStack(uint8_t op)
{
    return op == 0x31 || op == 0x33 || op == 0x3B || op == 0xF9 || op == 0xDD || op == 0xED || op == 0xFD
           || (op >= 0xC0
               && ((op & 0x07) == 0x00 || (op & 0x07) == 0x01 || (op & 0x07) == 0x04 || (op & 0x07) == 0x05
                   || (op & 0x07) == 0x07 || op == 0xC9 || op == 0xCD));
}

// The length of an instruction that always goes on to the next one; 0 for
// one that may jump (and for the prefixes DD, ED, FD, left to libz80ex).
constexpr uint8_t straightLength(uint8_t op)
{
    if (op == 0x10 || op == 0x18 || op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38 || op == 0x76 || op == 0xE9)
        return 0;
    const int low = op & 0x07;
    if (op < 0x40) {
        if (low == 6)
            return 2; // LD r,n
        if ((op & 0x0F) == 0x01 || op == 0x22 || op == 0x2A || op == 0x32 || op == 0x3A)
            return 3; // LD rr,nn and the loads from and to (nn)
        return 1;
    }
    if (op < 0xC0)
        return 1;
    if (low == 0 || low == 2 || low == 4 || low == 7 || op == 0xC3 || op == 0xC9 || op == 0xCD || op == 0xDD
        || op == 0xED || op == 0xFD)
        return 0;
    if (low == 6 || op == 0xCB || op == 0xD3 || op == 0xDB)
        return 2;
    return 1;
}

// The main registers (History's AF ... AF2) an instruction the fast path
// runs may write; all of them for one not understood here.
constexpr uint8_t mainRegistersWritten(uint8_t op)
{
    constexpr uint8_t Af = 1, Bc = 2, De = 4, Hl = 8, Af2 = 16, All = 31;
    constexpr uint8_t ByPair[4] = {Bc, De, Hl, Af};
    if (op >= 0x40 && op < 0x80) {
        const int target = (op >> 3) & 7; // B C D E H L (HL) A
        return target == 6 ? 0 : target == 7 ? Af : ByPair[target / 2];
    }
    if (op >= 0x80 && op < 0xC0)
        return Af;
    if (op < 0x40) {
        const uint8_t pair = ByPair[op >> 4]; // BC DE HL, then SP's row
        switch (op & 0x0F) {
        case 0x00: return op == 0x10 ? Bc : 0; // NOP, DJNZ, JR
        case 0x01:
        case 0x03:
        case 0x0B: return op >= 0x30 ? All : pair; // LD, INC, DEC rr
        case 0x02: return 0;                       // LD (rr),A, LD (nn),HL / A
        case 0x08: return op == 0x08 ? Af | Af2 : 0;
        case 0x09: return Hl | Af;              // ADD HL,rr
        case 0x0A: return op == 0x2A ? Hl : Af; // LD A,(rr), LD HL,(nn)
        case 0x04:
        case 0x05:
        case 0x0C:
        case 0x0D: return op >= 0x30 ? Af : pair | Af; // INC, DEC r
        case 0x06:
        case 0x0E: return op >= 0x30 ? (op == 0x36 ? 0 : Af) : pair; // LD r,n
        default: return Af;                                          // the rotations of A, DAA, CPL, SCF, CCF
        }
    }
    if ((op & 0x07) == 0x06)
        return Af; // arithmetic with n
    if ((op & 0x07) == 0x02 || op == 0xC3)
        return 0; // JP
    if (op == 0xE3)
        return Hl; // EX (SP),HL
    if (op == 0xEB)
        return De | Hl; // EX DE,HL
    return All;
}

struct StackTable {
    bool moves[256];
    uint8_t writes[256];
    // What the fast path leaves to the full one: the stack's moves, HALT,
    // what switches interrupts on or off (EI, DI, RETI/RETN behind ED) and
    // the ports (a link-port write takes the time from the machine).
    bool special[256];
    uint8_t length[256];
    constexpr StackTable()
        : moves()
        , writes()
        , special()
        , length()
    {
        for (int op = 0; op < 256; ++op) {
            moves[op] = movesStack(uint8_t(op));
            writes[op] = mainRegistersWritten(uint8_t(op));
            special[op] = moves[op] || op == 0x76 || op == 0xFB || op == 0xF3 || op == 0xD3 || op == 0xDB;
            length[op] = straightLength(uint8_t(op));
        }
    }
};
constexpr StackTable StackOpcodes;

bool finishing(StopReason reason)
{
    return reason != StopReason::None && reason != StopReason::CycleLimit && reason != StopReason::Breakpoint
           && reason != StopReason::Target && reason != StopReason::DataBreakpoint;
}

const char *accessName(DataBreakpoint::Kind kind)
{
    switch (kind) {
    case DataBreakpoint::Kind::Read: return "read";
    case DataBreakpoint::Kind::Write: return "wrote";
    case DataBreakpoint::Kind::Access: return "accessed";
    case DataBreakpoint::Kind::PortIn: return "read port";
    case DataBreakpoint::Kind::PortOut: return "wrote port";
    }
    return "?";
}

} // namespace

bool isCallOpcode(uint8_t op)
{
    return op == 0xCD || (op & 0xC7) == 0xC4 || (op & 0xC7) == 0xC7;
}

int callLength(uint8_t op)
{
    return (op & 0xC7) == 0xC7 ? 1 : 3;
}

std::string hex4(uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04Xh", value);
    return text;
}

namespace {

// The ROM area the sandbox never has: fixed pseudo-random bytes of the
// project's own (xorshift32 from a fixed seed, the same in every run), so
// that a program taking noise from ROM bytes gets noise, as on the calculator.
void fillRomArea(uint8_t *memory)
{
    uint32_t x = 0x82C0FFEEu;
    for (uint32_t a = 0; a < Machine::RamStart; ++a) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        memory[a] = uint8_t(x >> 24);
    }
}

} // namespace

Machine::Machine()
    : m_memory(new uint8_t[0x10000]())
    , m_flags(new uint8_t[0x10000]())
{
    m_cpu = z80ex_create(&Machine::memRead, m_memory.get(), &Machine::memWrite, m_memory.get(), &Machine::portRead,
                         this, &Machine::portWrite, this, &Machine::intRead, this);
    m_lcd.setClock(&m_cycles);
    reset();
}

Machine::~Machine()
{
    z80ex_destroy(m_cpu);
}

void Machine::reset()
{
    fillRomArea(m_memory.get());
    std::fill(m_memory.get() + RamStart, m_memory.get() + 0x10000, uint8_t(0));
    // Watches outlive a reset: a debugger sets them before the program starts.
    for (size_t a = 0; a < 0x10000; ++a)
        m_flags[a] &= WatchFlag | ReadWatchFlag | WriteWatchFlag;
    m_dataHit.reset();
    if (m_history)
        m_history->clear();
    z80ex_reset(m_cpu);
    m_lcd.reset();
    m_keypad.releaseAll();
    m_cycles = 0;
    m_interruptsTaken = 0;
    m_stop = StopReason::None;
    m_stopMessage.clear();
    m_stopAddress = 0;
    m_guardBegin = m_guardEnd = 0;
    m_stackFloor = 0;
    m_frames.clear();
    m_port0 = 0xC0;
    m_port1 = 0xFF;
    m_port2 = 0;
    m_port3 = 0x0B;
    m_port4 = 0x16;
    m_pending = 0;
    m_nextTimer = uint64_t(timerPeriod());
}

void Machine::stop(StopReason reason, std::string message, int address)
{
    if (finishing(m_stop))
        return;
    m_stop = reason;
    m_stopMessage = std::move(message);
    m_stopAddress = address >= 0 ? uint16_t(address) : m_instructionPc;
}

void Machine::clearStop()
{
    m_stop = StopReason::None;
    m_stopMessage.clear();
}

bool Machine::finished() const
{
    return finishing(m_stop);
}

Registers Machine::registers() const
{
    Registers r;
    r.af = reg(AF);
    r.bc = reg(BC);
    r.de = reg(DE);
    r.hl = reg(HL);
    r.af2 = reg(AF2);
    r.bc2 = reg(BC2);
    r.de2 = reg(DE2);
    r.hl2 = reg(HL2);
    r.ix = reg(IX);
    r.iy = reg(IY);
    r.sp = reg(SP);
    r.pc = reg(PC);
    r.i = uint8_t(reg(I));
    r.r = uint8_t(reg(R));
    r.iff1 = reg(IFF1) != 0;
    r.iff2 = reg(IFF2) != 0;
    r.im = uint8_t(reg(IM));
    return r;
}

void Machine::setRegisters(const Registers &r)
{
    setReg(AF, r.af);
    setReg(BC, r.bc);
    setReg(DE, r.de);
    setReg(HL, r.hl);
    setReg(AF2, r.af2);
    setReg(BC2, r.bc2);
    setReg(DE2, r.de2);
    setReg(HL2, r.hl2);
    setReg(IX, r.ix);
    setReg(IY, r.iy);
    setReg(SP, r.sp);
    setReg(PC, r.pc);
    setReg(I, r.i);
    setReg(R, r.r);
    setReg(IFF1, r.iff1);
    setReg(IFF2, r.iff2);
    setReg(IM, r.im);
}

uint16_t Machine::reg(Reg r) const
{
    if (r == R) {
        // libz80ex keeps bit 7 of R apart from the counted bits 0-6.
        return uint16_t((z80ex_get_reg(m_cpu, regR) & 0x7F) | (z80ex_get_reg(m_cpu, regR7) & 0x80));
    }
    return z80ex_get_reg(m_cpu, cpuReg(r));
}

void Machine::setReg(Reg r, uint16_t value)
{
    if (r == R) {
        z80ex_set_reg(m_cpu, regR, value & 0xFF);
        z80ex_set_reg(m_cpu, regR7, value & 0x80);
        return;
    }
    if (r == IM && value > 2)
        value = 2;
    // libz80ex would add 1 to the new PC when an interrupt wakes it.
    const bool wakes = r == PC && value != reg(PC) && z80ex_doing_halt(m_cpu);
    z80ex_set_reg(m_cpu, cpuReg(r), value);
    if (wakes)
        setHiddenState(uint8_t(hiddenState() & ~Halted));
}

uint8_t Machine::hiddenState() const
{
    uint8_t hidden = z80ex_doing_halt(m_cpu) ? Halted : 0;
    // Between instructions (never inside a prefix) only EI's delay keeps an
    // interrupt out while IFF1 is set.
    if (z80ex_get_reg(m_cpu, regIFF1) && !z80ex_int_possible(m_cpu))
        hidden |= EiDelay;
    return hidden;
}

void Machine::setHiddenState(uint8_t hidden)
{
    if (hiddenState() == hidden)
        return;
    // The library sets neither flag: its reset clears both, and running a
    // HALT or an EI put at PC for the moment sets one; the registers are
    // then put back as they were.
    uint16_t regs[IFF2 + 1];
    for (int r = AF; r <= IFF2; ++r)
        regs[r] = reg(Reg(r));
    z80ex_reset(m_cpu);
    if (hidden & (Halted | EiDelay)) {
        const uint16_t pc = regs[PC];
        const uint8_t kept = m_memory[pc];
        m_memory[pc] = (hidden & Halted) ? 0x76 : 0xFB;
        z80ex_set_reg(m_cpu, regPC, pc);
        z80ex_set_memread_callback(m_cpu, &Machine::memRead, m_memory.get());
        z80ex_step(m_cpu);
        m_memory[pc] = kept;
        installCallbacks();
    }
    for (int r = AF; r <= IFF2; ++r) {
        if (r == R) {
            z80ex_set_reg(m_cpu, regR, regs[r] & 0xFF);
            z80ex_set_reg(m_cpu, regR7, regs[r] & 0x80);
        } else {
            z80ex_set_reg(m_cpu, cpuReg(Reg(r)), regs[r]);
        }
    }
}

void Machine::write(uint16_t address, uint8_t value)
{
    if (address < RamStart)
        return;
    // Inside an instruction this is a call the sandbox carries out for the
    // program: its writes are the program's. Outside, the debugger's own.
    if (m_recording) {
        if (m_history)
            m_history->noteWrite(address, m_memory[address]);
        if (m_flags[address] & WriteWatchFlag)
            noteDataAccess(DataBreakpoint::Kind::Write, address, value);
    }
    m_memory[address] = value;
}

uint16_t Machine::readWord(uint16_t address) const
{
    return uint16_t(read(address) | (read(uint16_t(address + 1)) << 8));
}

void Machine::writeWord(uint16_t address, uint16_t value)
{
    write(address, uint8_t(value));
    write(uint16_t(address + 1), uint8_t(value >> 8));
}

void Machine::push(uint16_t value)
{
    const uint16_t sp = uint16_t(reg(SP) - 2);
    setReg(SP, sp);
    writeWord(sp, value);
}

uint16_t Machine::pop()
{
    const uint16_t sp = reg(SP);
    const uint16_t value = readWord(sp);
    setReg(SP, uint16_t(sp + 2));
    return value;
}

void Machine::returnFromCall()
{
    setReg(PC, pop());
    m_cycles += 10;
    dropFramesBelow(reg(SP));
}

void Machine::dropFramesBelow(uint16_t sp)
{
    // Above by up to half the memory, modulo 64 KB: a call made with SP at
    // 0000h pushed to FFFEh and returns to 0000h.
    while (!m_frames.empty() && uint16_t(sp - m_frames.back().sp - 1) < 0x7FFF) {
        if (m_history && m_recording)
            m_history->noteDroppedFrame(m_frames.back());
        m_frames.pop_back();
    }
}

void Machine::pressKey(uint8_t key)
{
    // The newest instruction in the history ran before the key went down:
    // a step back over it lifts the key again.
    const KeypadNote note(*this);
    if (key == Keypad::OnKey && !m_keypad.onDown() && (m_port3 & 0x01)) {
        if (m_history)
            m_history->noteWrite(5, m_pending, History::Space::Ports);
        m_pending |= 0x01;
    }
    m_keypad.press(key);
}

void Machine::releaseKey(uint8_t key)
{
    const KeypadNote note(*this);
    m_keypad.release(key);
}

Machine::KeypadNote::KeypadNote(Machine &machine)
    : m_machine(machine)
{
    if (m_machine.m_history)
        m_machine.m_keypad.stateBytes(m_before);
}

Machine::KeypadNote::~KeypadNote()
{
    if (!m_machine.m_history)
        return;
    uint8_t after[Keypad::StateBytes];
    m_machine.m_keypad.stateBytes(after);
    m_machine.noteChanged(uint8_t(History::Space::Keypad), m_before, after, Keypad::StateBytes, 0);
}

Machine::LcdNote::LcdNote(Machine &machine, bool wholeRam)
    : m_machine(machine)
    , m_wholeRam(wholeRam)
{
    if (!m_machine.m_history)
        return;
    const Lcd &lcd = m_machine.m_lcd;
    lcd.stateBytes(m_control);
    // A port access changes at most the row the cursor stands on.
    m_first = wholeRam ? 0 : lcd.row() * 15;
    const int count = wholeRam ? Lcd::RamBytes : 15;
    for (int i = 0; i < count; ++i)
        m_ram[i] = lcd.ramByte(m_first + i);
}

Machine::LcdNote::~LcdNote()
{
    if (!m_machine.m_history)
        return;
    const Lcd &lcd = m_machine.m_lcd;
    uint8_t control[Lcd::StateBytes];
    lcd.stateBytes(control);
    m_machine.noteChanged(uint8_t(History::Space::LcdControl), m_control, control, Lcd::StateBytes, 0);
    const int count = m_wholeRam ? Lcd::RamBytes : 15;
    for (int i = 0; i < count; ++i) {
        if (lcd.ramByte(m_first + i) != m_ram[i])
            m_machine.m_history->noteWrite(uint16_t(m_first + i), m_ram[i], History::Space::LcdRam);
    }
}

void Machine::noteChanged(uint8_t space, const uint8_t *before, const uint8_t *after, int count, int first)
{
    for (int i = 0; i < count; ++i) {
        if (before[i] != after[i])
            m_history->noteWrite(uint16_t(first + i), before[i], History::Space(space));
    }
}

void Machine::noteExecuted(uint16_t address)
{
    m_history->noteWrite(address, m_flags[address], History::Space::Executed);
}

std::vector<uint8_t> Machine::handlerState() const
{
    StateWriter out;
    if (m_trapHandler)
        m_trapHandler->saveState(out);
    return out.data();
}

void Machine::runTrap(uint16_t pc)
{
    if (!m_history) {
        m_trapHandler->onTrap(*this, pc);
        return;
    }
    // A call the sandbox carries out may draw, read the keys and change
    // what the handler remembers: all of it goes back with a step back.
    const std::vector<uint8_t> before = handlerState();
    const LcdNote lcd(*this, true);
    const KeypadNote keypad(*this);
    m_trapHandler->onTrap(*this, pc);
    const std::vector<uint8_t> after = handlerState();
    if (after.size() == before.size())
        noteChanged(uint8_t(History::Space::Handler), before.data(), after.data(), int(before.size()), 0);
}

bool Machine::pressKey(std::string_view name)
{
    const uint8_t key = Keypad::keyFromName(name);
    if (key)
        pressKey(key);
    return key != 0;
}

bool Machine::releaseKey(std::string_view name)
{
    const uint8_t key = Keypad::keyFromName(name);
    if (key)
        releaseKey(key);
    return key != 0;
}

void Machine::addTrap(uint16_t address)
{
    m_flags[address] |= TrapFlag;
}

void Machine::watch(uint16_t address)
{
    m_flags[address] |= WatchFlag;
}

void Machine::unwatch(uint16_t address)
{
    m_flags[address] &= uint8_t(~WatchFlag);
}

void Machine::guardProgram(uint16_t begin, uint16_t end)
{
    m_guardBegin = begin;
    m_guardEnd = end;
}

int Machine::timerPeriod() const
{
    static constexpr int Periods[4] = {12000, 28000, 44000, 60000};
    return Periods[(m_port4 >> 1) & 0x03];
}

uint8_t Machine::memRead(_z80_cpu_context *, uint16_t addr, int, void *memory)
{
    // The ROM area holds its fixed bytes, so a read needs no test: this runs
    // for every byte the CPU reads.
    return static_cast<const uint8_t *>(memory)[addr];
}

uint8_t Machine::vectorRead(_z80_cpu_context *, uint16_t addr, int, void *self)
{
    // An IM 2 vector read from the ROM area (I below 80h, as TI-OS leaves
    // it) must lead to the system handler at 0038h, as it does on the
    // calculator. The floating bus gives vector I:FFh, so the low byte is
    // read at an odd address and the high byte at an even one.
    const Machine &m = *static_cast<const Machine *>(self);
    if (addr < RamStart)
        return (addr & 1) ? 0x38 : 0x00;
    return m.m_memory[addr];
}

void Machine::memWrite(_z80_cpu_context *, uint16_t addr, uint8_t value, void *memory)
{
    if (addr >= RamStart)
        static_cast<uint8_t *>(memory)[addr] = value;
}

uint8_t Machine::watchedRead(_z80_cpu_context *cpu, uint16_t addr, int m1, void *self)
{
    Machine &m = *static_cast<Machine *>(self);
    const uint8_t value = m.m_memory[addr];
    // libz80ex moves PC past each byte of the instruction as it reads it, so
    // a read just behind PC is the instruction's own operand, not data.
    if (!m1 && (m.m_flags[addr] & ReadWatchFlag) && uint16_t(z80ex_get_reg(cpu, regPC) - 1) != addr)
        m.noteDataAccess(DataBreakpoint::Kind::Read, addr, value);
    return value;
}

void Machine::guardedWrite(_z80_cpu_context *, uint16_t addr, uint8_t value, void *self)
{
    Machine &m = *static_cast<Machine *>(self);
    if (addr < RamStart)
        return;
    if (m.m_stopOnCodeWrite && addr >= m.m_guardBegin && addr < m.m_guardEnd && (m.m_flags[addr] & ExecutedFlag)
        && m.m_memory[addr] != value)
        m.stop(StopReason::SelfOverwrite,
               "the program wrote over its own code at " + hex4(addr) + " (an instruction that has run)");
    if (m.m_flags[addr] & WriteWatchFlag)
        m.noteDataAccess(DataBreakpoint::Kind::Write, addr, value);
    if (m.m_history)
        m.m_history->noteWrite(addr, m.m_memory[addr]);
    m.m_memory[addr] = value;
}

void Machine::installCallbacks()
{
    // The plain read and write, with nothing to look at, are the ones most
    // runs get: they run for every byte.
    if (m_readWatches)
        z80ex_set_memread_callback(m_cpu, &Machine::watchedRead, this);
    else
        z80ex_set_memread_callback(m_cpu, &Machine::memRead, m_memory.get());
    if (m_stopOnCodeWrite || m_writeWatches || m_history)
        z80ex_set_memwrite_callback(m_cpu, &Machine::guardedWrite, this);
    else
        z80ex_set_memwrite_callback(m_cpu, &Machine::memWrite, m_memory.get());
}

void Machine::setStopOnCodeWrite(bool on)
{
    m_stopOnCodeWrite = on;
    installCallbacks();
}

void Machine::setDataWatches(const std::vector<DataBreakpoint> &watches)
{
    using Kind = DataBreakpoint::Kind;
    for (size_t a = 0; a < 0x10000; ++a)
        m_flags[a] &= uint8_t(~(ReadWatchFlag | WriteWatchFlag));
    std::fill(std::begin(m_portWatch), std::end(m_portWatch), uint8_t(0));
    m_readWatches = m_writeWatches = m_portWatches = false;
    for (const DataBreakpoint &w : watches) {
        if (w.first > w.last)
            continue;
        if (w.kind == Kind::PortIn || w.kind == Kind::PortOut) {
            for (unsigned port = w.first; port <= w.last && port < 256; ++port)
                m_portWatch[port] |= w.kind == Kind::PortIn ? InWatch : OutWatch;
            m_portWatches = true;
            continue;
        }
        const bool reads = w.kind != Kind::Write;
        const bool writes = w.kind != Kind::Read;
        for (uint32_t a = w.first; a <= w.last; ++a)
            m_flags[a] |= uint8_t((reads ? ReadWatchFlag : 0) | (writes ? WriteWatchFlag : 0));
        m_readWatches = m_readWatches || reads;
        m_writeWatches = m_writeWatches || writes;
    }
    installCallbacks();
}

void Machine::noteDataAccess(DataBreakpoint::Kind kind, uint16_t address, uint8_t value)
{
    // The first access of the instruction is the one told; the machine
    // stops when the instruction is done.
    if (m_stop == StopReason::DataBreakpoint || finished())
        return;
    m_dataHit = DataHit{kind, address, value, m_instructionPc};
    const bool port = kind == DataBreakpoint::Kind::PortIn || kind == DataBreakpoint::Kind::PortOut;
    char valueText[8];
    std::snprintf(valueText, sizeof valueText, "%02Xh", value);
    stop(StopReason::DataBreakpoint, std::string(accessName(kind)) + " "
                                         + (port ? hex4(address).substr(2) : hex4(address)) + " (" + valueText + ")");
}

void Machine::setHistory(bool on)
{
    if (on == historyOn())
        return;
    if (on)
        m_history = std::make_unique<History>();
    else
        m_history.reset();
    installCallbacks();
}

size_t Machine::historySize() const
{
    return m_history ? m_history->size() : 0;
}

size_t Machine::historyMemory() const
{
    return m_history ? History::memoryBytes() : 0;
}

bool Machine::changesMore(uint16_t pc, uint8_t flags) const
{
    // The longest instruction that is not special takes 23 T-states: a
    // timer tick (and so an interrupt) cannot come after one further away.
    return (flags & TrapFlag) || pc < RamStart || StackOpcodes.special[m_memory[pc]] || m_pending
           || m_nextTimer - m_cycles <= 64;
}

void Machine::recordInstruction(uint16_t pc, uint64_t cycles, uint16_t previousPc, bool full)
{
    History::Entry &e = m_history->record(full);
    // Only what the instruction may change: each register read costs.
    const uint8_t kept = full ? uint8_t(History::MainRegisters) : StackOpcodes.writes[m_memory[pc]];
    e.kept = kept;
    if (kept & History::AF)
        e.af = uint16_t(z80ex_get_reg(m_cpu, regAF));
    if (kept & History::BC)
        e.bc = uint16_t(z80ex_get_reg(m_cpu, regBC));
    if (kept & History::DE)
        e.de = uint16_t(z80ex_get_reg(m_cpu, regDE));
    if (kept & History::HL)
        e.hl = uint16_t(z80ex_get_reg(m_cpu, regHL));
    if (kept & History::AF2)
        e.af2 = uint16_t(z80ex_get_reg(m_cpu, regAF_));
    e.pc = pc;
    e.r = uint8_t(z80ex_get_reg(m_cpu, regR));
    e.hidden = hiddenState();
    e.previousPc = previousPc;
    e.cycles = uint32_t(cycles);
    if (!full)
        return;
    History::FullState &f = m_history->fullState();
    f.sp = reg(SP);
    f.ix = reg(IX);
    f.iy = reg(IY);
    f.bc2 = reg(BC2);
    f.de2 = reg(DE2);
    f.hl2 = reg(HL2);
    f.i = uint8_t(reg(I));
    f.im = uint8_t(reg(IM));
    f.r7 = uint8_t(z80ex_get_reg(m_cpu, regR7));
    f.iff1 = reg(IFF1) != 0;
    f.iff2 = reg(IFF2) != 0;
    const uint8_t ports[6] = {m_port0, m_port1, m_port2, m_port3, m_port4, m_pending};
    std::copy(std::begin(ports), std::end(ports), f.ports);
    f.frames = uint32_t(m_frames.size());
    f.nextTimer = m_nextTimer;
    f.interruptsTaken = m_interruptsTaken;
}

bool Machine::stepBack()
{
    if (!m_history)
        return false;
    History::Entry e;
    History::FullState f;
    std::vector<CallFrame> dropped;
    std::vector<uint8_t> handler = handlerState();
    bool lcdChanged = false, handlerChanged = false;
    const auto restore = [&](History::Space space, uint16_t address, uint8_t value) {
        uint8_t bytes[Keypad::StateBytes > Lcd::StateBytes ? Keypad::StateBytes : Lcd::StateBytes];
        switch (space) {
        case History::Space::Memory: m_memory[address] = value; break;
        case History::Space::Executed:
            m_flags[address] = uint8_t((m_flags[address] & ~ExecutedFlag) | (value & ExecutedFlag));
            break;
        case History::Space::LcdRam:
            m_lcd.setRamByte(address, value);
            lcdChanged = true;
            break;
        case History::Space::LcdControl:
            m_lcd.stateBytes(bytes);
            bytes[address] = value;
            m_lcd.setStateBytes(bytes);
            lcdChanged = true;
            break;
        case History::Space::Keypad:
            m_keypad.stateBytes(bytes);
            bytes[address] = value;
            m_keypad.setStateBytes(bytes);
            break;
        case History::Space::Ports: m_pending = value; break;
        case History::Space::Handler:
            if (address < handler.size()) {
                handler[address] = value;
                handlerChanged = true;
            }
            break;
        }
    };
    const uint64_t cyclesAfter = m_cycles;
    const uint64_t interruptsAfter = m_interruptsTaken;
    if (!m_history->takeNewest(e, f, restore, dropped))
        return false;
    if (handlerChanged && m_trapHandler) {
        StateReader in(handler.data(), handler.size());
        m_trapHandler->loadState(in);
    }
    if (lcdChanged)
        m_lcd.showLoaded();
    if (e.kept & History::AF)
        setReg(AF, e.af);
    if (e.kept & History::BC)
        setReg(BC, e.bc);
    if (e.kept & History::DE)
        setReg(DE, e.de);
    if (e.kept & History::HL)
        setReg(HL, e.hl);
    if (e.kept & History::AF2)
        setReg(AF2, e.af2);
    z80ex_set_reg(m_cpu, regPC, e.pc);
    z80ex_set_reg(m_cpu, regR, e.r);
    m_cycles = History::widen(m_cycles, e.cycles);
    m_previousPc = e.previousPc;
    if (e.full) {
        setReg(SP, f.sp);
        setReg(IX, f.ix);
        setReg(IY, f.iy);
        setReg(BC2, f.bc2);
        setReg(DE2, f.de2);
        setReg(HL2, f.hl2);
        setReg(I, f.i);
        setReg(IM, f.im);
        z80ex_set_reg(m_cpu, regR7, f.r7);
        setReg(IFF1, f.iff1);
        setReg(IFF2, f.iff2);
        m_nextTimer = f.nextTimer;
        m_interruptsTaken = f.interruptsTaken;
        m_frames.resize(std::min<size_t>(m_frames.size(), f.frames - std::min<size_t>(f.frames, dropped.size())));
        m_frames.insert(m_frames.end(), dropped.rbegin(), dropped.rend());
        m_port0 = f.ports[0];
        m_port1 = f.ports[1];
        m_port2 = f.ports[2];
        m_port3 = f.ports[3];
        m_port4 = f.ports[4];
        m_pending = f.ports[5];
    }
    setHiddenState(e.hidden);
    m_instructionPc = e.previousPc;
    if (m_profile)
        m_profile->stepBack(*this, e.pc, cyclesAfter, interruptsAfter);
    m_stop = StopReason::None;
    m_stopMessage.clear();
    m_dataHit.reset();
    return true;
}

uint8_t Machine::portRead(_z80_cpu_context *, uint16_t port, void *self)
{
    Machine &m = *static_cast<Machine *>(self);
    const uint8_t value = m.in(uint8_t(port));
    if (m.m_portWatches && (m.m_portWatch[uint8_t(port)] & InWatch))
        m.noteDataAccess(DataBreakpoint::Kind::PortIn, uint8_t(port), value);
    return value;
}

void Machine::portWrite(_z80_cpu_context *, uint16_t port, uint8_t value, void *self)
{
    Machine &m = *static_cast<Machine *>(self);
    if (m.m_portWatches && (m.m_portWatch[uint8_t(port)] & OutWatch))
        m.noteDataAccess(DataBreakpoint::Kind::PortOut, uint8_t(port), value);
    m.out(uint8_t(port), value);
}

uint8_t Machine::intRead(_z80_cpu_context *, void *)
{
    return 0xFF; // nothing drives the data bus during the acknowledge
}

uint8_t Machine::in(uint8_t port)
{
    switch (port) {
    case 0x00:
        // Both lines idle (high): nothing is ever connected.
        return uint8_t((m_port0 & 0xFC) | 0x03);
    case 0x01: {
        const KeypadNote note(*this); // the read marks the keys seen
        return m_keypad.read(m_port1);
    }
    case 0x02: return m_port2;
    case 0x03: {
        uint8_t value = uint8_t((m_port3 & 0xF8) | (m_pending & 0x07));
        if (!m_keypad.onDown())
            value |= 0x08;
        else
            value &= uint8_t(~0x08);
        return value;
    }
    case 0x04: return m_port4;
    case 0x10: return m_lcd.readStatus();
    case 0x11: {
        const LcdNote note(*this, false);
        return m_lcd.readData();
    }
    default: return 0xFF;
    }
}

void Machine::out(uint8_t port, uint8_t value)
{
    switch (port) {
    case 0x00:
        m_port0 = value;
        if (m_linkHook)
            m_linkHook(m_cycles, value);
        break;
    case 0x01: m_port1 = value; break;
    case 0x02: m_port2 = value; break;
    case 0x03:
        // A source switched off is acknowledged with it.
        m_port3 = value;
        if (!(value & 0x01))
            m_pending &= uint8_t(~0x01);
        if (!(value & 0x06))
            m_pending &= uint8_t(~0x02);
        break;
    case 0x04: m_port4 = value; break;
    case 0x10: {
        const LcdNote note(*this, false);
        m_lcd.writeCommand(value);
        break;
    }
    case 0x11: {
        const LcdNote note(*this, false);
        m_lcd.writeData(value);
        break;
    }
    default: break;
    }
}

void Machine::afterCycles()
{
    while (m_cycles >= m_nextTimer) {
        m_nextTimer += uint64_t(timerPeriod());
        if (m_port3 & 0x06)
            m_pending |= 0x02;
    }
}

void Machine::takeInterrupt()
{
    const uint16_t from = reg(PC);
    const uint16_t spBefore = reg(SP);
    z80ex_set_memread_callback(m_cpu, &Machine::vectorRead, this);
    const int t = z80ex_int(m_cpu);
    installCallbacks();
    if (t == 0)
        return;
    m_cycles += uint64_t(t);
    ++m_interruptsTaken;
    const uint16_t sp = reg(SP);
    m_frames.push_back({from, reg(PC), readWord(sp), sp, true});
    checkStackFloor(spBefore, sp);
}

void Machine::checkStackFloor(uint16_t spBefore, uint16_t sp)
{
    // Only a push that crosses the floor counts: a program may move SP
    // below it on purpose (LD SP) and push there.
    if (spBefore - sp <= 2 && sp < m_stackFloor && spBefore >= m_stackFloor)
        stop(StopReason::StackOverflow, "the stack grew down into the program and system memory (SP = " + hex4(sp)
                                            + ", below " + hex4(m_stackFloor) + ")");
}

void Machine::runSimpleInstructions(uint64_t limit)
{
    // Most instructions touch nothing the full loop looks after: no trap,
    // breakpoint or ROM at PC, no stack move, no timer tick before the
    // next one, nothing pending that could interrupt. Run those here with
    // the fewest checks; the first other one goes back to the full loop.
    // With a history, the instructions a timer tick may follow run in the
    // full loop, which keeps all they may change.
    const uint64_t end = std::min(limit, m_history ? m_nextTimer - std::min<uint64_t>(m_nextTimer, 64) : m_nextTimer);
    if (m_cycles >= end || (m_pending && z80ex_get_reg(m_cpu, regIFF1)))
        return;
    uint8_t *const flagTable = m_flags.get();
    const uint8_t *const memory = m_memory.get();
    CycleProfile *const profile = m_profile;
    if (profile)
        profile->beginStraightRun(*this);
    // Nothing run here reads the time (the ports are left out), so it is
    // counted in a register; nor PC after an instruction that cannot jump.
    uint64_t cycles = m_cycles;
    uint16_t pc = uint16_t(z80ex_get_reg(m_cpu, regPC));
    uint16_t previousPc = m_previousPc;
    bool ran = false;
    while (cycles < end && running()) {
        const uint8_t flags = flagTable[pc];
        const uint8_t op = memory[pc];
        if ((flags & (TrapFlag | WatchFlag)) || pc < RamStart || StackOpcodes.special[op])
            break;
        m_instructionPc = pc;
        if (m_history) {
            recordInstruction(pc, cycles, previousPc, false);
            previousPc = pc;
        }
        if (!(flags & ExecutedFlag))
            markExecuted(pc);
        int t = z80ex_step(m_cpu);
        if (op == 0xCB) {
            markExecuted(uint16_t(pc + 1));
            while (z80ex_last_op_type(m_cpu) != 0)
                t += z80ex_step(m_cpu);
        }
        if (profile)
            profile->countStraight(pc, t);
        cycles += uint64_t(t);
        ran = true;
        const uint8_t length = StackOpcodes.length[op];
        pc = length ? uint16_t(pc + length) : uint16_t(z80ex_get_reg(m_cpu, regPC));
    }
    m_cycles = cycles;
    if (profile)
        profile->endStraightRun(cycles, m_interruptsTaken);
    if (ran)
        m_previousPc = m_instructionPc;
    afterCycles();
    if (m_pending && running() && reg(IFF1))
        takeInterrupt();
}

void Machine::executeInstruction(uint16_t pc)
{
    const uint8_t op = m_memory[pc];
    const bool stackMoves = StackOpcodes.moves[op];
    const uint16_t spBefore = stackMoves ? uint16_t(z80ex_get_reg(m_cpu, regSP)) : 0;
    markExecuted(pc);
    int t = z80ex_step(m_cpu);
    if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD) {
        // The prefix's opcode byte is fetched as an opcode too.
        markExecuted(uint16_t(pc + 1));
        while (z80ex_last_op_type(m_cpu) != 0)
            t += z80ex_step(m_cpu);
    }
    m_cycles += uint64_t(t);

    if (stackMoves) {
        const uint16_t sp = uint16_t(z80ex_get_reg(m_cpu, regSP));
        // Modulo 64 KB: a push with SP at 0000h goes down to FFFEh.
        const uint16_t pushed = uint16_t(spBefore - sp);
        if (pushed != 0 && pushed < 0x8000) {
            if (isCallOpcode(op) && pushed == 2)
                m_frames.push_back({pc, reg(PC), readWord(sp), sp, false});
            checkStackFloor(spBefore, sp);
        } else if (pushed != 0) {
            dropFramesBelow(sp);
        }
    }

    if (op == 0x76 && z80ex_doing_halt(m_cpu)) {
        if (!reg(IFF1)) {
            stop(StopReason::HaltForever, "HALT with interrupts disabled: nothing can wake the calculator");
        } else if (!(m_port3 & 0x07) && !m_pending) {
            stop(StopReason::HaltForever,
                 "HALT with every interrupt source switched off in port 3: nothing can wake the calculator");
        } else if (m_cycles < m_nextTimer && !m_pending) {
            // Sleep to the next tick at once rather than a NOP at a time,
            // but not past the end of the run (keys may come then).
            m_cycles = std::max(m_cycles, std::min(m_nextTimer, m_runLimit));
        }
    }
}

bool Machine::stopsBefore(uint16_t pc, uint8_t flags)
{
    if (!(flags & WatchFlag) && !m_watchEvery)
        return false;
    const StopReason reason = m_watcher ? m_watcher->check(*this, pc) : StopReason::Breakpoint;
    if (reason == StopReason::None)
        return false;
    m_stop = reason;
    m_stopAddress = pc;
    return true;
}

StopReason Machine::runLoop(uint64_t limit, bool oneInstruction)
{
    if (finished())
        return m_stop;
    m_stop = StopReason::None;
    m_stopMessage.clear();
    m_runLimit = oneInstruction ? m_nextTimer : limit;
    while (running()) {
        // The fast path stops before a watched address, so the check below
        // still sees every instruction a watcher asked for.
        if (!oneInstruction && !m_trace && !m_watchEvery) {
            runSimpleInstructions(limit);
            if (!running())
                break;
        }
        if (!oneInstruction && m_cycles >= limit) {
            m_stop = StopReason::CycleLimit;
            break;
        }
        const uint16_t pc = uint16_t(z80ex_get_reg(m_cpu, regPC));
        m_instructionPc = pc;
        const uint8_t flags = m_flags[pc];
        if (!oneInstruction && stopsBefore(pc, flags))
            break;
        // A jump into the ROM runs nothing there: a step back goes to the jump.
        if (m_history && (pc >= RamStart || (flags & TrapFlag)))
            recordInstruction(pc, m_cycles, m_previousPc, changesMore(pc, flags));
        m_recording = true;
        if (m_profile)
            m_profile->beforeInstruction(*this, pc);
        if (m_trace)
            m_trace(*this, pc);
        if (flags & TrapFlag) {
            if (m_trapHandler)
                runTrap(pc);
            else
                stop(StopReason::Unimplemented, "nothing carries out the call at " + hex4(pc));
        } else if (pc < RamStart) {
            // The fault is the jump, not its target.
            stop(StopReason::JumpedIntoRom,
                 "the program jumped into the calculator's ROM at " + hex4(pc) + ", which the sandbox does not have",
                 m_previousPc);
        } else {
            executeInstruction(pc);
        }
        m_previousPc = pc;
        afterCycles();
        // A source is pending only while enabled: switching it off in port 3
        // acknowledges it.
        if (m_pending && running() && reg(IFF1))
            takeInterrupt();
        m_recording = false;
        if (oneInstruction)
            break;
    }
    return m_stop;
}

StopReason Machine::run(uint64_t cycles)
{
    return runLoop(m_cycles + cycles, false);
}

StopReason Machine::step()
{
    return runLoop(0, true);
}

namespace {

uint8_t dasmRead(uint16_t addr, void *self)
{
    return static_cast<const Machine *>(self)->read(addr);
}

} // namespace

std::string Machine::disassemble(uint16_t address, int *length) const
{
    char text[64];
    int t1 = 0, t2 = 0;
    const int n = z80ex_dasm(text, sizeof text, 0, &t1, &t2, &dasmRead, address,
                             const_cast<void *>(static_cast<const void *>(this)));
    if (length)
        *length = n;
    return text;
}

const char *stopReasonName(StopReason reason)
{
    switch (reason) {
    case StopReason::None: return "running";
    case StopReason::CycleLimit: return "time limit";
    case StopReason::Breakpoint: return "breakpoint";
    case StopReason::Target: return "reached";
    case StopReason::Returned: return "returned";
    case StopReason::ExitedToOs: return "exited to TI-OS";
    case StopReason::JumpedIntoRom: return "jumped into ROM";
    case StopReason::HaltForever: return "halted for ever";
    case StopReason::SelfOverwrite: return "overwrote itself";
    case StopReason::StackOverflow: return "stack overflow";
    case StopReason::Unimplemented: return "unimplemented call";
    case StopReason::CallError: return "bad call";
    case StopReason::DataBreakpoint: return "data breakpoint";
    }
    return "?";
}

} // namespace ti82
