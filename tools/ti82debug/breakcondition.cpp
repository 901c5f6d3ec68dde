/*
 * Turns a breakpoint condition's text into a list of alternatives, each a list of comparisons, and
 * tests it against the machine. compile() splits the text at || (or `or`) first and each part at
 * && (or `and`), so && binds closer. In each term it finds the one comparison sign outside
 * parentheses and checks both sides with MachineExpression::check(). The labels resolved during
 * that check are copied into m_labels, and holds() later evaluates the operands against those
 * copies alone, so a compiled condition needs no lookup once compile() has returned.
 */
#include "breakcondition.h"

#include <cctype>

namespace ti82debug {

namespace {

// Characters that can belong to a name or number next to a word separator: letters, digits, _, .
// and the quote that ends a shadow register such as AF'. So `or` inside `xor` or `B.or` is no
// separator.
bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '\'';
}

// Calls visit(i) for each position i of `text` at the outer level: not in
// parentheses nor in a character constant ('x'). visit returns how many of
// the characters after i it took as well.
template <typename Visit>
void forEachOuter(std::string_view text, Visit visit)
{
    // Depth of parentheses; visit is called at a ')' that brings it back to 0, and never inside a
    // group.
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A three-character constant such as '(' or '&' is skipped whole, so its character neither
        // changes the depth nor is offered to visit.
        if (c == '\'' && i + 2 < text.size() && text[i + 2] == '\'') {
            i += 2;
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        // What visit returns is added to i before the loop's own ++i, so returning length-1 steps
        // past a separator of that length.
        if (depth == 0)
            i += visit(i);
    }
}

// The parts of `text` between the separators at the outer level: `symbol`
// (&& or ||), or the word `word` (and, or) standing alone in any case.
std::vector<std::string_view> splitOuter(std::string_view text, std::string_view symbol, std::string_view word)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    forEachOuter(text, [&](size_t i) -> size_t {
        size_t length = 0;
        if (text.substr(i, symbol.size()) == symbol) {
            length = symbol.size();
        } else if ((i == 0 || !isNameChar(text[i - 1])) && i + word.size() <= text.size()
                   && (i + word.size() == text.size() || !isNameChar(text[i + word.size()]))) {
            bool same = true;
            for (size_t k = 0; k < word.size(); ++k)
                same = same && std::tolower(static_cast<unsigned char>(text[i + k])) == word[k];
            length = same ? word.size() : 0;
        }
        if (length == 0)
            return 0;
        // The part before the separator is kept untrimmed; blank parts are left for compile() to
        // report.
        parts.push_back(text.substr(start, i - start));
        start = i + length;
        return length - 1;
    });
    // The part after the last separator is always added, so text with no separator yields one part
    // and a trailing "||" yields a blank last part.
    parts.push_back(text.substr(start));
    return parts;
}

