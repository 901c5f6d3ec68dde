#pragma once

#include <string>
#include <string_view>

namespace z80lang {

// What hover and completion say of a Z80 instruction: one line on what it
// does, and which flags a given form changes.
struct InstructionInfo {
    std::string description; // empty when the mnemonic is unknown
    std::string flags;       // e.g. "S Z H P/V N C", "none"
};

// `mnemonic` in any case; `operands` as written (they decide, for example,
// whether INC changes flags at all).
InstructionInfo instructionInfo(std::string_view mnemonic, std::string_view operands = {});

// One line on a register, a condition, or a directive (with its `.` or `#`),
// in any case; empty for any other word. `condition` picks the condition
// where a word is both (C).
std::string dialectWordInfo(std::string_view word, bool condition = false);

} // namespace z80lang
