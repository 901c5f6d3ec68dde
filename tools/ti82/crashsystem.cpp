/*
 * Runs CrASH programs for the TI-82 on the emulated machine by trapping the addresses of CrASH's
 * jump table, the interrupt vector and a few ROM routines, and doing each one's work in C++.
 * start() loads the image and calls prepare(), which resets the machine, installs the traps, seeds
 * system RAM and pushes ReturnAddress so that a final RET ends the run. onTrap() then dispatches
 * each trap. ROM_CALL operands go through the RomRoutines table to the text, small-font, OP1 and
 * screen-copy helpers, which share the cursor bytes, the IY flag bits and the text memory. Key
 * input flows from scanKeys()/nextKey() into Key0 and on to keyHandler() and takeKey(). Every call
 * adds an estimated T-state cost so that timing stays close to the calculator's.
 */
#include "crashsystem.h"

#include "statereader.h"
#include "statewriter.h"

#include "font.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace ti82 {

namespace {

// RAM of the system and of CrASH.
constexpr uint16_t Key0 = 0x8000;
constexpr uint16_t Key1 = 0x8001;
constexpr uint16_t Key2 = 0x8002;
constexpr uint16_t KeyStat = 0x8004;
constexpr uint16_t LastKey = 0x8006;
constexpr uint16_t Contrast = 0x8008;
constexpr uint16_t CursorRow = 0x800C;
constexpr uint16_t CursorCol = 0x800D;
constexpr uint16_t Op1 = 0x8028;
constexpr uint16_t Op2 = 0x8033;
constexpr uint16_t TextMem = 0x808F;
constexpr uint16_t CursorX = 0x8215;
constexpr uint16_t CursorY = 0x8216;
constexpr uint16_t ApdBuf = 0x8228;
constexpr uint16_t IyTable = 0x8528;
constexpr uint16_t GraphMem = 0x88B8;
constexpr uint16_t TextMem2 = 0x8BDF;
constexpr uint16_t WinStart = 0x8C8F;
constexpr uint16_t WinEnd = 0x8C90;
constexpr uint16_t ApdFree = 0x8D70;
constexpr uint16_t IntState = 0x8D72;
constexpr uint16_t CrashVersion = 0x8D73;

// CrASH's calls.
constexpr uint16_t RomCall = 0x8D74;
constexpr uint16_t Exit2Tios = 0x8D88;
constexpr uint16_t Rand = 0x8D8B;
constexpr uint16_t CpHlBc = 0x8D8E;
constexpr uint16_t CrKhand = 0x8D91;
constexpr uint16_t CrGrbCopy = 0x8D94;

// ROM routines called directly.
constexpr uint16_t Interrupt = 0x0038;
constexpr uint16_t LdHlMhl = 0x0033;
constexpr uint16_t CpHlDe = 0x0095;
constexpr uint16_t UnpackHl = 0x00A1;
constexpr uint16_t DivHlA = 0x00A3;
constexpr uint16_t KeyRead = 0x01B8;
constexpr uint16_t StoreKey = 0x01C7;
constexpr uint16_t GetKey = 0x01D4;
constexpr uint16_t DispDelay = 0x07F3;
constexpr uint16_t FindPixel = 0x4166;

// ROM_CALL operands (ROM versions 16-18, as CrASH takes them).
enum : uint16_t {
    TR_CHARPUT = 0x3738,
    TX_CHARPUT = 0x39D2,
    D_ZT_STR = 0x38FA,
    D_LT_STR = 0x373E,
    D_HL_DECI = 0x387C,
    LAST_LINE = 0x3774,
    NEXT_LINE = 0x377A,
    SCROLL_UP = 0x3786,
    UP_TEXT = 0x37F2,
    M_CHARPUT = 0x37CE,
    D_ZM_STR = 0x37D4,
    D_LM_STR = 0x37DA,
    CLEARLCD = 0x389A,
    CLEARTEXT_W = 0x37B0,
    CLEARTEXT_F = 0x37A4,
    CLEAR_DISP = 0x38CA,
    BACKUP_DISP = 0x39C6,
    RESTOR_DISP = 0x38DC,
    DISP_GRAPH = 0x38AC,
    KEY_HAND = 0x3924,
    HL_TO_OP2 = 0x359A,
    OP2_TO_OP1 = 0x19F5,
    PAGED_CALL = 0x2E46,
};

// The figures below are what the calls cost in T-states on the calculator,
// estimated from the work each does (the LCD controller wants about 60
// clocks between accesses): programs that pace themselves by the clock or
// the timer see about the calculator's speed.
constexpr uint64_t CallCost = 60;
constexpr uint64_t LargeCharCost = 1100;
constexpr uint64_t SmallCharCost = 700;
constexpr uint64_t ScreenCopyCost = 50000;
constexpr uint64_t SlowScreenCopyCost = 90000;
constexpr uint64_t InterruptCost = 700;
constexpr uint64_t KeyPollCost = 3000;

// TI-OS's key repeat, in timer ticks (the slowest timer makes the longest wait).
constexpr uint64_t FirstRepeatTicks = 50;
constexpr uint64_t NextRepeatTicks = 10;
// 50 ticks of at most 60000 T-states each, that is 3,000,000 T-states; saveState caps the stored
// repeat delay at this, and loadState accepts no more.
constexpr uint32_t MaxRepeatWait = FirstRepeatTicks * 60000;

// Bit masks of the Z80 F register, used to build the flags that the trapped compare and test
// routines hand back.
constexpr uint8_t FlagC = 0x01, FlagN = 0x02, FlagPV = 0x04, FlagX = 0x08, FlagH = 0x10, FlagY = 0x20, FlagZ = 0x40,
                  FlagS = 0x80;

// K_ codes of CR_KHAND for each scan code: plain, after 2nd, after ALPHA
// (0: the modifier gives nothing of its own and the plain code is taken).
struct KeyCodes {
    uint8_t scan, plain, second, alpha;
};
constexpr KeyCodes KeyTable[] = {
    {0x01, 0x04, 0x00, 0x00}, {0x02, 0x02, 0x0B, 0x00}, {0x03, 0x01, 0x0C, 0x00}, {0x04, 0x03, 0x00, 0x00},
    {0x09, 0x05, 0x0A, 0x00}, {0x0A, 0x81, 0x35, 0xCC}, {0x0B, 0x82, 0x89, 0xB1}, {0x0C, 0x83, 0x88, 0xAC},
    {0x0D, 0x84, 0x00, 0xA7}, {0x0E, 0x85, 0xB6, 0xA2}, {0x0F, 0x06, 0x00, 0x00}, {0x11, 0x8D, 0xC6, 0xCB},
    {0x12, 0x92, 0xF7, 0xCD}, {0x13, 0x95, 0xFA, 0xB0}, {0x14, 0x98, 0xFB, 0xAB}, {0x15, 0x87, 0xEE, 0xA6},
    {0x16, 0xBC, 0xBD, 0xA1}, {0x17, 0x34, 0x38, 0x00}, {0x19, 0x8E, 0x00, 0xC7}, {0x1A, 0x91, 0xF6, 0xB4},
    {0x1B, 0x94, 0xF9, 0xAF}, {0x1C, 0x97, 0xFC, 0xAA}, {0x1D, 0x86, 0xED, 0xA5}, {0x1E, 0xBA, 0xBB, 0xA0},
    {0x1F, 0x2D, 0x2F, 0x9D}, {0x20, 0x37, 0x3A, 0x00}, {0x21, 0x8F, 0x00, 0x00}, {0x22, 0x90, 0xF5, 0xB3},
    {0x23, 0x93, 0xF8, 0xAE}, {0x24, 0x96, 0xFD, 0xA9}, {0x25, 0x8C, 0x99, 0xA4}, {0x26, 0xB8, 0xB9, 0x9F},
    {0x27, 0x36, 0x39, 0x9C}, {0x28, 0xB5, 0x41, 0x00}, {0x2A, 0x8B, 0x09, 0xB2}, {0x2B, 0xC0, 0xC1, 0xAD},
    {0x2C, 0xC2, 0xC3, 0xA8}, {0x2D, 0xBE, 0xBF, 0xA3}, {0x2E, 0xB7, 0xF4, 0x9E}, {0x2F, 0x31, 0x32, 0x9B},
    {0x31, 0x45, 0x4B, 0x00}, {0x32, 0x5D, 0x3B, 0x00}, {0x33, 0x2E, 0x00, 0x00}, {0x34, 0x49, 0x4C, 0x00},
    {0x35, 0x4A, 0x30, 0x00}, {0x37, 0x46, 0x40, 0x00}, {0x38, 0x07, 0x08, 0x00},
};
// Scan codes that takeKey treats specially: 2nd and ALPHA toggle the modifier, and up/down after
// 2nd change the contrast.
constexpr uint8_t ScanSecond = 0x36;
constexpr uint8_t ScanAlpha = 0x30;
constexpr uint8_t ScanUp = 0x04;
constexpr uint8_t ScanDown = 0x01;

// The system's contrast levels 00h-1Fh spread over the controller's 64.
uint8_t contrastCommand(int level)
{
    // Each system level maps to an even controller step, so the default 18h gives command F0h and
    // the top level 1Fh gives FEh.
    return uint8_t(0xC0 + 2 * (level & 0x1F));
}

// The flags of a 16-bit compare as the ROM does it: OR A, SBC HL,rr, ADD HL,rr.
uint8_t compareFlags(uint16_t hl, uint16_t other)
{
    // The mask keeps bit 16, so a borrow shows up there; the flags below are read from the 16-bit
    // result. For example, HL = 5 and rr = 7 give res = FFFEh, which sets S, H and C but not Z or
    // P/V.
    const uint32_t diff = (uint32_t(hl) - other) & 0x1FFFF;
    const uint16_t res = uint16_t(diff);
    uint8_t f = 0;
    if (res & 0x8000)
        f |= FlagS;
    if (res == 0)
        f |= FlagZ;
    if ((hl ^ other) & (hl ^ res) & 0x8000)
        f |= FlagPV;
    // ADD HL,rr restores HL and sets H, N = 0 and C; C is set exactly when
    // the subtraction borrowed, that is when HL < rr.
    if (((res & 0x0FFF) + (other & 0x0FFF)) > 0x0FFF)
        f |= FlagH;
    if (uint32_t(res) + other > 0xFFFF)
        f |= FlagC;
    // Bits 5 and 3 are copied from H, the high byte that HL holds again after the ADD.
    f |= uint8_t((hl >> 8) & (FlagY | FlagX));
    return f;
}

} // namespace

