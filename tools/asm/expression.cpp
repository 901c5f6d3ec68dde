/*
 * Evaluates one expression string to a signed 32-bit value with a recursive parser.
 * ExpressionEvaluator::evaluate strips the text, then a fresh Parser walks it once.
 * parseExpression reads an operand and folds each following operator and operand into the running
 * value at once, so `2+3*4` gives 20. parseOperand handles unary operators, brackets, the location
 * counter, numbers, character constants and names resolved through the lookup callback. Only the
 * first error message is kept. A name the lookup reports as not yet known gives value 0 and marks
 * the whole result unknown instead of failing.
 */
#include "expression.h"

#include "sourcescan.h"
#include "wordtable.h"

#include <climits>

namespace z80asm {

using namespace scan;

namespace {

// The deepest chain of brackets and unary operators parseOperand accepts; each level is one more
// recursive call.
constexpr int MaxNesting = 256;

// m_pos, m_known and m_error are never reset, so one instance serves a single run.
class Parser {
public:
    Parser(std::string_view text, int32_t lc, const ExpressionEvaluator::Lookup &lookup, char localLabelChar)
        : m_text(text)
        , m_lc(lc)
        , m_lookup(lookup)
        , m_localLabelChar(localLabelChar)
    {
    }

    ExpressionEvaluator::Result run()
    {
        ExpressionEvaluator::Result r;
        int32_t v = 0;
        if (parseExpression(v)) {
            skipSpace();
            // parseExpression stops without consuming a `)` or an unknown operator, so a stray `)`
            // at top level, as in `3)`, is reported here.
            if (m_pos < m_text.size())
                fail(std::string("unexpected '") + m_text[m_pos] + "' in expression");
        }
        r.value = v;
        r.known = m_known;
        r.error = m_error;
        return r;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size() && isSpace(m_text[m_pos]))
            ++m_pos;
    }

    // Keeps the first message; returning false lets callers write `return fail(...)`.
    bool fail(std::string message)
    {
        if (m_error.empty())
            m_error = std::move(message);
        return false;
    }

    bool startsWith(std::string_view op) const { return m_text.substr(m_pos, op.size()) == op; }

    // Operators in the order they must be tried: two-character ones first.
    enum Op { None, Shl, Shr, Le, Ge, Eq, Ne, Add, Sub, Mul, Div, Mod, And, Or, Xor, Lt, Gt };

    // The table is scanned in order and the first match wins; a lone `=` is equality too, so `a=b`
    // and `a==b` read alike. With no match m_pos is left unchanged.
    Op readOperator()
    {
        static const struct {
            const char *text;
            Op op;
        } ops[] = {
            {"<<", Shl}, {">>", Shr}, {"<=", Le}, {">=", Ge}, {"==", Eq}, {"!=", Ne},
            {"+", Add},  {"-", Sub},  {"*", Mul}, {"/", Div}, {"%", Mod}, {"&", And},
            {"|", Or},   {"^", Xor},  {"=", Eq},  {"<", Lt},  {">", Gt},
        };
        for (const auto &o : ops) {
            if (startsWith(o.text)) {
                m_pos += std::char_traits<char>::length(o.text);
                return o.op;
            }
        }
        return None;
    }

    bool apply(Op op, int32_t a, int32_t b, int32_t &out)
    {
        // Add, Sub and Mul work on unsigned copies so that overflow wraps modulo 2^32 rather than
        // being undefined: 0x7FFFFFFF+1 gives INT32_MIN.
        const uint32_t ua = uint32_t(a), ub = uint32_t(b);
        switch (op) {
        case Add: out = int32_t(ua + ub); break;
        case Sub: out = int32_t(ua - ub); break;
        case Mul: out = int32_t(ua * ub); break;
        case Div:
        case Mod:
            if (b == 0) {
                // An unknown label counts as 0 in the first pass: no error yet.
                if (!m_known) {
                    out = 0;
                    return true;
                }
                return fail(op == Div ? "division by zero" : "modulo by zero");
            }
            // INT32_MIN / -1 overflows int32, which is undefined, so it is pinned to the wrapped
            // quotient INT32_MIN and remainder 0.
            if (a == INT32_MIN && b == -1)
                out = op == Div ? INT32_MIN : 0;
            else
                out = op == Div ? a / b : a % b;
            break;
        // Shift counts outside 0..31 are undefined in C++ and are fixed here: left gives 0, right
        // gives the sign fill, so -8>>40 is -1 and 8>>40 is 0.
        case Shl: out = (b < 0 || b > 31) ? 0 : int32_t(ua << b); break;
        case Shr: out = (b < 0 || b > 31) ? (a < 0 ? -1 : 0) : (a >> b); break;
        case And: out = int32_t(ua & ub); break;
        case Or: out = int32_t(ua | ub); break;
        case Xor: out = int32_t(ua ^ ub); break;
        case Eq: out = a == b; break;
        case Ne: out = a != b; break;
        case Lt: out = a < b; break;
        case Gt: out = a > b; break;
        case Le: out = a <= b; break;
        case Ge: out = a >= b; break;
        case None: break;
        }
        return true;
    }