bool blank(std::string_view text)
{
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

std::optional<BreakCondition> BreakCondition::compile(std::string_view text, const LabelLookup &labels,
                                                      std::string &error)
{
    // The text is kept as given, for text().
    BreakCondition condition;
    condition.m_text = std::string(text);
    // The labels the text names, remembered as they were asked for.
    const LabelLookup remember = [&condition, &labels](std::string_view name) -> std::optional<int32_t> {
        const std::optional<int32_t> value = labels ? labels(name) : std::nullopt;
        if (value)
            condition.m_labels.emplace(std::string(name), *value);
        return value;
    };
    if (blank(text)) {
        error = "the condition is empty";
        return std::nullopt;
    }
    // Outer split on ||, inner on &&: "A=1 && B=2 || C" becomes {{A=1, B=2}, {C}}.
    for (std::string_view alternative : splitOuter(text, "||", "or")) {
        std::vector<Comparison> all;
        for (std::string_view term : splitOuter(alternative, "&&", "and")) {
            // A blank term comes from a separator with nothing on one side, such as "A=1 &&".
            if (blank(term)) {
                error = "a comparison is missing beside && or ||";
                return std::nullopt;
            }
            Comparison comparison;
            bool twoComparisons = false;
            forEachOuter(term, [&](size_t i) -> size_t {
                const char c = term[i];
                const char next = i + 1 < term.size() ? term[i + 1] : '\0';
                // << and >> are shifts; returning 1 also steps over the second sign so it is not
                // read as a comparison.
                if ((c == '<' && next == '<') || (c == '>' && next == '>'))
                    return 1; // a shift, not a comparison
                Compare compare = Compare::NotZero;
                if (c == '<')
                    compare = next == '=' ? Compare::LessOrEqual : next == '>' ? Compare::NotEqual : Compare::Less;
                else if (c == '>')
                    compare = next == '=' ? Compare::GreaterOrEqual : Compare::Greater;
                else if (c == '=')
                    compare = Compare::Equal;
                else if (c == '!' && next == '=')
                    compare = Compare::NotEqual;
                else
                    return 0;
                // The two-character signs are <=, >=, ==, != and <>; =, < and > alone take one
                // character.
                const size_t length = next == '=' || (c == '<' && next == '>') ? 2 : 1;
                // A second sign at the outer level, as in "1 < A < 3", marks the term as two
                // comparisons, and the term is refused below.
                twoComparisons = twoComparisons || comparison.compare != Compare::NotZero;
                comparison.compare = compare;
                // The split is at the sign, so in "HL >= label+2" left is "HL " and right is "
                // label+2", each evaluated on its own.
                comparison.left = std::string(term.substr(0, i));
                comparison.right = std::string(term.substr(i + length));
                return length - 1;
            });
            if (twoComparisons) {
                error = "one comparison at a time: join them with && or ||";
                return std::nullopt;
            }
            // No sign: the whole term is one operand that holds when it is not zero.
            if (comparison.compare == Compare::NotZero)
                comparison.left = std::string(term);
            // The right side of a NotZero comparison is empty and is not checked.
            for (const std::string *side : {&comparison.left, &comparison.right}) {
                if (side == &comparison.right && comparison.compare == Compare::NotZero)
                    continue;
                const std::string why = MachineExpression::check(*side, remember);
                if (!why.empty()) {
                    // check() reports an empty side as a missing expression; this swaps in the
                    // message about the comparison, as for "A =".
                    error = blank(*side) ? "a value is missing beside a comparison" : why;
                    return std::nullopt;
                }
            }
            all.push_back(std::move(comparison));
        }
        condition.m_anyOf.push_back(std::move(all));
    }
    return condition;
}

// Evaluates one side with the labels remembered at compile time, not with the lookup compile() was
// given; the map's std::less<> lets find() take the string_view directly.
int32_t BreakCondition::operand(const std::string &text, const ti82::Registers &registers, const ti82::Machine &machine,
                                bool &ok) const
{
    const MachineExpression::Value value = MachineExpression::evaluate(
        text, registers, [this](std::string_view name) -> std::optional<int32_t> {
            const auto it = m_labels.find(name);
            return it == m_labels.end() ? std::nullopt : std::optional<int32_t>(it->second);
        });
    // ok only ever goes from true to false, so one failed side marks the whole comparison failed.
    ok = ok && value.ok();
    // A memory operand gives the byte at its address taken modulo 65536: with HL = 9000h, "(HL)"
    // reads the byte at 9000h.
    return value.inMemory ? machine.read(uint16_t(value.value)) : value.value;
}

bool BreakCondition::holds(const ti82::Machine &machine) const
{
    // Registers are read once, so every comparison sees the same values.
    const ti82::Registers registers = machine.registers();
    for (const std::vector<Comparison> &all : m_anyOf) {
        bool allHold = true;
        for (const Comparison &c : all) {
            bool ok = true;
            const int32_t left = operand(c.left, registers, machine, ok);
            // NotZero has no right side; it compares with 0 without evaluating anything.
            const int32_t right = c.compare == Compare::NotZero ? 0 : operand(c.right, registers, machine, ok);
            // A failed operand makes the whole condition hold at once, so the stop shows the case.
            if (!ok)
                return true;
            bool holds = false;
            switch (c.compare) {
            case Compare::NotZero: holds = left != 0; break;
            case Compare::Equal: holds = left == right; break;
            case Compare::NotEqual: holds = left != right; break;
            case Compare::Less: holds = left < right; break;
            case Compare::Greater: holds = left > right; break;
            case Compare::LessOrEqual: holds = left <= right; break;
            case Compare::GreaterOrEqual: holds = left >= right; break;
            }
            // The first false comparison ends this alternative and later ones in it are not
            // evaluated: with A = 2, "A=1 && 10/B>0" is false even when B is 0, and no division
            // error forces a stop.
            if (!holds) {
                allHold = false;
                break;
            }
        }
        // compile() leaves at least one alternative, since a split yields at least one part.
        if (allHold)
            return true;
    }
    return false;
}

std::function<bool(const ti82::Machine &)> BreakCondition::function() const
{
    // The lambda holds its own copy of the condition, with its comparisons and label values, so it
    // outlives this object.
    return [condition = *this](const ti82::Machine &machine) { return condition.holds(machine); };
}

} // namespace ti82debug