// Only the machine reference is stored; nothing is set up until prepare() runs from start().
CrashSystem::CrashSystem(Machine &machine)
    : m_machine(machine)
{
}

void CrashSystem::prepare()
{
    Machine &m = m_machine;
    // The reset comes first so that the RAM writes and register setup below are not wiped
    // afterwards.
    m.reset();
    m.setTrapHandler(this);
    m_program = 0;
    // Every address below becomes a trap, and onTrap handles them all; any other ROM address runs
    // as plain emulated code.
    for (uint16_t a : {RomCall, Exit2Tios, Rand, CpHlBc, CrKhand, CrGrbCopy, ReturnAddress, Interrupt, LdHlMhl, CpHlDe,
                       UnpackHl, DivHlA, KeyRead, StoreKey, GetKey, DispDelay, FindPixel})
        m.addTrap(a);
    // CrASH's jump table holds RETs: a program that reads it sees code.
    for (uint16_t a = RomCall; a <= CrGrbCopy + 2; ++a)
        m.write(a, 0xC9);

    // The contrast byte and the LCD command sent further down both use 18h, so RAM and the
    // controller start in step.
    m.write(Contrast, 0x18);
    // Window rows 0 to 8 (exclusive) cover the whole screen; window() rejects any other layout
    // that is not a valid range.
    m.write(WinStart, 0);
    m.write(WinEnd, 8);
    m.write(IntState, 0);
    m.writeWord(ApdFree, 0);
    m.write(CrashVersion, 0x11);
    // TI-OS's normal text state, which TEXT_END restores: large-font output
    // also goes to text memory and scrolls at the bottom.
    m.write(IyTable + 0x0D, 0x06);

    Registers r;
    r.iy = IyTable;
    // With SP at 0, the push below puts ReturnAddress at FFFEh, so a final RET from the program
    // reaches the ReturnAddress trap.
    r.sp = 0x0000;
    // start() overwrites PC with the real entry point after this.
    r.pc = CrashProgram::StartAddress;
    r.iff1 = r.iff2 = true;
    r.im = 1;
    m.setRegisters(r);
    m.push(ReturnAddress);
    m.lcd().writeCommand(contrastCommand(0x18));
    m_heldKey = 0;
    m_repeatAt = 0;
    // Clearing the previous key groups makes any key held at start count as newly pressed on the
    // first scan.
    std::fill(m_keysDown, m_keysDown + sizeof m_keysDown, uint8_t(0));
    m_keyWait = false;
    m_modifier = 0;
}

