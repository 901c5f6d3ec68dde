#include "cycles.h"

namespace z80asm {

namespace {

// T-states of the unprefixed opcodes, row by row (00-0F, 10-1F, ...). For a
// conditional instruction this is the taken figure; notTakenMain has the other.
constexpr uint8_t Main[256] = {
    4,  10, 7,  6,  4,  4,  7,  4,  4,  11, 7,  6,  4,  4,  7, 4,  // 00
    13, 10, 7,  6,  4,  4,  7,  4,  12, 11, 7,  6,  4,  4,  7, 4,  // 10
    12, 10, 16, 6,  4,  4,  7,  4,  12, 11, 16, 6,  4,  4,  7, 4,  // 20
    12, 10, 13, 6,  11, 11, 10, 4,  12, 11, 13, 6,  4,  4,  7, 4,  // 30
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // 40
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // 50
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // 60
    7,  7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7, 4,  // 70
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // 80
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // 90
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // A0
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,  // B0
    11, 10, 10, 10, 17, 11, 7,  11, 11, 10, 10, 0,  17, 17, 7, 11, // C0
    11, 10, 10, 11, 17, 11, 7,  11, 11, 4,  10, 11, 17, 0,  7, 11, // D0
    11, 10, 10, 19, 17, 11, 7,  11, 11, 4,  10, 4,  17, 0,  7, 11, // E0
    11, 10, 10, 4,  17, 11, 7,  11, 11, 6,  10, 4,  17, 0,  7, 11, // F0
};

// The not-taken figure of the conditional opcodes.
int notTakenMain(uint8_t op)
{
    if (op == 0x10)
        return 8; // DJNZ: B reached 0
    if (op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38)
        return 7; // JR cc
    if ((op & 0xC7) == 0xC0)
        return 5; // RET cc
    if ((op & 0xC7) == 0xC4)
        return 10; // CALL cc
    return Main[op];
}

Cycles one(int t)
{
    return {t, t};
}

Cycles cyclesED(uint8_t op)
{
    if (op >= 0x40 && op <= 0x7F) {
        switch (op & 0x07) {
        case 0: // IN r,(C)
        case 1: // OUT (C),r
            return one(12);
        case 2: // SBC/ADC HL,rr
            return one(15);
        case 3: // LD (nn),rr / LD rr,(nn)
            return one(20);
        case 4: // NEG
            return one(8);
        case 5: // RETN, RETI
            return one(14);
        case 6: // IM n
            return one(8);
        case 7:
            if (op == 0x67 || op == 0x6F) // RRD, RLD
                return one(18);
            if (op == 0x47 || op == 0x4F || op == 0x57 || op == 0x5F) // LD I,A  LD R,A  LD A,I  LD A,R
                return one(9);
            return {};
        }
    }
    // The block instructions: LDI CPI INI OUTI, LDD CPD IND OUTD, then the repeating ones.
    if ((op & 0xE4) == 0xA0 && (op & 0x03) <= 3) {
        if (op & 0x10)
            return {21, 16};
        return one(16);
    }
    return {};
}

Cycles cyclesCB(uint8_t op, bool indexed)
{
    const bool bit = (op & 0xC0) == 0x40;
    if (indexed)
        return one(bit ? 20 : 23);
    if ((op & 0x07) == 6) // (HL)
        return one(bit ? 12 : 15);
    return one(8);
}

// An IX or IY instruction: the unprefixed one with HL turned into the index
// register. (HL) becomes (IX+d), which costs more than the 4 of the prefix.
Cycles cyclesIndexed(uint8_t op)
{
    switch (op) {
    case 0x34:
    case 0x35: // INC/DEC (IX+d)
        return one(23);
    case 0x36: // LD (IX+d),n
        return one(19);
    case 0xE3: // EX (SP),IX
        return one(23);
    case 0xE9: // JP (IX)
        return one(8);
    default: break;
    }
    const bool loadFromMemory = op >= 0x40 && op < 0x80 && (op & 0x07) == 6 && op != 0x76;
    const bool loadToMemory = op >= 0x70 && op <= 0x77 && op != 0x76;
    const bool arithmeticMemory = op >= 0x80 && op < 0xC0 && (op & 0x07) == 6;
    if (loadFromMemory || loadToMemory || arithmeticMemory)
        return one(19);
    if (Main[op] == 0)
        return {};
    return {Main[op] + 4, notTakenMain(op) + 4};
}

} // namespace

Cycles cyclesOf(const uint8_t *bytes, size_t size)
{
    if (size == 0)
        return {};
    const uint8_t op = bytes[0];
    if (op == 0xCB)
        return size >= 2 ? cyclesCB(bytes[1], false) : Cycles{};
    if (op == 0xED)
        return size >= 2 ? cyclesED(bytes[1]) : Cycles{};
    if (op == 0xDD || op == 0xFD) {
        if (size < 2)
            return {};
        if (bytes[1] == 0xCB)
            return size >= 4 ? cyclesCB(bytes[3], true) : Cycles{};
        if (bytes[1] == 0xDD || bytes[1] == 0xED || bytes[1] == 0xFD)
            return {};
        return cyclesIndexed(bytes[1]);
    }
    return {Main[op], notTakenMain(op)};
}

} // namespace z80asm
