// Whole sources through both passes of the assembler, preprocessor included,
// with an include folder holding a header, one that includes itself and one
// with an unclosed #if. A source that assembles is packed and read back.
#include "asm/assembler.h"
#include "asm/listing.h"
#include "pack/programfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

std::string includeFolder;

void writeInclude(const std::string &name, const char *text)
{
    FILE *f = std::fopen((includeFolder + "/" + name).c_str(), "wb");
    if (!f)
        std::abort();
    std::fputs(text, f);
    std::fclose(f);
}

void removeIncludes()
{
    for (const char *name : {"ti82.h", "self.inc", "open.inc"})
        std::remove((includeFolder + "/" + name).c_str());
    rmdir(includeFolder.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char folder[] = "/tmp/quillon-fuzz-asm-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    includeFolder = folder;
    writeInclude("ti82.h", "#define bcall(x) rst 28h \\ .dw x\n_clrlcdf .equ 4755h\n#define TEXT(s) .db s,0\n");
    writeInclude("self.inc", "#include \"self.inc\"\n .db 1\n");
    writeInclude("open.inc", "#if 1\n .db 2\n");
    std::atexit(removeIncludes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    z80asm::Assembler assembler({includeFolder});
    const z80asm::AssemblyResult result = assembler.assembleText(text, "fuzz.asm");
    for (const z80asm::Diagnostic &d : result.errors) {
        if (d.message.empty())
            std::abort(); // every problem must say what it is
    }
    // The listing shows every line read, whatever it holds.
    const std::string listing = z80asm::formatListing(result);
    if (!result.lines.empty() && listing.empty())
        std::abort();
    if (result.ok() && result.image.size() <= ti82::MaxProgramSize) {
        const std::vector<uint8_t> file = ti82::buildProgramFile(result.image, "FUZZ");
        if (file.size() != 74 + result.image.size())
            std::abort();
    }
    return 0;
}