bool CrashSystem::start(const CrashProgram &program, std::string &error)
{
    uint16_t entry = 0;
    // The entry must lie inside the loaded image; an entry at or past its end would run whatever
    // is in RAM after it.
    if (!program.entry(entry) || entry >= CrashProgram::StartAddress + program.image.size()) {
        error = "the program has no code after its name (no 00h ending the name, or nothing after it)";
        return false;
    }
    // prepare() runs before the image is written, because its reset would otherwise erase the
    // image.
    prepare();
    m_program = program.fingerprint();
    Machine &m = m_machine;
    for (size_t i = 0; i < program.image.size(); ++i)
        m.write(uint16_t(CrashProgram::StartAddress + i), program.image[i]);
    const uint16_t end = uint16_t(CrashProgram::StartAddress + program.image.size());
    // The guard and the stack floor both get the image's span, from StartAddress up to end.
    m.guardProgram(CrashProgram::StartAddress, end);
    m.setStackFloor(end);
    m.setReg(Machine::PC, entry);
    return true;
}

bool CrashSystem::flag(int offset, int bit) const
{
    // IY is read at each call, so a program that moves IY also moves where the system flags are
    // read.
    return (m_machine.read(uint16_t(m_machine.reg(Machine::IY) + offset)) >> bit) & 1;
}

void CrashSystem::setFlag(int offset, int bit, bool on)
{
    const uint16_t address = uint16_t(m_machine.reg(Machine::IY) + offset);
    const uint8_t value = m_machine.read(address);
    m_machine.write(address, on ? uint8_t(value | (1 << bit)) : uint8_t(value & ~(1 << bit)));
}

void CrashSystem::unimplemented(const std::string &what, uint16_t callSite)
{
    // Stops the run with the Unimplemented reason, giving the call site in hex both in the message
    // and as the stop address.
    m_machine.stop(StopReason::Unimplemented, what + " (called at " + hex4(callSite) + ")", callSite);
}

void CrashSystem::onTrap(Machine &m, uint16_t address)
{
    // Where the CALL that led here stands: the return address on the stack
    // minus the 3 bytes of a CALL.
    const uint16_t callSite = uint16_t(m.readWord(m.reg(Machine::SP)) - 3);
    switch (address) {
    // The ReturnAddress pushed by prepare() is reached only when the program RETs out of its top
    // level.
    case ReturnAddress: m.stop(StopReason::Returned, "the program returned to CrASH"); return;
    case Exit2Tios:
        m.lcd().clearScreen();
        m.stop(StopReason::ExitedToOs, "the program quit to TI-OS (EXIT_2_TIOS)");
        return;
    // IM 1 interrupts arrive here; scanning keys from the interrupt is what feeds Key0 while
    // interrupts are on.
    case Interrupt:
        // TI-OS's handler: scan the keys, acknowledge, EI, RET.
        scanKeys();
        m.acknowledgeInterrupts();
        m.addCycles(InterruptCost);
        m.returnFromCall();
        // IFF1 and IFF2 are set after the return, which stands in for the EI that comes before the
        // handler's RET.
        m.setReg(Machine::IFF1, 1);
        m.setReg(Machine::IFF2, 1);
        return;
    case RomCall: {
        // The ROM_CALL's CALL pushed the address of the 2-byte operand that follows it; popping
        // that address gives the operand, and the CALL itself sits 3 bytes earlier.
        const uint16_t operandAt = m.pop();
        const uint16_t operand = m.readWord(operandAt);
        const uint16_t site = uint16_t(operandAt - 3);
        // A paged call gets no return address after its operand, because the inline data that
        // follows is not code; pagedCall returns to the caller's caller.
        if (operand == PAGED_CALL) {
            romCall(operand, site);
            return;
        }
        if (operand == KEY_HAND) {
            // TI-OS's key handler gives the same codes as CrASH's, which
            // waits the same way: go on there, returning after the operand.
            m.push(uint16_t(operandAt + 2));
            // No cost is added here, because the CrKhand trap charges for the wait when it runs.
            m.setReg(Machine::PC, CrKhand);
            return;
        }
        // Returning to operandAt + 2 makes execution skip the operand word.
        m.push(uint16_t(operandAt + 2));
        m.addCycles(CallCost);
        romCall(operand, site);
        // A routine that stopped the machine leaves the stack as it is, so the stop shows where
        // the fault happened.
        if (!m.finished())
            m.returnFromCall();
        return;
    }
    case CrKhand: keyHandler(callSite); return;
    case CrGrbCopy: grbCopy(callSite); return;
    default: break;
    }

    m.addCycles(CallCost);
    const uint16_t hl = m.reg(Machine::HL);
    switch (address) {
    case Rand: {
        // A linear congruential step; A gets bits 16-22 of the new state and carry gets bit 23, so
        // successive calls differ in both.
        m_random = m_random * 1103515245u + 12345u;
        const uint8_t bits = uint8_t(m_random >> 16);
        m.setA(bits & 0x7F);
        m.setFlags(uint8_t((m.flags() & ~FlagC) | (bits >> 7)));
        break;
    }
    case CpHlBc: m.setFlags(compareFlags(hl, m.reg(Machine::BC))); break;
    case CpHlDe: m.setFlags(compareFlags(hl, m.reg(Machine::DE))); break;
    case LdHlMhl: {
        const uint16_t value = m.readWord(hl);
        m.setReg(Machine::HL, value);
        m.setA(uint8_t(value));
        break;
    }
    case UnpackHl:
        // Splits off the last decimal digit: HL = 1234 gives HL = 123 and A = 4.
        m.setReg(Machine::HL, uint16_t(hl / 10));
        m.setA(uint8_t(hl % 10));
        m.addCycles(600);
        break;
    case DivHlA: {
        const uint8_t divisor = m.a();
        if (divisor == 0) {
            // This stops before the division; HL and A are left unchanged.
            m.stop(StopReason::CallError,
                   "DIV_HL_A called with A = 0 (division by zero; called at " + hex4(callSite) + ")", callSite);
            return;
        }
        m.setReg(Machine::HL, uint16_t(hl / divisor));
        m.setA(uint8_t(hl % divisor));
        m.addCycles(600);
        break;
    }
    case KeyRead: m.setA(m.keypad().read(m.a())); break;
    case StoreKey: storeKey(m.a()); break;
    case GetKey:
        // Key0 is read and cleared, and HL points at Key0. Bit 3 of (IY+0) is cleared, the same
        // bit storeKey sets when a key arrives.
        m.setA(m.read(Key0));
        m.keypad().markSeen(m.read(Key0));
        m.write(Key0, 0);
        m.setReg(Machine::HL, Key0);
        setFlag(0x00, 3, false);
        break;
    case DispDelay: break;
    case FindPixel:
        unimplemented("FIND_PIXEL (4166h): its inputs and outputs are not documented, so the sandbox does not "
                      "guess them",
                      callSite);
        return;
    // Only the addresses installed in prepare() reach this switch, so this case covers traps that
    // have no case of their own.
    default: unimplemented("unknown ROM routine " + hex4(address), callSite); return;
    }
    // Every case that breaks out of the switch returns to the caller; a case that stops the
    // machine returns early instead.
    m.returnFromCall();
}

