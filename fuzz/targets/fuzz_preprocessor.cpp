// The #define macros of one pass: each input line is a directive
// (#define, #defcont, #undef, #ifdef) or a line whose macro uses are expanded.
#include "asm/macrotable.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool startsWith(std::string_view line, std::string_view prefix)
{
    return line.substr(0, prefix.size()) == prefix;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    z80asm::MacroTable macros;
    std::string out;
    std::string error;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        if (startsWith(line, "#define")) {
            macros.define(line.substr(7));
        } else if (startsWith(line, "#defcont")) {
            macros.continueLast(line.substr(8));
        } else if (startsWith(line, "#undef")) {
            macros.undefine(line.substr(6));
        } else if (startsWith(line, "#ifdef")) {
            macros.isDefined(line.substr(6));
        } else {
            error.clear();
            if (!macros.expand(line, out, error) && error.empty())
                std::abort(); // a refused line must say why
        }
    }
    return 0;
}
