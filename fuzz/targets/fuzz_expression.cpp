// Any text as the operand of a statement: the evaluator must give a value or
// an error, never crash, and give the same answer twice.
#include "asm/expression.h"
#include "asm/wordtable.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Labels of every kind the assembler can report, told apart by their first
// letter: k... known, u... not yet known (first pass), anything else undefined.
z80asm::SymbolValue lookup(std::string_view name)
{
    z80asm::SymbolValue symbol;
    const char first = name.empty() ? 0 : char(name[0] | 0x20);
    if (first == 'k') {
        symbol.state = z80asm::SymbolValue::Known;
        symbol.value = int32_t(uint32_t(name.size()) * 0x10001u);
    } else if (first == 'u') {
        symbol.state = z80asm::SymbolValue::NotYetKnown;
    }
    return symbol;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const z80asm::ExpressionEvaluator evaluator(0x9327, lookup);
    const z80asm::ExpressionEvaluator::Result first = evaluator.evaluate(text);
    const z80asm::ExpressionEvaluator::Result second = evaluator.evaluate(text);
    if (first.value != second.value || first.known != second.known || first.error != second.error)
        std::abort();

    // The number scanner never reads past the text, whatever it holds.
    bool valid = false;
    int32_t value = 0;
    if (z80asm::wordtable::numberToken(text, 0, valid, value) > text.size())
        std::abort();
    return 0;
}
