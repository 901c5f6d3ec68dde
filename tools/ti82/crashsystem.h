#pragma once

#include "crashprogram.h"
#include "machine.h"

#include <cstdint>
#include <string>

namespace ti82 {

// CrASH without CrASH: loads a program into the machine as CrASH does and
// carries out, in place of the code the sandbox does not have, CrASH's own
// calls, its ROM_CALL dispatcher with the ROM routines it reaches, the ROM
// routines programs call at fixed addresses and the system's timer
// interrupt handler. Text is drawn with the project's own fonts. A call it
// does not carry out stops the machine with a message naming it.
// The machine is borrowed and must outlive this object.
class CrashSystem : public TrapHandler {
public:
    // Where CrASH's own code would continue after the program's top-level RET.
    static constexpr uint16_t ReturnAddress = 0x8D97;

    explicit CrashSystem(Machine &machine);

    // Resets the machine and starts `program` as CrASH starts it. Returns
    // false with the reason when the program has no entry point.
    bool start(const CrashProgram &program, std::string &error);

    // Resets the machine into CrASH's start state with no program: traps set,
    // memory and registers as a program finds them, PC at 9104h.
    void prepare();

    void onTrap(Machine &machine, uint16_t address) override;

    // What the system's interrupt handler does at each timer tick: the key
    // bytes (KEY_0..KEY_2, KEY_STAT, LAST_KEY) and the key-waiting flag.
    void scanKeys();

    // What the stand-in remembers between calls (key handling, the random
    // numbers), for a saved state; loadState() returns false and changes
    // nothing for bytes saveState() cannot have written.
    // The program start() started (CrashProgram::fingerprint()); 0 after
    // prepare(), until a saved state names one.
    uint64_t program() const { return m_program; }
    void setProgram(uint64_t fingerprint) { m_program = fingerprint; }

    void saveState(StateWriter &out) const override;
    bool loadState(StateReader &in) override;

private:
    // The ROM routines ROM_CALL reaches, by operand.
    struct RomRoutine {
        uint16_t operand;
        void (*run)(CrashSystem &system, uint16_t callSite);
    };
    static const RomRoutine RomRoutines[];
    void romCall(uint16_t operand, uint16_t callSite);
    // D_ZT_STR, D_LT_STR (large) and D_ZM_STR, D_LM_STR (small).
    void printString(uint16_t callSite, bool large, bool counted);
    void printCharacter(uint8_t code, bool large);
    // The screen to a 768-byte buffer or back, costing `cost` T-states.
    void copyScreen(uint16_t buffer, bool toScreen, uint64_t cost);
    void hlToOp2();
    void pagedCall(uint16_t callSite);
    void keyHandler(uint16_t callSite);
    // What CR_KHAND does with a key that went down: a modifier or the
    // contrast keep it waiting (false); any other key returns its code.
    bool takeKey(uint8_t scan);
    void grbCopy(uint16_t callSite);
    void unimplemented(const std::string &what, uint16_t callSite);

    bool flag(int offset, int bit) const;
    void setFlag(int offset, int bit, bool on);

    // Large font: the home screen's 8 x 16 grid.
    void drawLarge(uint8_t code, int row, int column);
    void putLarge(uint8_t code, bool controlCodes);
    void newLine();
    bool scrollUp(uint16_t callSite);
    bool window(int &first, int &end, uint16_t callSite);
    void clearText(int firstRow, int endRow);
    void redrawText();
    // Small font at CURSOR_X/CURSOR_Y; false when the character would cross
    // the right edge (then nothing is drawn and the pen stays).
    bool putSmall(uint8_t code);
    void setTarget(int x, int y, bool dark, bool toGraph);

    void storeKey(uint8_t code);
    // The key the system's scan reports now, a repeat included; 0 for none.
    uint8_t nextKey();
    uint8_t keyCode(uint8_t scanCode, int modifier) const;
    bool printOp1(int maxChars, uint16_t callSite);
    // Whether a zero ends the string at `address` somewhere in memory; if
    // not, the machine stops.
    bool stringEnds(uint16_t address, uint16_t callSite);

    Machine &m_machine;
    uint32_t m_random = 0x2F6E2B1;
    // The key scan's memory: the keys down at the last scan (a key counts
    // when it goes down), the newest of them still held and when it repeats.
    uint8_t m_keysDown[8] = {};
    uint8_t m_heldKey = 0;
    uint64_t m_repeatAt = 0;
    // CR_KHAND between polls: whether it is waiting, 2nd/ALPHA pending.
    bool m_keyWait = false;
    int m_modifier = 0;
    uint64_t m_program = 0;
};

} // namespace ti82
