#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace z80asm {

// The `#define` macros of one assembly pass. Names keep their case and may
// start with `.`; a use is replaced only as a whole word (letters, digits, `_`
// and `.`) outside strings and character constants, and the result is scanned
// again until nothing more changes.
class MacroTable {
public:
    // `text` is what follows `#define`: "NAME body" or "NAME(a,b) body".
    // Returns an error message, or an empty string on success.
    std::string define(std::string_view text);

    // Appends `text` to the macro defined last (`#defcont`).
    std::string continueLast(std::string_view text);

    void undefine(std::string_view name);
    bool isDefined(std::string_view name) const;
    bool empty() const { return m_macros.empty(); }
    void clear();

    // Replaces every macro use in `in`. Returns false with an error message when
    // a use is malformed or the replacement never settles. Uses TASM accepts
    // although they are likely slips (a missing `)`, extra arguments) are
    // expanded as TASM does and described in `warnings`, when given.
    bool expand(std::string_view in, std::string &out, std::string &error,
                std::vector<std::string> *warnings = nullptr) const;

private:
    struct Macro {
        std::string name;
        bool hasParameters = false;
        std::vector<std::string> parameters;
        std::string body;
    };

    bool expandOnce(std::string_view in, std::string &out, bool &changed, std::string &error,
                    std::vector<std::string> *warnings) const;
    static std::string substitute(const Macro &macro, const std::vector<std::string_view> &arguments);

    // Keyed by a view of the macro's own name, so a lookup needs no copy of the word.
    std::unordered_map<std::string_view, std::unique_ptr<Macro>> m_macros;
    std::string m_last;
};

} // namespace z80asm
