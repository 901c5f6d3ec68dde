#pragma once

#include <cstdio>
#include <string>
#include <vector>

// What `crasm.bat BASE` does: remove an old BASE.82p, find the source
// BASE.<ext> in the build folder, assemble, and pack the program into BASE.82p.
// Progress goes to `out`; problems, in TASM's own form, go to `err`.
class BuildBatch {
public:
    enum ExitStatus { Written = 0, SourceErrors = 1, FileError = 3, BadCall = 4 };

    struct Options {
        std::string folder = ".";               // where the source is and BASE.82p goes
        std::string base;
        std::vector<std::string> includeDirs;   // searched in order
    };

    BuildBatch(FILE *out, FILE *err);

    int run(const Options &options);

    // The source for `base` in `folder`: BASE.<ext> with any extension (in any
    // case) but the build's own outputs; the newest when there are several.
    // Returns the file name, or an empty string when there is none.
    static std::string findSource(const std::string &folder, const std::string &base, std::string &error);

private:
    void progress(const std::string &text);
    void problem(const std::string &text);

    FILE *m_out;
    FILE *m_err;
};
