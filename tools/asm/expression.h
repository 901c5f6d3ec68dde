#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace z80asm {

// What the assembler knows of a label when an expression names it.
struct SymbolValue {
    enum State { Known, NotYetKnown, Undefined } state = Undefined;
    int32_t value = 0;
};

// Evaluates TASM expressions: strictly left to right with no precedence, 32-bit
// signed arithmetic, `$` and a leading `*` as the location counter, and the
// number forms of the dialect. Labels are resolved through the lookup it is given.
class ExpressionEvaluator {
public:
    using Lookup = std::function<SymbolValue(std::string_view name)>;

    struct Result {
        int32_t value = 0;
        bool known = true; // false while a label is not yet defined (first pass)
        std::string error; // empty on success
        bool ok() const { return error.empty(); }
    };

    // Names start with a letter, `_` or `localLabelChar` (`.locallabelchar`).
    ExpressionEvaluator(int32_t locationCounter, Lookup lookup, char localLabelChar = '_');

    // Evaluates the whole text; anything left over after the expression is an
    // error. Blanks outside character constants are ignored, as TASM does.
    Result evaluate(std::string_view text) const;

    // What the assembler knows of the label `name`.
    SymbolValue lookup(std::string_view name) const;

private:
    int32_t m_locationCounter;
    Lookup m_lookup;
    char m_localLabelChar;
};

} // namespace z80asm
