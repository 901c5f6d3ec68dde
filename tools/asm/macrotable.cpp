/*
 * Implements the `#define` table: define parses a name, an optional parameter list and a body, and
 * stores the macro or overwrites one of the same name; continueLast appends to whichever macro
 * define named last. expand rewrites a line by running expandOnce again and again until a pass
 * makes no replacement. Each pass skips strings, character constants, numbers and `$`/`#`-prefixed
 * words. It replaces a plain macro word by its body and a parameterised call by the body that
 * substitute builds with the arguments inserted. Macros live behind unique_ptr so the string_view
 * keys, which point into each Macro's own name, do not move when the map rehashes.
 */
#include "macrotable.h"

#include "sourcescan.h"

namespace z80asm {

using namespace scan;

namespace {

// Passes allowed before expand gives up: `#define A B` with `#define B A` flips between the two
// forever, and this ends it.
constexpr int MaxRescans = 64;
// A macro that uses itself twice (A -> A A) doubles the line on every rescan:
// stop long before the rescans run out, or memory does.
constexpr size_t MaxExpandedLength = 65536;

// Returns the index just past the run of name characters that starts at i, or i itself when s[i]
// is not one.
size_t identifierEnd(std::string_view s, size_t i)
{
    while (i < s.size() && isNameChar(s[i]))
        ++i;
    return i;
}

// A macro word starts with a letter or `_`, or with `.` before one of them:
// TASM lets `#define .db .byte` rename a directive.
bool isWordStart(std::string_view s, size_t i)
{
    return isIdentStart(s[i]) || (s[i] == '.' && i + 1 < s.size() && isIdentStart(s[i + 1]));
}

} // namespace

// Example "SQ(x) x*x": nameEnd is 2, text[2] is '(', close is 4, the parameters are {"x"}, pos
// becomes 5 and the body is "x*x".
std::string MacroTable::define(std::string_view text)
{
    text = trim(text);
    if (text.empty() || !isWordStart(text, 0))
        return "#define needs a name";
    const size_t nameEnd = identifierEnd(text, 0);
    std::string name(text.substr(0, nameEnd));
    Macro macro;
    size_t pos = nameEnd;
    // Only a parenthesis right after the name opens a parameter list; with a
    // space between, it belongs to the body.
    if (pos < text.size() && text[pos] == '(') {
        // The list ends at the first ')'. A parameter must be a bare identifier, so no parameter
        // could hold one anyway.
        const size_t close = text.find(')', pos);
        if (close == std::string_view::npos)
            return "missing ')' in the parameters of " + name;
        macro.hasParameters = true;
        // "F()" gives no items, so F has parameters but none is named, and a use of it still needs
        // the parentheses. An empty item, as in "F(a,,b)", fails the check below.
        for (std::string_view p : splitOperands(text.substr(pos + 1, close - pos - 1))) {
            if (p.empty() || !isIdentStart(p[0]) || identifierEnd(p, 0) != p.size())
                return "bad parameter name in " + name;
            macro.parameters.emplace_back(p);
        }
        pos = close + 1;
    } else if (pos < text.size() && !isSpace(text[pos])) {
        // Example "X+1 2": nameEnd is 1 and text[1] is '+', so the message shows "X+".
        return "bad macro name: " + std::string(text.substr(0, pos + 1));
    }
    macro.body = std::string(trim(text.substr(pos)));
    // A redefinition overwrites the stored Macro instead of inserting a second entry.
    auto it = m_macros.find(name);
    if (it != m_macros.end()) {
        macro.name = it->second->name;
        *it->second = std::move(macro);
    } else {
        macro.name = name;
        auto owned = std::make_unique<Macro>(std::move(macro));
        // The key is taken only after the Macro is on the heap, so the view points into storage
        // that moving the unique_ptr into the map leaves in place.
        const std::string_view key = owned->name;
        m_macros.emplace(key, std::move(owned));
    }
    // Set on a redefinition too, so `#defcont` always extends the macro named last.
    m_last = std::move(name);
    return {};
}

std::string MacroTable::continueLast(std::string_view text)
{
    // When the last macro has been undefined, the lookup fails and this reports an error rather
    // than appending.
    auto it = m_macros.find(m_last);
    if (m_last.empty() || it == m_macros.end())
        return "#defcont without a #define before it";
    text = trim(text);
    // An empty continuation leaves the body as it is. Otherwise exactly one space joins the old
    // body and the new text.
    if (!text.empty()) {
        std::string &body = it->second->body;
        if (!body.empty())
            body += ' ';
        body += text;
    }
    return {};
}

void MacroTable::undefine(std::string_view name)
{
    // Removing a name that is not defined does nothing. m_last is kept, so a later `#defcont` then
    // fails its lookup.
    m_macros.erase(trim(name));
}

bool MacroTable::isDefined(std::string_view name) const
{
    return m_macros.count(trim(name)) != 0;
}

void MacroTable::clear()
{
    m_macros.clear();
    m_last.clear();
}

// `out` starts as a copy of the line. With no macros defined, it is returned at once.
bool MacroTable::expand(std::string_view in, std::string &out, std::string &error,
                        std::vector<std::string> *warnings) const
{
    out.assign(in);
    if (m_macros.empty())
        return true;
    std::string next;
    for (int round = 0; round < MaxRescans; ++round) {
        bool changed = false;
        // expandOnce writes `next` only when it replaces something. The swap makes the new text
        // the input of the next round.
        if (!expandOnce(out, next, changed, error, warnings))
            return false;
        if (!changed)
            return true;
        out.swap(next);
    }
    error = "macro expansion does not end (a macro that uses itself?)";
    return false;
}

bool MacroTable::expandOnce(std::string_view in, std::string &out, bool &changed, std::string &error,
                            std::vector<std::string> *warnings) const
{
    auto warn = [warnings](std::string message) {
        if (warnings)
            warnings->push_back(std::move(message));
    };
    // Text is copied in runs between replacements; a line without a macro use
    // is not copied at all.
    size_t copied = 0;
    // The first replacement of a pass clears `out`, which still holds an earlier round's text
    // after the swap in expand. Then each call appends the untouched run since `copied` and the
    // replacement, and moves `copied` past the replaced range.
    auto replace = [&](size_t from, size_t to, std::string_view with) {
        if (!changed) {
            out.clear();
            out.reserve(in.size() + with.size() + 16);
        }
        out.append(in.substr(copied, from - copied));
        out.append(with);
        copied = to;
        changed = true;
    };
    // Checked before each token and once more at the end. It counts only when `out` has been
    // written this pass, because otherwise `out` is stale.
    auto tooLong = [&] {
        if (!changed || out.size() <= MaxExpandedLength)
            return false;
        error = "macro expansion grows past " + std::to_string(MaxExpandedLength)
                + " characters (a macro that uses itself?)";
        return true;
    };
    size_t i = 0;
    while (i < in.size()) {
        if (tooLong())
            return false;
        const char c = in[i];
        // A quoted item is skipped whole, so a macro name inside a string or a character constant
        // is never replaced.
        if (size_t q = quotedLength(in, i)) {
            i += q;
        } else if (isDigit(c)) {
            // Numbers such as 0FFh are not identifiers.
            i = identifierEnd(in, i);
        } else if ((c == '$' || c == '#') && i + 1 < in.size() && isIdentChar(in[i + 1])) {
            // `$FF` is a number and `#db` a directive name: never macro uses.
            i = identifierEnd(in, i + 1);
        } else if (isWordStart(in, i)) {
            const size_t end = identifierEnd(in, i);
            // The lookup is exact: macro names keep their case.
            auto it = m_macros.find(in.substr(i, end - i));
            if (it == m_macros.end()) {
                i = end;
                continue;
            }
            const Macro &macro = *it->second;
            if (!macro.hasParameters) {
                replace(i, end, macro.body);
                i = end;
                continue;
            }
            // Blanks may stand between the name and '(' in a call, unlike in a definition.
            size_t open = end;
            while (open < in.size() && isSpace(in[open]))
                ++open;
            if (open >= in.size() || in[open] != '(') {
                // A parameterised macro named without arguments stays as written.
                i = end;
                continue;
            }
            // TASM takes the rest of the line as the arguments of a call
            // whose `)` is missing, and drops arguments beyond those the
            // macro names; both are slips, so say so without failing.
            size_t close = matchingParen(in, open);
            // On success resume points just after ')', so the replacement covers the name through
            // the closing parenthesis.
            size_t resume = close + 1;
            if (close == std::string_view::npos) {
                warn("missing ')' after the arguments of " + macro.name + "; the rest of the line is taken as them");
                close = in.size();
                resume = in.size();
            }
            // Example: with SQ(x) defined, "SQ(1,2)" gives two arguments, which is more than one,
            // so a warning is stored and the list is cut to {"1"}. "SQ()" gives zero arguments and
            // fails with an error.
            std::vector<std::string_view> args = splitOperands(in.substr(open + 1, close - open - 1));
            if (args.size() < macro.parameters.size()) {
                error = "macro " + macro.name + " takes " + std::to_string(macro.parameters.size())
                        + " argument(s), given " + std::to_string(args.size());
                return false;
            }
            if (args.size() > macro.parameters.size()) {
                warn("macro " + macro.name + " takes " + std::to_string(macro.parameters.size())
                     + " argument(s), given " + std::to_string(args.size()) + "; the others are ignored");
                args.resize(macro.parameters.size());
            }
            // Scanning resumes after the call, so the substituted text is scanned again only in
            // the next round.
            replace(i, resume, substitute(macro, args));
            i = resume;
        } else {
            ++i;
        }
    }
    if (changed)
        out.append(in.substr(copied));
    return !tooLong();
}

// Walks the body with the same token rules as expandOnce. Each whole word equal, by case, to a
// parameter is replaced by the argument at the same index, while quoted items and numbers are
// copied unchanged. expandOnce ensures arguments has exactly one entry per parameter. Example:
// body "x*x" with the arguments {"3"} gives "3*3".
std::string MacroTable::substitute(const Macro &macro, const std::vector<std::string_view> &arguments)
{
    const std::string &body = macro.body;
    std::string out;
    out.reserve(body.size() + 16);
    size_t i = 0;
    while (i < body.size()) {
        const char c = body[i];
        if (size_t q = quotedLength(body, i)) {
            out.append(body, i, q);
            i += q;
        } else if (isDigit(c)) {
            const size_t end = identifierEnd(body, i);
            out.append(body, i, end - i);
            i = end;
        } else if (isWordStart(body, i)) {
            const size_t end = identifierEnd(body, i);
            std::string_view word(body.data() + i, end - i);
            bool replaced = false;
            for (size_t p = 0; p < macro.parameters.size(); ++p) {
                if (macro.parameters[p] == word) {
                    out.append(arguments[p]);
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                out.append(word);
            i = end;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

} // namespace z80asm