void CrashSystem::storeKey(uint8_t code)
{
    m_machine.write(Key0, code);
    // A zero code clears Key0 but leaves LastKey holding the last real key.
    if (code)
        m_machine.write(LastKey, code);
    setFlag(0x00, 3, true);
}

void CrashSystem::scanKeys()
{
    Machine &m = m_machine;
    uint8_t held[64];
    // ON is not in the keypad groups, so it is added after the held keys; the count still rises
    // past 64 even when there is no room to store it.
    int count = m.keypad().heldKeys(held, 64);
    if (m.keypad().onDown()) {
        if (count < 64)
            held[count] = Keypad::OnKey;
        ++count;
    }
    const uint8_t key = count ? held[0] : 0;
    // Key1 holds the first held key, and Key2 holds FFh when more than one key is down. Bit 2 of
    // KeyStat tells whether any key is down at all.
    m.write(Key1, key);
    m.write(Key2, count > 1 ? 0xFF : key);
    const uint8_t stat = m.read(KeyStat);
    m.write(KeyStat, count ? uint8_t(stat | 0x04) : uint8_t(stat & ~0x04));
    if (const uint8_t pressed = nextKey())
        storeKey(pressed);
}

uint8_t CrashSystem::nextKey()
{
    // TI-OS's scan: a key that went down is reported at once and becomes the
    // held key; a held arrow or DEL is reported again after 50 timer ticks,
    // then every 10. The ticks are counted in T-states, so that CR_KHAND
    // polling with interrupts off repeats at the same pace; half a tick of
    // slack keeps a tick taken a few T-states early from slipping to the next.
    Machine &m = m_machine;
    const uint64_t now = m.cycles();
    // One tick is the timer period in T-states. The first repeat comes 50 ticks after the press
    // and each later one 10 ticks after the one before.
    const uint64_t tick = uint64_t(m.timerPeriod());
    // Group 7 of the matrix is empty: its bit 0 stands for ON.
    uint8_t fresh = 0;
    for (int g = 0; g < 8; ++g) {
        const uint8_t down = g < 7 ? m.keypad().group(g) : uint8_t(m.keypad().onDown() ? 1 : 0);
        const uint8_t went = down & ~m_keysDown[g];
        // All 8 groups are updated on every scan, even after a fresh key has been found, so any
        // other new key counts as already seen on the next scan.
        m_keysDown[g] = down;
        for (int b = 0; b < 8 && !fresh; ++b)
            if (went & (1 << b))
                fresh = g < 7 ? uint8_t(8 * g + b + 1) : Keypad::OnKey;
    }
    if (fresh) {
        m_heldKey = fresh;
        m_repeatAt = now + FirstRepeatTicks * tick;
        return fresh;
    }
    if (!m_heldKey || !m.keypad().isDown(m_heldKey)) {
        m_heldKey = 0;
        return 0;
    }
    // Only scan codes 01h-04h and 38h repeat; any other held key is reported just once.
    const bool repeats = m_heldKey <= 0x04 || m_heldKey == 0x38;
    if (!repeats || now + tick / 2 < m_repeatAt)
        return 0;
    // After a long wait (interrupts off, a long call) the pace starts again from now.
    if (m_repeatAt + tick < now)
        m_repeatAt = now;
    m_repeatAt += NextRepeatTicks * tick;
    return m_heldKey;
}

uint8_t CrashSystem::keyCode(uint8_t scanCode, int modifier) const
{
    for (const KeyCodes &k : KeyTable)
        if (k.scan == scanCode) {
            // Modifier 1 is 2nd and modifier 2 is ALPHA; a 0 in the chosen column falls back to
            // the plain code.
            const uint8_t special = modifier == 1 ? k.second : modifier == 2 ? k.alpha : 0;
            return special ? special : k.plain;
        }
    // A scan code missing from the table gives 0, and takeKey then keeps waiting.
    return 0;
}

