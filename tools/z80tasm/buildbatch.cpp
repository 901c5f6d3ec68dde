/*
 * Carries out one crasm build: run checks BASE as a plain file name and as a CrASH program name,
 * deletes any old BASE.82p, takes the named source (checked to be BASE.<ext> in the folder) or the
 * newest match findSource finds, assembles it and packs the image into BASE.82p, written
 * atomically. Progress lines go to m_out and problems to m_err, through progress and problem,
 * which flush so the two streams stay in order on one terminal. Each way out returns an
 * ExitStatus: BadCall for a wrong call or no source, FileError for a file that cannot be read or
 * written, SourceErrors for assembly errors or an image too large.
 */
#include "buildbatch.h"

#include "../asm/assembler.h"
#include "../pack/atomicfile.h"
#include "../pack/programfile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lowercases ASCII letters only and leaves every other byte as it is, so extension and file name
// comparisons ignore case.
std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// An empty or "." folder gives the bare name; otherwise one slash joins them, so "build" and
// "build/" with "a.asm" both give "build/a.asm".
std::string joinPath(const std::string &folder, const std::string &name)
{
    if (folder.empty() || folder == ".")
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

bool BuildBatch::isSourceExtension(const std::string &extension)
{
    // What Z80 sources of calculator programs were named; anything else in the
    // build folder (a program file, a listing, a log) is never a source.
    static const char *const sources[] = {"asm", "z80", "a80", "s", "src", "inc", "h", "mac"};
    // Compared in lowercase, so "ASM", "Asm" and "asm" all match.
    const std::string e = lower(extension);
    for (const char *source : sources)
        if (e == source)
            return true;
    return false;
}

BuildBatch::BuildBatch(FILE *out, FILE *err)
    : m_out(out)
    , m_err(err)
{
}

void BuildBatch::progress(const std::string &text)
{
    std::fprintf(m_out, "%s\n", text.c_str());
    std::fflush(m_out);
}

void BuildBatch::problem(const std::string &text)
{
    // Flushing `out` first keeps the progress already printed ahead of the problem when both
    // streams reach one terminal.
    std::fflush(m_out);
    std::fprintf(m_err, "%s\n", text.c_str());
    std::fflush(m_err);
}

std::string BuildBatch::findSource(const std::string &folder, const std::string &base, std::string &error)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) {
        error = "cannot read the folder " + folder + ": " + std::strerror(errno);
        return {};
    }
    std::string best;
    struct timespec bestTime = {0, 0};
    while (dirent *e = ::readdir(dir)) {
        const std::string name = e->d_name;
        const size_t dot = name.rfind('.');
        // The name must be exactly base, a dot and a non-empty extension: for base "prog",
        // "prog.asm" passes, while "program.asm" (dot at 7, not 4), "prog.old.asm" (last dot at 8)
        // and "prog." (empty extension) are skipped; the base part is compared case-sensitively.
        if (dot == std::string::npos || dot + 1 >= name.size() || name.compare(0, dot, base) != 0 || dot != base.size())
            continue;
        if (!isSourceExtension(name.substr(dot + 1)))
            continue;
        struct stat st;
        // stat follows links, and only regular files count, so folders and broken links with a
        // source's name are passed over.
        if (::stat(joinPath(folder, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Newer by modification time, seconds and then nanoseconds; on an exact tie the greater
        // name wins, so prog.z80 beats prog.asm and the choice does not depend on readdir's order.
        const bool newer = best.empty() || st.st_mtim.tv_sec > bestTime.tv_sec
                           || (st.st_mtim.tv_sec == bestTime.tv_sec && st.st_mtim.tv_nsec > bestTime.tv_nsec)
                           || (st.st_mtim.tv_sec == bestTime.tv_sec && st.st_mtim.tv_nsec == bestTime.tv_nsec
                               && name > best);
        if (newer) {
            best = name;
            bestTime = st.st_mtim;
        }
    }
    ::closedir(dir);
    // Empty with `error` left untouched means no match; the caller tells that apart from an
    // unreadable folder by `error`.
    return best;
}

int BuildBatch::run(const Options &options)
{
    const std::string &base = options.base;
    // A '/' would put the source or BASE.82p outside the build folder.
    if (base.empty() || base.find('/') != std::string::npos) {
        problem("crasm: BASE must be a file name without '/' and without extension, not \"" + base + "\"");
        return BadCall;
    }
    std::string name;
    std::string why;
    // On success `name` is the CrASH program name used for the file and its size limit; on failure
    // `why` holds the reason shown.
    if (!ti82::crash::programName(base, name, why)) {
        problem("crasm: " + why);
        return BadCall;
    }
    const std::string target = base + ".82p";
    const std::string &named = options.sourceFile;
    // The named file comes from the environment. The program file itself is
    // never a source: removing the old one would remove it.
    if (!named.empty() && lower(named) == lower(target)) {
        problem("crasm: the source file must not be the program file " + target);
        return BadCall;
    }
    const std::string targetPath = joinPath(options.folder, target);
    // Whatever happens next, an old program file must not pass for this build's.
    if (::unlink(targetPath.c_str()) != 0 && errno != ENOENT) {
        problem("crasm: cannot remove the old " + target + ": " + std::strerror(errno));
        return FileError;
    }
    if (!named.empty()) {
        const size_t dot = named.rfind('.');
        // Accepts base itself or base with any extension: for "prog", "prog.asm" (dot at 4) passes
        // and "prog2.asm" (dot at 5) does not.
        const bool forBase = named == base || (dot == base.size() && named.compare(0, dot, base) == 0);
        if (named.find('/') != std::string::npos || !forBase) {
            problem("crasm: the source file must be " + base + ".<ext> in the build folder, not \"" + named + "\"");
            return BadCall;
        }
    }

    std::string source = named;
    if (source.empty()) {
        source = findSource(options.folder, base, why);
        if (source.empty()) {
            // `why` is set only when the folder could not be read; otherwise there simply was no
            // matching source.
            if (!why.empty()) {
                problem("crasm: " + why);
                return FileError;
            }
            problem("crasm: no source " + base + ".* in " + options.folder);
            return BadCall;
        }
    } else {
        struct stat st;
        if (::stat(joinPath(options.folder, source).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            problem("crasm: no source " + source + " in " + options.folder);
            return BadCall;
        }
    }

    progress("crasm: assembling " + source);
    z80asm::Assembler assembler(options.includeDirs, options.labelCase);
    assembler.setShippedIncludes(options.shippedIncludes);
    // Given both the path to read and the plain name the source goes by.
    const z80asm::AssemblyResult result = assembler.assembleFile(joinPath(options.folder, source), source);
    for (const std::string &line : result.echoes)
        progress(line);
    for (const z80asm::Diagnostic &d : result.diagnostics)
        problem(diagnosticLine(d));
    // With errors nothing is written, and the old program file is already gone.
    if (!result.errors.empty()) {
        problem("Number of errors = " + std::to_string(result.errors.size()));
        return result.fileError ? FileError : SourceErrors;
    }

    // The build folder holds the tools and copies of other projects' sources:
    // what a source asks to write beside itself has no place there.
    for (const z80asm::SymbolFileRequest &request : result.symbolFiles)
        problem("crasm: warning: " + std::string(request.avocet ? ".avsym " : ".sym ") + request.file
                + " is ignored: a crasm.bat build writes only " + target);
    if (!result.exports.empty())
        problem("crasm: warning: .export is ignored: a crasm.bat build writes only " + target);

    // The name shown in messages leaves out the program name's first character.
    const std::string shownName = name.substr(1);
    // Checked before the file is built, so an image too large for its name writes nothing.
    if (!ti82::crash::fitsInMemory(result.image.size(), name)) {
        problem(std::string("crasm: ") + ti82::crash::TooLarge);
        problem("crasm: " + source + " assembles to " + std::to_string(result.image.size())
                + " bytes; a CrASH program named " + shownName + " holds at most "
                + std::to_string(ti82::crash::largestImage(name)) + ". No program file was written.");
        return SourceErrors;
    }

    const std::vector<uint8_t> file = ti82::crash::buildProgramFile(result.image, name);
    if (!ti82::writeFileAtomically(targetPath, file.data(), file.size(), why)) {
        problem("crasm: " + why);
        return FileError;
    }
    progress("crasm: wrote " + target + ": CrASH program " + shownName + ", " + std::to_string(result.image.size())
             + " bytes");
    return Written;
}

std::string BuildBatch::diagnosticLine(const z80asm::Diagnostic &d)
{
    char number[16];
    std::snprintf(number, sizeof number, "%04d", d.line);
    return d.file + " line " + number + ": " + (d.warning ? "warning: " : "") + d.message;
}
