#pragma once

#include "machineexpression.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ti82debug {

// A breakpoint's condition, compiled once from text such as `A = 3`,
// `(CURSOR_ROW) > 7` or `HL >= label+2 && ZF`: comparisons of two operands
// (MachineExpression: an operand wrapped in parentheses is the byte at that
// address) with = == <> != < > <= >=, joined by && or || (also `and`,
// `or`; && binds closer); an operand alone holds when it is not zero. The
// comparison splits the text first, so `HL >= label+2` compares HL with
// label+2 though the assembler's own left-to-right order would not. The
// labels are looked up when it is compiled; it keeps their values.
class BreakCondition {
public:
    // The condition, or nothing and `error` saying what is wrong.
    static std::optional<BreakCondition> compile(std::string_view text, const LabelLookup &labels, std::string &error);

    // Whether it holds on the machine as it stands. An operand that cannot
    // be worked out there (a division by zero) makes it hold, so the stop
    // shows the user the case.
    bool holds(const ti82::Machine &machine) const;
    // The same as a function for a ti82::Breakpoint.
    std::function<bool(const ti82::Machine &)> function() const;
    const std::string &text() const { return m_text; }

private:
    enum class Compare { NotZero, Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };
    struct Comparison {
        std::string left;
        Compare compare = Compare::NotZero;
        std::string right;
    };

    BreakCondition() = default;
    int32_t operand(const std::string &text, const ti82::Registers &registers, const ti82::Machine &machine,
                    bool &ok) const;

    std::string m_text;
    std::vector<std::vector<Comparison>> m_anyOf; // each holds when all its comparisons do
    std::map<std::string, int32_t, std::less<>> m_labels;
};

} // namespace ti82debug
