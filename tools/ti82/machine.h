#pragma once

#include "keypad.h"
#include "lcd.h"
#include "traphandler.h"
#include "watcher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _z80_cpu_context;

namespace ti82 {

class CycleProfile;
class History;
class StateReader;
class StateWriter;

// Why the machine stopped running.
enum class StopReason {
    None,       // still runnable: a step or run ended normally
    CycleLimit, // the cycles asked for have passed
    Breakpoint, // the next instruction is at a breakpoint
    Target,     // a debugger's step or run-to reached its place
    Returned,   // the program returned to the shell
    ExitedToOs, // the program left through EXIT_2_TIOS
    JumpedIntoRom,
    HaltForever, // HALT that no interrupt can end
    SelfOverwrite,
    StackOverflow,
    Unimplemented,  // a call the sandbox does not carry out
    CallError,      // a call given arguments it cannot work with
    DataBreakpoint, // the instruction that ran made an access a data breakpoint watches
};

// The registers as a debugger shows and edits them.
struct Registers {
    uint16_t af = 0, bc = 0, de = 0, hl = 0;
    uint16_t af2 = 0, bc2 = 0, de2 = 0, hl2 = 0; // the shadow set
    uint16_t ix = 0, iy = 0, sp = 0, pc = 0;
    uint8_t i = 0, r = 0;
    bool iff1 = false, iff2 = false;
    uint8_t im = 0;
};

// One return address on the stack, from a CALL, an RST or an interrupt.
struct CallFrame {
    uint16_t from = 0;          // the address of the CALL/RST, or where the interrupt came
    uint16_t to = 0;            // where it went
    uint16_t returnAddress = 0; // what a RET takes off the stack
    uint16_t sp = 0;            // SP just after the push
    bool interrupt = false;
};

// A breakpoint on data: the program's reads, writes or both (Access) of the
// memory from `first` to `last`, or its IN or OUT on the ports from `first`
// to `last` (their low byte, as the calculator decodes them).
struct DataBreakpoint {
    enum class Kind { Read, Write, Access, PortIn, PortOut };
    Kind kind = Kind::Access;
    uint16_t first = 0;
    uint16_t last = 0;
    bool enabled = true;
};

// The access that hit a data breakpoint: Read, Write, PortIn or PortOut,
// the address or port, the byte read or written, and where the instruction
// that made it starts.
struct DataHit {
    DataBreakpoint::Kind kind = DataBreakpoint::Kind::Read;
    uint16_t address = 0;
    uint8_t value = 0;
    uint16_t pc = 0;
};

// The TI-82: a Z80 (libz80ex) with 32 KB of RAM at 8000h, no ROM, the LCD
// controller, the keypad, the link port and the timer interrupt. It owns the
// CPU context, all the hardware and the history; the trap handler, the
// watcher and the cycle profile are borrowed and must outlive the runs. Used
// from one thread at a time; it holds no global state.
class Machine {
public:
    enum Reg { AF, BC, DE, HL, AF2, BC2, DE2, HL2, IX, IY, PC, SP, I, R, IM, IFF1, IFF2 };

    static constexpr int ClockHz = 6000000;
    static constexpr uint16_t RamStart = 0x8000;

    Machine();
    ~Machine();
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    // Power-on state: RAM zeroed, registers reset, hardware reset, no traps,
    // nothing stopped; the breakpoints stay.
    void reset();

    // Runs until `cycles` more T-states have passed or something stops it.
    // The watcher is asked before every watched instruction, the first of
    // the run included (a run that ends at a slice's edge loses nothing).
    StopReason run(uint64_t cycles);
    // One instruction (or one trapped call), never watched: what a debugger
    // resumes from.
    StopReason step();

    StopReason stopReason() const { return m_stop; }
    const std::string &stopMessage() const { return m_stopMessage; }
    // Where the instruction that stopped the run started (for a jump into
    // the ROM, the jump; for a call, the CALL).
    uint16_t stopAddress() const { return m_stopAddress; }
    // Ends the current run with `reason`; a finishing reason (anything but
    // None, CycleLimit, Breakpoint, Target) sticks until reset() or clearStop().
    // `address`: where the fault lies when not at the current instruction
    // (a call's call site); -1 for the instruction being run.
    void stop(StopReason reason, std::string message, int address = -1);
    void clearStop();
    bool finished() const;