void CrashSystem::keyHandler(uint16_t callSite)
{
    (void)callSite;
    Machine &m = m_machine;
    // m_keyWait marks a wait in progress, so this setup runs only on the first visit of each
    // CR_KHAND call. The wait ends only when takeKey accepts a key.
    if (!m_keyWait) {
        m_keyWait = true;
        m_modifier = 0;
        for (uint16_t a = 0; a < 128; ++a)
            m.write(uint16_t(TextMem2 + a), 0);
        m.write(uint16_t(m.reg(Machine::IY) + 0x09), 0);
    }
    // TI-OS's handler takes its keys from the timer's scan, repeats
    // included. With the timer's interrupt off (P1 calls it after DI) it
    // scans the keypad itself, at the same pace.
    if (!m.reg(Machine::IFF1) || !(m.interruptControl() & 0x06)) {
        if (const uint8_t pressed = nextKey())
            storeKey(pressed);
    }
    const uint8_t key = m.read(Key0);
    if (key) {
        // Key0 is cleared before the key is used, so the same press is not handled twice.
        m.write(Key0, 0);
        setFlag(0x00, 3, false);
        m.keypad().markSeen(key);
        if (takeKey(key))
            return;
    }
    // Still waiting: time passes at the call.
    m.addCycles(KeyPollCost);
}

bool CrashSystem::takeKey(uint8_t scan)
{
    Machine &m = m_machine;
    if (scan == ScanSecond) {
        // Pressing 2nd twice cancels it, and pressing 2nd after ALPHA switches the modifier to
        // 2nd; the same holds for ALPHA.
        m_modifier = m_modifier == 1 ? 0 : 1;
    } else if (scan == ScanAlpha) {
        m_modifier = m_modifier == 2 ? 0 : 2;
    } else if (m_modifier == 1 && (scan == ScanUp || scan == ScanDown)) {
        int level = m.read(Contrast) & 0x1F;
        level = scan == ScanUp ? (level < 0x1F ? level + 1 : level) : (level > 0 ? level - 1 : level);
        m.write(Contrast, uint8_t(level));
        m.lcd().writeCommand(contrastCommand(level));
    } else if (const uint8_t code = keyCode(scan, m_modifier)) {
        // A result is returned in A only when a key code is found. Modifiers, contrast changes and
        // unknown keys return false and the handler keeps waiting.
        m.setA(code);
        m_keyWait = false;
        m_modifier = 0;
        m.addCycles(CallCost);
        m.returnFromCall();
        return true;
    }
    return false;
}

void CrashSystem::grbCopy(uint16_t callSite)
{
    Machine &m = m_machine;
    const Lcd &lcd = m.lcd();
    // Copying bytes straight into columns is correct only when the controller is in 8-bit mode, at
    // column 0 and auto-incrementing, so in any other state the run stops instead of drawing.
    if (!lcd.eightBit() || lcd.columnCounter() || !lcd.increments()) {
        m.stop(StopReason::CallError,
               "CR_GRBCopy with the LCD controller not in CrASH's mode (8-bit words, row auto-increment: "
               "commands 01h and 05h); on the calculator the picture comes out scrambled (called at "
                   + hex4(callSite) + ")",
               callSite);
        return;
    }
    if (!(m.timerSpeed() & 0x10)) {
        m.stop(StopReason::CallError,
               "CR_GRBCopy with bit 4 of port 4 cleared; CrASH's copy needs it set (called at " + hex4(callSite) + ")",
               callSite);
        return;
    }
    for (int y = 0; y < Lcd::Height; ++y)
        for (int c = 0; c < Lcd::Width / 8; ++c)
            m.lcd().setScreenByte(c, y, m.read(uint16_t(GraphMem + 12 * y + c)));
    m.addCycles(ScreenCopyCost);
    m.returnFromCall();
}

void CrashSystem::drawLarge(uint8_t code, int row, int column)
{
    const std::array<uint8_t, 8> &glyph = largeGlyph(code);
    const bool inverse = flag(0x05, 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 6; ++x) {
            // Each glyph row is read from bit 7 rightwards, using only the top 6 bits. When the
            // IY+05h bit 3 inverse flag is set, every pixel is flipped.
            const bool dark = ((glyph[size_t(y)] & (0x80 >> x)) != 0) != inverse;
            // Text cell (row, column) starts at pixel (6 * column, 8 * row); for example, column
            // 15 covers x 90-95.
            m_machine.lcd().setPixel(6 * column + x, 8 * row + y, dark);
        }
}

void CrashSystem::putLarge(uint8_t code, bool controlCodes)
{
    Machine &m = m_machine;
    const int row = m.read(CursorRow);
    const int column = m.read(CursorCol);
    // On the calculator D6h through the control-code path comes out one
    // text row below the cursor (under the last row: not at all); the
    // cursor moves on as after any other character.
    const int drawnRow = controlCodes && code == 0xD6 ? row + 1 : row;
    // A cell outside the 8 x 16 grid, such as D6h on the last row, is not drawn, but the cost is
    // still charged and the cursor still moves.
    if (drawnRow < 8 && column < 16) {
        drawLarge(code, drawnRow, column);
        // With IY+0Dh bit 1 set, the character is also stored at TextMem + 16 * row + column, so
        // redrawText and scrolling can rebuild the screen.
        if (flag(0x0D, 1))
            m.write(uint16_t(TextMem + 16 * drawnRow + column), code);
    }
    m.addCycles(LargeCharCost);
    if (column + 1 < 16) {
        m.write(CursorCol, uint8_t(column + 1));
        return;
    }
    newLine();
}

void CrashSystem::newLine()
{
    Machine &m = m_machine;
    m.write(CursorCol, 0);
    const int row = m.read(CursorRow) + 1;
    const int end = m.read(WinEnd);
    if (row < end) {
        m.write(CursorRow, uint8_t(row));
        return;
    }
    // At the bottom of the window: scroll when TI-OS would (IY+0Dh bit 2),
    // else start again at the window's top.
    if (flag(0x0D, 2)) {
        // The current PC is passed only so that an invalid-window error has an address to report.
        // If the scroll fails, the cursor row stays as it was.
        if (scrollUp(m.reg(Machine::PC)))
            m.write(CursorRow, uint8_t(end - 1));
    } else {
        m.write(CursorRow, m.read(WinStart));
    }
}

