#pragma once

#include "../asm/assembler.h"

#include <cstdio>
#include <string>
#include <vector>

// What `crasm.bat BASE` does: remove an old BASE.82p, take the source the
// editor copied into the build folder (or, for a batch started by hand, the
// newest BASE.<source extension> there), assemble it as CrASH's batch runs
// TASM, and pack the program into BASE.82p as a CrASH program.
// Progress goes to `out`; problems and warnings, in TASM's own form, go to `err`.
class BuildBatch {
public:
    enum ExitStatus { Written = 0, SourceErrors = 1, FileError = 3, BadCall = 4 };

    struct Options {
        std::string folder = "."; // where the source is and BASE.82p goes
        std::string base;
        std::string sourceFile;                   // the file the editor copied, a plain name; empty: find one
        std::vector<std::string> includeDirs;     // searched in order
        std::vector<std::string> shippedIncludes; // then these files, by name (see Assembler)
        z80asm::Assembler::LabelCase labelCase = z80asm::Assembler::LabelCase::Sensitive;
    };

    BuildBatch(FILE *out, FILE *err);

    int run(const Options &options);

    // The source for `base` in `folder`: BASE.<ext> with a source extension
    // (.asm, .z80, .inc, .h and the like, in any case); the newest when there
    // are several. Returns the file name, or an empty string when there is none.
    static std::string findSource(const std::string &folder, const std::string &base, std::string &error);

    // Whether `extension` (without its dot, any case) names a Z80 source.
    static bool isSourceExtension(const std::string &extension);

    // One problem in TASM's form: `FILE line NNNN: MESSAGE`, with "warning: "
    // before the message of a warning.
    static std::string diagnosticLine(const z80asm::Diagnostic &d);

private:
    void progress(const std::string &text);
    void problem(const std::string &text);

    FILE *m_out;
    FILE *m_err;
};