    uint64_t cycles() const { return m_cycles; }
    void addCycles(uint64_t cycles) { m_cycles += cycles; }

    Registers registers() const;
    void setRegisters(const Registers &regs);
    uint16_t reg(Reg r) const;
    // PC moved elsewhere wakes the CPU from HALT: it runs on from there.
    void setReg(Reg r, uint16_t value);

    // What the CPU keeps besides its registers: asleep in HALT (PC on the
    // HALT), and EI's delay (no interrupt before the instruction after EI).
    // libz80ex keeps both hidden; an interrupt that wakes a sleeping CPU
    // returns past the HALT. MEMPTR, which only the undocumented flag bits
    // 3 and 5 of BIT n,(HL) show, the library neither shows nor sets: it is
    // not part of the machine's state.
    enum : uint8_t { Halted = 1, EiDelay = 2 };
    uint8_t hiddenState() const;
    void setHiddenState(uint8_t hidden);
    uint8_t a() const { return uint8_t(reg(AF) >> 8); }
    void setA(uint8_t value) { setReg(AF, uint16_t((value << 8) | (reg(AF) & 0xFF))); }
    uint8_t flags() const { return uint8_t(reg(AF)); }
    void setFlags(uint8_t value) { setReg(AF, uint16_t((reg(AF) & 0xFF00) | value)); }

    // Memory as the program sees it: the ROM area reads fixed pseudo-random
    // bytes (the same in every run) and ignores writes.
    uint8_t read(uint16_t address) const { return m_memory[address]; }
    void write(uint16_t address, uint8_t value);
    uint16_t readWord(uint16_t address) const;
    void writeWord(uint16_t address, uint16_t value);
    void push(uint16_t value);
    uint16_t pop();
    // What a RET does: PC from the stack, the call stack unwound.
    void returnFromCall();

    Lcd &lcd() { return m_lcd; }
    const Lcd &lcd() const { return m_lcd; }
    Keypad &keypad() { return m_keypad; }
    const Keypad &keypad() const { return m_keypad; }
    // Press or release a key by its scan code (Keypad::OnKey for ON).
    void pressKey(uint8_t key);
    void releaseKey(uint8_t key);
    // The same by the key's name on the calculator (Keypad::keyFromName);
    // false for a name that is no key.
    bool pressKey(std::string_view name);
    bool releaseKey(std::string_view name);

    // Traps: addresses where the handler runs instead of the code there.
    void setTrapHandler(TrapHandler *handler) { m_trapHandler = handler; }
    void addTrap(uint16_t address);
    bool isTrap(uint16_t address) const { return (m_flags[address] & TrapFlag) != 0; }

    // Watched addresses: before an instruction at one, run() asks the
    // watcher (without one, it stops there as at a breakpoint). They
    // outlive reset(). The debugger (ti82::Debugger) owns them.
    void setWatcher(Watcher *watcher) { m_watcher = watcher; }
    void watch(uint16_t address);
    void unwatch(uint16_t address);
    bool isWatched(uint16_t address) const { return (m_flags[address] & WatchFlag) != 0; }
    // The watcher asked before every instruction, watched or not.
    void setWatchEveryInstruction(bool every) { m_watchEvery = every; }

    // The program's own bytes: with stopOnCodeWrite on, a write that changes
    // one of them that has run as an instruction stops the machine (programs
    // patch their own code on purpose, so it is off unless asked for; it
    // outlives reset()). Below `floor` the stack may not grow by pushes (a
    // CALL, PUSH, RST or interrupt crossing it stops the machine).
    void guardProgram(uint16_t begin, uint16_t end);
    void setStopOnCodeWrite(bool on);
    bool stopsOnCodeWrite() const { return m_stopOnCodeWrite; }
    void setStackFloor(uint16_t floor) { m_stackFloor = floor; }
    // Whether the byte at `address` has been fetched as an opcode.
    bool executed(uint16_t address) const { return (m_flags[address] & ExecutedFlag) != 0; }

    std::vector<CallFrame> callStack() const { return m_frames; }
    // The same without a copy, for what looks at it at every instruction.
    const std::vector<CallFrame> &callFrames() const { return m_frames; }

