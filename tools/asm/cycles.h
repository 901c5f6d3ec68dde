#pragma once

#include <cstddef>
#include <cstdint>

namespace z80asm {

// The clock cycles (T-states) of one instruction. A conditional jump, call or
// return and a repeating block instruction has two figures: taken (the jump
// made, the block repeated) and not taken; every other instruction has one,
// held in both.
struct Cycles {
    int taken = 0;
    int notTaken = 0;

    bool known() const { return taken > 0; }
    bool conditional() const { return taken != notTaken; }
};

// The T-states of the instruction whose encoded bytes start at `bytes`, as the
// Z80 CPU User Manual gives them (undocumented forms as the CPU runs them).
// Looked up by the very opcode the encoder wrote, so timing cannot drift
// from encoding. Unknown or truncated bytes give 0.
Cycles cyclesOf(const uint8_t *bytes, size_t size);

} // namespace z80asm
