// z80tasm: the TASM-dialect Z80 assembler and .82p packer behind exec/crasm.bat.

#include "buildbatch.h"

#include "../asm/assembler.h"
#include "../pack/atomicfile.h"
#include "../pack/programfile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char Usage[] =
    "usage: z80tasm --batch [-I DIR]... [--] BASE\n"
    "           assemble BASE.<ext> from the current folder into BASE.82p (what crasm.bat runs)\n"
    "       z80tasm [-I DIR]... [-o FILE.82p] [-n NAME] [-b FILE.bin] SOURCE\n"
    "           assemble SOURCE; write a TI-82 program file and/or the raw image\n"
    "exit status: 0 written, 1 errors in the source, 3 a file cannot be read or written, 4 a bad call\n";

int badCall(const char *message)
{
    std::fprintf(stderr, "z80tasm: %s\n%s", message, Usage);
    return BuildBatch::BadCall;
}

std::string baseOf(const std::string &path)
{
    std::string leaf = path.substr(path.rfind('/') + 1);
    const size_t dot = leaf.rfind('.');
    return dot == std::string::npos || dot == 0 ? leaf : leaf.substr(0, dot);
}

int assembleOne(const std::string &source, const std::vector<std::string> &includeDirs, const std::string &output,
                std::string name, const std::string &binary)
{
    z80asm::Assembler assembler(includeDirs);
    const z80asm::AssemblyResult result = assembler.assembleFile(source, source);
    for (const std::string &line : result.echoes)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    for (const z80asm::Diagnostic &d : result.errors)
        std::fprintf(stderr, "%s line %04d: %s\n", d.file.c_str(), d.line, d.message.c_str());
    if (!result.ok()) {
        std::fprintf(stderr, "Number of errors = %zu\n", result.errors.size());
        return result.fileError ? BuildBatch::FileError : BuildBatch::SourceErrors;
    }
    std::string why;
    if (!binary.empty() && !ti82::writeFileAtomically(binary, result.image.data(), result.image.size(), why)) {
        std::fprintf(stderr, "z80tasm: %s\n", why.c_str());
        return BuildBatch::FileError;
    }
    if (!output.empty()) {
        if (result.image.size() > ti82::MaxProgramSize) {
            std::fprintf(stderr, "%s line 0000: the program is %zu bytes; a TI-82 program holds at most %zu\n",
                         source.c_str(), result.image.size(), ti82::MaxProgramSize);
            return BuildBatch::SourceErrors;
        }
        if (name.empty() && !ti82::programNameFromBase(baseOf(output), name, why)) {
            std::fprintf(stderr, "z80tasm: %s\n", why.c_str());
            return BuildBatch::BadCall;
        }
        const std::vector<uint8_t> file = ti82::buildProgramFile(result.image, name);
        if (!ti82::writeFileAtomically(output, file.data(), file.size(), why)) {
            std::fprintf(stderr, "z80tasm: %s\n", why.c_str());
            return BuildBatch::FileError;
        }
    }
    return BuildBatch::Written;
}

} // namespace

int main(int argc, char **argv)
{
    bool batch = false;
    std::vector<std::string> includeDirs;
    std::string output, name, binary;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string &into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        std::string dir;
        if (arg == "--") {
            for (++i; i < argc; ++i)
                positional.push_back(argv[i]);
        } else if (arg == "--batch") {
            batch = true;
        } else if (arg == "-I") {
            if (!value(dir))
                return badCall("-I needs a folder");
            includeDirs.push_back(dir);
        } else if (arg == "-o") {
            if (!value(output))
                return badCall("-o needs a file name");
        } else if (arg == "-n") {
            if (!value(name))
                return badCall("-n needs a program name");
        } else if (arg == "-b") {
            if (!value(binary))
                return badCall("-b needs a file name");
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return badCall(("unknown option " + arg).c_str());
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 1)
        return badCall(batch ? "give exactly one BASE" : "give exactly one SOURCE");

    if (batch) {
        BuildBatch::Options options;
        options.base = positional[0];
        options.includeDirs = includeDirs.empty() ? std::vector<std::string>{"."} : includeDirs;
        return BuildBatch(stdout, stderr).run(options);
    }
    if (!name.empty()) {
        std::string cleaned, why;
        if (!ti82::programNameFromBase(name, cleaned, why))
            return badCall(why.c_str());
        name = cleaned;
    }
    return assembleOne(positional[0], includeDirs, output, name, binary);
}