    // Called with each write to the link port and its cycle count, so the
    // writes can be streamed.
    void setLinkHook(std::function<void(uint64_t cycle, uint8_t value)> hook) { m_linkHook = std::move(hook); }
    // Ports 0, 2, 3, 4 as last written.
    uint8_t linkPort() const { return m_port0; }
    uint8_t romPage() const { return m_port2 & 0x07; }
    uint8_t interruptControl() const { return m_port3; }
    uint8_t timerSpeed() const { return m_port4; }
    // T-states between two timer interrupts at the current port-4 setting.
    int timerPeriod() const;
    // The interrupt sources raised and not yet acknowledged (bit 0 ON, bit 1 timer).
    uint8_t pendingInterrupts() const { return m_pending; }
    // What the interrupt handler does to finish: pending sources cleared.
    void acknowledgeInterrupts() { m_pending = 0; }
    uint64_t interruptsTaken() const { return m_interruptsTaken; }

    // The whole machine for a saved state: CPU (its hidden state too), RAM, which bytes ran, the
    // traps, the LCD, the keys, the ports and timer, the cycles, the call
    // stack and how the last run ended; not the breakpoints, the trap
    // handler, the trace hook nor the link port's history. loadState() takes
    // what saveState() wrote, or returns false and changes nothing.
    void saveState(StateWriter &out) const;
    bool loadState(StateReader &in);

    // Data breakpoints (their `enabled` is not looked at): the program's own
    // reads and writes (an opcode or an instruction's operand bytes are not
    // data; the writes of a call the sandbox carries out are), IN and OUT.
    // An access stops the machine after its instruction with
    // StopReason::DataBreakpoint. None set costs the running nothing.
    void setDataWatches(const std::vector<DataBreakpoint> &watches);
    std::optional<DataHit> lastDataHit() const { return m_dataHit; }

    // The history of the last History::Capacity instructions (each a
    // trapped call, an interrupt taken after it included), for stepping
    // back; off by default, dropped when switched off and by reset() and
    // loadState(). stepBack() puts back everything the newest instruction
    // and the key presses after it changed: the CPU with its hidden state,
    // the RAM, the ports, the timer, the cycle count, the call stack, the
    // LCD, the keypad, what the trap handler remembers, and the cycle
    // profile's counts; not the link port's recent writes. A stopped run
    // (a fault included) can be stepped back.
    void setHistory(bool on);
    bool historyOn() const { return m_history != nullptr; }
    size_t historySize() const;
    bool stepBack();
    // The bytes the history's rings take (0 while it is off).
    size_t historyMemory() const;

    // The cycle profile that counts every instruction (CycleProfile::attach);
    // borrowed.
    void setProfile(CycleProfile *profile) { m_profile = profile; }

    // Called before each instruction with its address, for a trace.
    void setTraceHook(std::function<void(const Machine &, uint16_t pc)> hook) { m_trace = std::move(hook); }

    // The instruction at `address` as text (and its length in bytes).
    std::string disassemble(uint16_t address, int *length = nullptr) const;

    // Port access as the CPU does it (for tests and the debugger).
    uint8_t in(uint8_t port);
    void out(uint8_t port, uint8_t value);

private:
    enum : uint8_t { TrapFlag = 1, WatchFlag = 2, ExecutedFlag = 4, ReadWatchFlag = 8, WriteWatchFlag = 16 };
    enum : uint8_t { InWatch = 1, OutWatch = 2 };

    static uint8_t memRead(_z80_cpu_context *cpu, uint16_t addr, int m1, void *memory);
    // A read as memRead, looking for a data breakpoint's address.
    static uint8_t watchedRead(_z80_cpu_context *cpu, uint16_t addr, int m1, void *self);
    // The reads of an interrupt's acknowledge, where the IM 2 vector is read.
    static uint8_t vectorRead(_z80_cpu_context *cpu, uint16_t addr, int m1, void *self);
    static void memWrite(_z80_cpu_context *cpu, uint16_t addr, uint8_t value, void *memory);
    // A write as memWrite, watching for a write over code that has run, for
    // a data breakpoint's address, and keeping the old byte for the history.
    static void guardedWrite(_z80_cpu_context *cpu, uint16_t addr, uint8_t value, void *self);
    void installCallbacks();
    // Around a change of the keypad or the LCD: what changed goes to the
    // history as the newest entry's, so that a step back puts it back.
    class KeypadNote {
    public:
        explicit KeypadNote(Machine &machine);
        ~KeypadNote();

    private:
        Machine &m_machine;
        uint8_t m_before[Keypad::StateBytes];
    };
    class LcdNote {
    public:
        // The whole video memory, or only the row the cursor stands on.
        LcdNote(Machine &machine, bool wholeRam);
        ~LcdNote();

