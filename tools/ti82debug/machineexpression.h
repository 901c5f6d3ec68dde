#pragma once

#include "ti82/machine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ti82debug {

// The program's labels by name (exact case), or nothing for a name that is none.
using LabelLookup = std::function<std::optional<int32_t>(std::string_view name)>;

// One operand of the debugger's expressions, in the assembler's own syntax
// (left to right, no precedence, the dialect's numbers) with the program's
// labels, the registers by name in any case (A ... L, I, R, AF ... PC and
// the shadow set AF' ... HL' alone), and the flags as 1 or 0 (SF, ZF, HF,
// PF or VF, NF, CF), which hide a label of the same name. Wrapped whole in
// parentheses it names memory: `(HL)`, `(IX+3)`, `(GRAPH_MEM+12)` give
// the address, and say so, as the assembler's operands do. The watches and
// the breakpoint conditions both read it; it holds no state.
class MachineExpression {
public:
    struct Value {
        int32_t value = 0;
        bool inMemory = false;  // the value is the address of memory
        bool byteSized = false; // a byte register, or memory
        std::string error;      // empty on success
        bool ok() const { return error.empty(); }
    };

    // The value with these registers (`$` is PC); an error says what is wrong.
    static Value evaluate(std::string_view text, const ti82::Registers &registers, const LabelLookup &labels);
    // What is wrong with the text whatever the registers hold (its syntax,
    // a name that is no register, flag or label); empty when nothing is.
    static std::string check(std::string_view text, const LabelLookup &labels);

    // A register's or a flag's value by name; nothing for a name that is neither.
    static std::optional<int32_t> registerValue(std::string_view name, const ti82::Registers &registers);
    // Whether the whole text is one group in parentheses.
    static bool wrappedInParentheses(std::string_view text);
};

} // namespace ti82debug