bool CrashSystem::window(int &first, int &end, uint16_t callSite)
{
    first = m_machine.read(WinStart);
    end = m_machine.read(WinEnd);
    // Valid windows have a start of 0-7, an end of 1-8 and an end after the start; for example,
    // start 3 with end 3 is rejected.
    if (first > 7 || end > 8 || end <= first) {
        m_machine.stop(StopReason::CallError,
                       "the text window is invalid (WIN_START = " + std::to_string(first)
                           + ", WIN_END = " + std::to_string(end) + "; rows 0-7, end 1-8 and after the start; at "
                           + hex4(callSite) + ")",
                       callSite);
        return false;
    }
    return true;
}

bool CrashSystem::scrollUp(uint16_t callSite)
{
    Machine &m = m_machine;
    int first = 0, end = 0;
    if (!window(first, end, callSite))
        return false;
    Lcd &lcd = m.lcd();
    // Each pixel row takes the row 8 lines below it, and the last text row of the window is
    // blanked. With window 0 to 8, rows 56-63 become zero.
    for (int y = 8 * first; y < 8 * end; ++y)
        for (int c = 0; c < Lcd::Width / 8; ++c)
            lcd.setScreenByte(c, y, y + 8 < 8 * end ? lcd.screenByte(c, y + 8) : uint8_t(0));
    // Text memory scrolls only when it is mirrored, and the row that opens up at the bottom is
    // filled with spaces.
    if (flag(0x0D, 1)) {
        for (int row = first; row < end; ++row)
            for (int col = 0; col < 16; ++col)
                m.write(uint16_t(TextMem + 16 * row + col),
                        row + 1 < end ? m.read(uint16_t(TextMem + 16 * (row + 1) + col)) : uint8_t(' '));
    }
    m.addCycles(ScreenCopyCost);
    return true;
}

void CrashSystem::clearText(int firstRow, int endRow)
{
    Machine &m = m_machine;
    for (int y = 8 * firstRow; y < 8 * endRow; ++y)
        for (int c = 0; c < Lcd::Width / 8; ++c)
            m.lcd().setScreenByte(c, y, 0);
    if (flag(0x0D, 1))
        for (int a = 16 * firstRow; a < 16 * endRow; ++a)
            m.write(uint16_t(TextMem + a), ' ');
    // The cost scales with the rows cleared: all 8 rows cost one ScreenCopyCost, and 4 rows cost
    // half of it.
    m.addCycles(ScreenCopyCost * uint64_t(endRow - firstRow) / 8);
}

void CrashSystem::redrawText()
{
    // The whole 8 x 16 text memory is redrawn, whatever the window is.
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 16; ++col)
            drawLarge(m_machine.read(uint16_t(TextMem + 16 * row + col)), row, col);
    m_machine.addCycles(128 * LargeCharCost);
}

void CrashSystem::setTarget(int x, int y, bool dark, bool toGraph)
{
    // Pixels off the screen are dropped quietly, which clips small characters that run past the
    // bottom.
    if (x < 0 || x >= Lcd::Width || y < 0 || y >= Lcd::Height)
        return;
    if (!toGraph) {
        m_machine.lcd().setPixel(x, y, dark);
        return;
    }
    // Graph memory holds 12 bytes per row, with bit 7 as the leftmost pixel; x = 13, y = 2 gives
    // byte GraphMem + 25 and mask 04h.
    const uint16_t address = uint16_t(GraphMem + 12 * y + x / 8);
    const uint8_t mask = uint8_t(0x80 >> (x % 8));
    const uint8_t value = m_machine.read(address);
    m_machine.write(address, dark ? uint8_t(value | mask) : uint8_t(value & ~mask));
}

bool CrashSystem::putSmall(uint8_t code)
{
    Machine &m = m_machine;
    const SmallGlyph &glyph = smallGlyph(code);
    const int x = m.read(CursorX);
    const int y = m.read(CursorY);
    // A glyph that would cross the right edge is not drawn, and the cursor stays put; the caller
    // gets false.
    if (x + glyph.width > Lcd::Width)
        return false;
    // With IY+05h bit 1 set, 7 glyph rows are drawn, otherwise 6. With IY+14h bit 7 set, drawing
    // goes to graph memory instead of the LCD.
    const int rows = flag(0x05, 1) ? 7 : 6;
    const bool inverse = flag(0x05, 3);
    const bool toGraph = flag(0x14, 7);
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < glyph.width; ++i) {
            const bool dark = ((glyph.rows[size_t(r)] & (0x80 >> i)) != 0) != inverse;
            setTarget(x + i, y + r, dark, toGraph);
        }
    // Only CursorX moves; wrapping to a new line is left to the program.
    m.write(CursorX, uint8_t(x + glyph.width));
    m.addCycles(SmallCharCost);
    return true;
}

bool CrashSystem::printOp1(int maxChars, uint16_t callSite)
{
    Machine &m = m_machine;
    uint8_t op[9];
    for (int i = 0; i < 9; ++i)
        op[i] = m.read(uint16_t(Op1 + i));
    int digits[14];
    // OP1 is laid out as byte 0 for the sign (bit 7), byte 1 for the exponent plus 80h, and bytes
    // 2-8 for 14 BCD digits, high nibble first.
    for (int i = 0; i < 7; ++i) {
        digits[2 * i] = op[2 + i] >> 4;
        digits[2 * i + 1] = op[2 + i] & 0x0F;
    }
    for (int d : digits)
        if (d > 9) {
            m.stop(StopReason::CallError, "OP1 holds no number (a digit above 9; printed at " + hex4(callSite) + ")",
                   callSite);
            return false;
        }
    const int exponent = int(op[1]) - 0x80;
    int last = 13;
    // last is the index of the last nonzero digit; trailing zeros are not printed after the point.
    while (last > 0 && digits[last] == 0)
        --last;
    std::string text;
    if (op[0] & 0x80)
        text += '-';
    // Zero prints as "0" whatever the sign byte, because the assignment replaces any '-' already
    // added.
    if (digits[0] == 0 && last == 0) {
        text = "0";
    } else if (exponent >= 0 && exponent < 14 && last <= exponent) {
        for (int i = 0; i <= exponent; ++i)
            text += char('0' + digits[i]);
    } else if (exponent >= 0 && exponent < 14) {
        for (int i = 0; i <= last; ++i) {
            text += char('0' + digits[i]);
            if (i == exponent)
                text += '.';
        }
    } else if (exponent < 0 && exponent > -4) {
        text += '.';
        for (int i = exponent + 1; i < 0; ++i)
            text += '0';
        for (int i = 0; i <= last; ++i)
            text += char('0' + digits[i]);
    } else {
        text += char('0' + digits[0]);
        if (last > 0) {
            text += '.';
            for (int i = 1; i <= last; ++i)
                text += char('0' + digits[i]);
        }
        text += 'E';
        text += std::to_string(exponent);
    }
    if (int(text.size()) > maxChars)
        text.resize(size_t(maxChars < 0 ? 0 : maxChars));
    for (char c : text)
        putSmall(uint8_t(c));
    return true;
}