    private:
        Machine &m_machine;
        bool m_wholeRam;
        int m_first = 0;
        uint8_t m_control[Lcd::StateBytes];
        uint8_t m_ram[Lcd::RamBytes];
    };
    // The byte at `address` has been fetched as an opcode (undone by a step back).
    void markExecuted(uint16_t address)
    {
        if (m_flags[address] & ExecutedFlag)
            return;
        if (m_history)
            noteExecuted(address);
        m_flags[address] |= ExecutedFlag;
    }
    void noteExecuted(uint16_t address);
    void noteChanged(uint8_t space, const uint8_t *before, const uint8_t *after, int count, int first);
    std::vector<uint8_t> handlerState() const;
    void runTrap(uint16_t pc);
    void noteDataAccess(DataBreakpoint::Kind kind, uint16_t address, uint8_t value);
    void recordInstruction(uint16_t pc, uint64_t cycles, uint16_t previousPc, bool full);
    // Whether the instruction at pc (running in the full loop) may change
    // more than the main registers, PC, R, the time and the memory.
    bool changesMore(uint16_t pc, uint8_t flags) const;
    static uint8_t portRead(_z80_cpu_context *cpu, uint16_t port, void *self);
    static void portWrite(_z80_cpu_context *cpu, uint16_t port, uint8_t value, void *self);
    static uint8_t intRead(_z80_cpu_context *cpu, void *self);

    StopReason runLoop(uint64_t limit, bool oneInstruction);
    void runSimpleInstructions(uint64_t limit);
    bool stopsBefore(uint16_t pc, uint8_t flags);
    void executeInstruction(uint16_t pc);
    void afterCycles();
    void takeInterrupt();
    void dropFramesBelow(uint16_t sp);
    void checkStackFloor(uint16_t spBefore, uint16_t sp);
    bool running() const { return m_stop == StopReason::None; }

    _z80_cpu_context *m_cpu = nullptr;
    std::unique_ptr<uint8_t[]> m_memory; // the ROM area (below RamStart) holds its fixed bytes
    std::unique_ptr<uint8_t[]> m_flags;
    Lcd m_lcd;
    Keypad m_keypad;
    TrapHandler *m_trapHandler = nullptr;
    Watcher *m_watcher = nullptr;
    bool m_watchEvery = false;
    std::function<void(const Machine &, uint16_t)> m_trace;
    CycleProfile *m_profile = nullptr;

    uint64_t m_cycles = 0;
    uint64_t m_nextTimer = 0;
    uint64_t m_runLimit = 0; // where the current run ends
    uint64_t m_interruptsTaken = 0;
    StopReason m_stop = StopReason::None;
    std::string m_stopMessage;
    uint16_t m_stopAddress = 0;
    uint16_t m_instructionPc = 0;
    uint16_t m_previousPc = 0; // the instruction before, which may have jumped

    uint16_t m_guardBegin = 0;
    uint16_t m_guardEnd = 0;
    uint16_t m_stackFloor = 0;
    bool m_stopOnCodeWrite = false;
    bool m_readWatches = false;
    bool m_writeWatches = false;
    bool m_portWatches = false;
    uint8_t m_portWatch[256] = {};
    std::optional<DataHit> m_dataHit;
    std::unique_ptr<History> m_history;
    // Inside an instruction of the program, a trapped call's included: the
    // writes the history and the data breakpoints see.
    bool m_recording = false;

    std::vector<CallFrame> m_frames;
    std::function<void(uint64_t, uint8_t)> m_linkHook;
    uint8_t m_port0 = 0xC0;
    uint8_t m_port1 = 0xFF;
    uint8_t m_port2 = 0;
    uint8_t m_port3 = 0x0B;
    uint8_t m_port4 = 0x16;
    uint8_t m_pending = 0;
};

// CALL nn, CALL cc,nn and RST n: the instructions that push a return address.
bool isCallOpcode(uint8_t op);
// The bytes of such an instruction (3, or 1 for an RST).
int callLength(uint8_t op);
// "9D95h": an address as the sandbox and the debugger write it.
std::string hex4(uint16_t value);

// A short name of a stop reason ("breakpoint", "jumped into ROM", ...).
const char *stopReasonName(StopReason reason);

} // namespace ti82