    bool parseExpression(int32_t &value)
    {
        if (!parseOperand(value))
            return false;
        // Each operator applies to everything on its left: `1+2*3` is (1+2)*3 = 9.
        for (;;) {
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] == ')')
                return true;
            const size_t at = m_pos;
            Op op = readOperator();
            if (op == None) {
                m_pos = at;
                return true; // the caller reports what is left over
            }
            int32_t rhs = 0;
            if (!parseOperand(rhs))
                return false;
            if (!apply(op, value, rhs, value))
                return false;
        }
    }

    bool parseOperand(int32_t &value)
    {
        // Every ( and every unary operator goes one call deeper: a line of
        // thousands of them would overflow the stack.
        struct Nesting {
            explicit Nesting(int &counter)
                : depth(counter)
            {
                ++depth;
            }
            ~Nesting() { --depth; }
            int &depth;
        } nesting(m_depth);
        // The Nesting guard has already counted this call, so depth 257 is the first refused, and
        // its destructor still undoes the count on this early return.
        if (m_depth > MaxNesting)
            return fail("expression nested more than " + std::to_string(MaxNesting) + " deep");
        skipSpace();
        if (m_pos >= m_text.size())
            return fail("expression expected");
        const char c = m_text[m_pos];
        switch (c) {
        case '-':
        case '+':
        case '~':
        case '!':
            ++m_pos;
            if (!parseOperand(value))
                return false;
            // Negation goes through unsigned so that -INT32_MIN wraps to INT32_MIN; `!` gives 1
            // for zero and 0 otherwise; unary `+` leaves the value unchanged.
            if (c == '-')
                value = int32_t(0u - uint32_t(value));
            else if (c == '~')
                value = ~value;
            else if (c == '!')
                value = value == 0;
            return true;
        case '(':
            ++m_pos;
            if (!parseExpression(value))
                return false;
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != ')')
                return fail("missing ')'");
            ++m_pos;
            return true;
        case '*':
            // Where an operand is expected, `*` is the location counter.
            ++m_pos;
            value = m_lc;
            return true;
        case '$':
            // `$` before a hex digit starts a hex number such as `$1F`; in any other position it
            // is the location counter, so `$+3` is the address plus 3.
            if (m_pos + 1 < m_text.size() && isHexDigit(m_text[m_pos + 1]))
                return number(value);
            ++m_pos;
            value = m_lc;
            return true;
        case '%':
        // In operand position `%` and `@` start numbers, while readOperator takes `%` as modulo
        // between operands; `*` is split the same way.
        case '@': return number(value);
        case '\'':
            // Only a single quoted character is a constant; its byte is read unsigned, so a
            // character above 0x7F gives 128..255.
            if (quotedLength(m_text, m_pos) == 3) {
                value = uint8_t(m_text[m_pos + 1]);
                m_pos += 3;
                return true;
            }
            return fail("bad character constant");
        case '"': return fail("a string is not a number");
        default: break;
        }
        if (isDigit(c))
            return number(value);
        // After the first character, only isNameChar characters continue the name, dots included.
        if (isIdentStart(c) || c == m_localLabelChar) {
            size_t end = m_pos + 1;
            while (end < m_text.size() && isNameChar(m_text[end]))
                ++end;
            std::string_view name = m_text.substr(m_pos, end - m_pos);
            m_pos = end;
            SymbolValue s = m_lookup(name);
            if (s.state == SymbolValue::Undefined)
                return fail("undefined label: " + std::string(name));
            // Value 0 with m_known false lets a division by a not-yet-defined label pass as 0 in
            // apply instead of failing.
            if (s.state == SymbolValue::NotYetKnown) {
                m_known = false;
                value = 0;
                return true;
            }
            value = s.value;
            return true;
        }
        return fail(std::string("unexpected '") + c + "' in expression");
    }

    bool number(int32_t &value)
    {
        bool valid = false;
        size_t length = wordtable::numberToken(m_text, m_pos, valid, value);
        // Forcing a length of 1 lets the error message show at least the prefix character.
        if (length == 0)
            length = 1; // a lone % or @
        if (!valid)
            return fail("invalid number: " + std::string(m_text.substr(m_pos, length)));
        m_pos += length;
        return true;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    int32_t m_lc;
    // Refers to the evaluator's stored function, so a Parser must not outlive the evaluate call
    // that builds it.
    const ExpressionEvaluator::Lookup &m_lookup;
    char m_localLabelChar;
    // Goes false when any name is not yet known and never returns to true.
    bool m_known = true;
    std::string m_error;
    int m_depth = 0;
};

} // namespace

ExpressionEvaluator::ExpressionEvaluator(int32_t locationCounter, Lookup lookup, char localLabelChar)
    : m_locationCounter(locationCounter)
    , m_lookup(std::move(lookup))
    , m_localLabelChar(localLabelChar)
{
}

ExpressionEvaluator::Result ExpressionEvaluator::evaluate(std::string_view text) const
{
    std::string buffer;
    // buffer is the storage passed to withoutBlanks and lives until run returns, so the view the
    // Parser holds stays valid.
    return Parser(withoutBlanks(trim(text), buffer), m_locationCounter, m_lookup, m_localLabelChar).run();
}

SymbolValue ExpressionEvaluator::lookup(std::string_view name) const
{
    return m_lookup(name);
}

} // namespace z80asm