bool CrashSystem::stringEnds(uint16_t address, uint16_t callSite)
{
    // The calculator would print all of memory, round and round; a string
    // with no end is the program's fault, said once.
    for (uint32_t i = 0; i < 0x10000; ++i)
        if (m_machine.read(uint16_t(address + i)) == 0)
            return true;
    m_machine.stop(StopReason::CallError,
                   "a zero-terminated string at " + hex4(address) + " has no 00h anywhere in memory (printed at "
                       + hex4(callSite) + ")",
                   callSite);
    return false;
}

// ROM_CALL operands are matched to their handlers by a linear search in romCall. Each handler
// receives the call site, for reporting errors.
const CrashSystem::RomRoutine CrashSystem::RomRoutines[] = {
    {TR_CHARPUT, [](CrashSystem &s, uint16_t) { s.putLarge(s.m_machine.a(), false); }},
    {TX_CHARPUT, [](CrashSystem &s, uint16_t) { s.putLarge(s.m_machine.a(), true); }},
    {D_ZT_STR, [](CrashSystem &s, uint16_t site) { s.printString(site, true, false); }},
    {D_LT_STR, [](CrashSystem &s, uint16_t site) { s.printString(site, true, true); }},
    {D_HL_DECI,
     [](CrashSystem &s, uint16_t) {
         char text[8];
         // HL is printed right-aligned in 5 characters, so 42 prints as three spaces followed by
         // "42". 65535 still fits in the 8-byte buffer.
         std::snprintf(text, sizeof text, "%5u", unsigned(s.m_machine.reg(Machine::HL)));
         // Printing stops once the machine has finished, for example after a scroll fails because
         // the window is invalid.
         for (int i = 0; i < 5 && !s.m_machine.finished(); ++i)
             s.putLarge(uint8_t(text[i]), false);
     }},
    {LAST_LINE,
     [](CrashSystem &s, uint16_t) {
         Machine &m = s.m_machine;
         // Z is set when the cursor is on the last row of the window, where a new line would
         // scroll or wrap.
         const bool last = m.read(CursorRow) + 1 >= m.read(WinEnd);
         m.setFlags(last ? uint8_t(m.flags() | FlagZ) : uint8_t(m.flags() & ~FlagZ));
     }},
    {NEXT_LINE, [](CrashSystem &s, uint16_t) { s.newLine(); }},
    {SCROLL_UP, [](CrashSystem &s, uint16_t site) { s.scrollUp(site); }},
    {UP_TEXT,
     [](CrashSystem &s, uint16_t) {
         // All 128 bytes of TextMem2 are copied into TextMem, and the screen is then redrawn from
         // it.
         for (uint16_t i = 0; i < 128; ++i)
             s.m_machine.write(uint16_t(TextMem + i), s.m_machine.read(uint16_t(TextMem2 + i)));
         s.redrawText();
     }},
    {M_CHARPUT, [](CrashSystem &s, uint16_t) { s.putSmall(s.m_machine.a()); }},
    {D_ZM_STR, [](CrashSystem &s, uint16_t site) { s.printString(site, false, false); }},
    {D_LM_STR, [](CrashSystem &s, uint16_t site) { s.printString(site, false, true); }},
    {CLEARLCD,
     [](CrashSystem &s, uint16_t) {
         s.m_machine.lcd().clearScreen();
         s.m_machine.addCycles(ScreenCopyCost);
     }},
    {CLEARTEXT_W,
     [](CrashSystem &s, uint16_t site) {
         int first = 0, end = 0;
         if (s.window(first, end, site))
             s.clearText(first, end);
     }},
    {CLEARTEXT_F, [](CrashSystem &s, uint16_t) { s.clearText(0, 8); }},
    {CLEAR_DISP, [](CrashSystem &s, uint16_t) { s.clearText(0, 8); }},
    {BACKUP_DISP, [](CrashSystem &s, uint16_t) { s.copyScreen(ApdBuf, false, ScreenCopyCost); }},
    {RESTOR_DISP, [](CrashSystem &s, uint16_t) { s.copyScreen(ApdBuf, true, ScreenCopyCost); }},
    {DISP_GRAPH, [](CrashSystem &s, uint16_t) { s.copyScreen(GraphMem, true, SlowScreenCopyCost); }},
    {HL_TO_OP2, [](CrashSystem &s, uint16_t) { s.hlToOp2(); }},
    {OP2_TO_OP1,
     [](CrashSystem &s, uint16_t) {
         // 11 bytes are copied, which is two more than the 9-byte number that hlToOp2 writes.
         for (int i = 0; i < 11; ++i)
             s.m_machine.write(uint16_t(Op1 + i), s.m_machine.read(uint16_t(Op2 + i)));
         s.m_machine.addCycles(300);
     }},
    {PAGED_CALL, [](CrashSystem &s, uint16_t site) { s.pagedCall(site); }},
};

void CrashSystem::romCall(uint16_t operand, uint16_t callSite)
{
    for (const RomRoutine &routine : RomRoutines) {
        if (routine.operand == operand) {
            routine.run(*this, callSite);
            return;
        }
    }
    // When no table entry matches, the run stops with the operand shown in hex.
    unimplemented("unimplemented ROM_CALL " + hex4(operand), callSite);
}

void CrashSystem::printString(uint16_t callSite, bool large, bool counted)
{
    // Zero-terminated from HL (HL then after the 00h), or counted: the large
    // font's count is the byte at HL, the small font's is B.
    Machine &m = m_machine;
    const uint16_t hl = m.reg(Machine::HL);
    if (!counted) {
        // The string's end is checked before printing, so a string that never ends stops the run
        // without printing anything.
        if (!stringEnds(hl, callSite))
            return;
        uint16_t p = hl;
        for (uint8_t c; (c = m.read(p)) != 0 && !(large && m.finished()); ++p)
            printCharacter(c, large);
        // Afterwards HL points just past the terminating 00h.
        m.setReg(Machine::HL, uint16_t(p + 1));
        return;
    }
    // The large font takes its count from the byte at HL and starts printing after that byte; the
    // small font takes its count from B and starts at HL. A count of 0 prints nothing.
    const int count = large ? m.read(hl) : m.reg(Machine::BC) >> 8;
    uint16_t p = large ? uint16_t(hl + 1) : hl;
    for (int i = 0; i < count && !(large && m.finished()); ++i, ++p)
        printCharacter(m.read(p), large);
    // Afterwards HL points at the first byte after the string.
    m.setReg(Machine::HL, p);
}

void CrashSystem::printCharacter(uint8_t code, bool large)
{
    if (large)
        putLarge(code, false);
    else
        putSmall(code);
}

void CrashSystem::copyScreen(uint16_t buffer, bool toScreen, uint64_t cost)
{
    Machine &m = m_machine;
    for (int y = 0; y < Lcd::Height; ++y)
        for (int c = 0; c < Lcd::Width / 8; ++c) {
            // The buffer holds 12 bytes per pixel row, the same layout as graph memory, so the
            // same code serves backup, restore and graph display.
            const uint16_t address = uint16_t(buffer + 12 * y + c);
            if (toScreen)
                m.lcd().setScreenByte(c, y, m.read(address));
            else
                m.write(address, m.lcd().screenByte(c, y));
        }
    m.addCycles(cost);
}

void CrashSystem::hlToOp2()
{
    // HL as a TI real: sign byte, exponent + 80h, 14 BCD digits.
    Machine &m = m_machine;
    const uint16_t hl = m.reg(Machine::HL);
    char text[8];
    // The decimal text of HL gives the digit count n. The exponent is n - 1, so 1234 gives
    // exponent 83h and digits 12h, 34h. HL = 0 gives 80h and all-zero digits.
    const int n = std::snprintf(text, sizeof text, "%u", unsigned(hl));
    uint8_t op[9] = {0, uint8_t(0x80 + (hl ? n - 1 : 0)), 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < n && hl; ++i) {
        const int d = text[i] - '0';
        // Even-numbered digits go in the high nibble and odd-numbered digits in the low nibble.
        op[2 + i / 2] |= uint8_t(i % 2 ? d : d << 4);
    }
    for (int i = 0; i < 9; ++i)
        m.write(uint16_t(Op2 + i), op[i]);
    m.addCycles(800);
}

void CrashSystem::pagedCall(uint16_t callSite)
{
    // The operand word is followed by the routine's address and its ROM
    // page; the caller has no RET after them, so the routine returns to the
    // caller's caller.
    Machine &m = m_machine;
    // callSite + 5 is the byte just after the operand word, which is where the inline routine
    // address and page sit.
    const uint16_t inlineAt = uint16_t(callSite + 5);
    const uint16_t routine = m.readWord(inlineAt);
    const uint8_t page = m.read(uint16_t(inlineAt + 2));
    // Only the routine at 6CA4h on page 4 is handled; it prints OP1 in the small font with at most
    // A characters.
    if (routine != 0x6CA4 || page != 0x04) {
        unimplemented("unimplemented paged ROM routine " + hex4(routine) + " on page " + std::to_string(page)
                          + " (through ROM_CALL 2E46h)",
                      callSite);
        return;
    }
    m.addCycles(CallCost);
    if (printOp1(m.a(), callSite))
        m.returnFromCall();
}

void CrashSystem::saveState(StateWriter &out) const
{
    out.u32(m_random);
    out.u8(m_heldKey);
    // The next repeat as T-states from now: a state carries no absolute time of its own.
    const uint64_t now = m_machine.cycles();
    // The repeat time is stored relative to now and capped at MaxRepeatWait. A repeat that is
    // already due is stored as 0.
    out.u32(uint32_t(std::min<uint64_t>(m_repeatAt > now ? m_repeatAt - now : 0, MaxRepeatWait)));
    out.flag(m_keyWait);
    out.u8(uint8_t(m_modifier));
    out.bytes(m_keysDown, sizeof m_keysDown);
}

bool CrashSystem::loadState(StateReader &in)
{
    const uint32_t random = in.u32();
    const uint8_t heldKey = in.u8();
    // Every field is read before any member is changed, so a failed load leaves the running state
    // as it was.
    const uint32_t repeatWait = in.upTo(MaxRepeatWait);
    const bool keyWait = in.flag();
    const uint8_t modifier = in.u8();
    uint8_t keysDown[sizeof m_keysDown];
    in.bytes(keysDown, sizeof keysDown);
    // Only modifiers 0-2 exist (none, 2nd, ALPHA), so a larger value marks the data as bad.
    if (modifier > 2)
        in.fail();
    if (!in.ok())
        return false;
    m_random = random;
    m_heldKey = heldKey;
    // The stored relative delay is made absolute again, counted from the machine's current T-state
    // count.
    m_repeatAt = m_machine.cycles() + repeatWait;
    m_keyWait = keyWait;
    m_modifier = modifier;
    std::copy(keysDown, keysDown + sizeof keysDown, m_keysDown);
    return true;
}

} // namespace ti82
