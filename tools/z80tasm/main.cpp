// z80tasm: the TASM-dialect Z80 assembler and .82p packer behind exec/crasm.bat.

#include "buildbatch.h"

#include "../asm/assembler.h"
#include "../asm/listing.h"
#include "../pack/atomicfile.h"
#include "../pack/programfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Printed to stdout for -h and to stderr after every bad-call message.
const char Usage[] =
    "usage: z80tasm --batch [-i] [-I DIR]... [--shipped FILE]... [--source FILE] [--] BASE\n"
    "           assemble FILE (else the newest BASE.<source extension>) from the current folder\n"
    "           into the CrASH program BASE.82p (what crasm.bat runs)\n"
    "       z80tasm [-i] [-I DIR]... [-o FILE.82p [--plain] [-n NAME]] [-b FILE.bin] [-l FILE.lst] SOURCE\n"
    "           assemble SOURCE; write a CrASH program file (with --plain a TI-OS program),\n"
    "           the raw image and/or a listing (line, address, bytes, T-states, source)\n"
    "  -i       labels ignore case, as TASM's -i (they are case-sensitive without it)\n"
    "  -I DIR   look for includes in DIR too, after SOURCE's own folder\n"
    "       z80tasm -80 [TASM's flags] SOURCE [OBJECT [LISTING [EXPORTS [SYMBOLS]]]]\n"
    "           TASM's own command line (-80 or -t80 selects it): -b or -g3 a binary object,\n"
    "           else Intel hex; -l a listing, -s a symbol table; names default to SOURCE's\n"
    "           with .obj .lst .exp .sym; flags it does not need are ignored\n"
    "exit status: 0 written, 1 errors in the source, 3 a file cannot be read or written, 4 a bad call\n";

// Prints the message, then the usage, and yields exit status 4.
int badCall(const std::string &message)
{
    std::fprintf(stderr, "z80tasm: %s\n%s", message.c_str(), Usage);
    return BuildBatch::BadCall;
}

std::string baseOf(const std::string &path)
{
    // With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the leaf.
    std::string leaf = path.substr(path.rfind('/') + 1);
    const size_t dot = leaf.rfind('.');
    // Drops the last extension unless the leaf starts with its only dot: "out/game.82p" gives
    // "game", ".hidden" stays ".hidden".
    return dot == std::string::npos || dot == 0 ? leaf : leaf.substr(0, dot);
}

// The parsed command line for both modes; main rejects the options that do not belong to the mode
// chosen.
struct Call {
    bool batch = false;
    bool plain = false;
    z80asm::Assembler::LabelCase labelCase = z80asm::Assembler::LabelCase::Sensitive;
    std::vector<std::string> includeDirs;
    std::vector<std::string> shippedIncludes;
    std::string output, name, binary, listing, sourceFile;
    std::vector<std::string> positional;
};

// Whether `path` stays inside `folder` on disk: the assembler keeps the
// names a source gives below its folder, and here a link in the folder that
// leads out of it is not followed either.
bool staysInside(const std::string &folder, const std::string &path)
{
    struct stat status;
    const bool exists = ::lstat(path.c_str(), &status) == 0;
    const size_t slash = path.rfind('/');
    // lstat makes a link count as existing even when it leads nowhere; an existing path is
    // resolved itself, following its links, while a missing one is judged by the folder it would
    // be made in.
    const std::string nearest = exists ? path : slash == std::string::npos ? "." : path.substr(0, slash);
    char *root = ::realpath(folder.c_str(), nullptr);
    char *real = ::realpath(nearest.c_str(), nullptr);
    // A missing folder is for the writer to report; a link that leads
    // nowhere would make its file wherever it points.
    bool inside = !real && !exists;
    if (root && real) {
        const std::string r = root, p = real;
        // The prefix must end at a path boundary: folder /a/b holds /a/b/x but not /a/bc/x, since
        // the next character is 'c'; a root of "/" holds every path.
        inside = p.compare(0, r.size(), r) == 0 && (p.size() == r.size() || p[r.size()] == '/' || r == "/");
    }
    std::free(root);
    std::free(real);
    return inside;
}

// What `.export`, `.sym` and `.avsym` asked for, beside the object.
bool writeRequestedFiles(const z80asm::AssemblyResult &result, const std::string &exportFile, std::string &why)
{
    // The export file is written only when the source used .export and a file name is known.
    if (!result.exports.empty() && !exportFile.empty()
        && !ti82::writeFileAtomically(exportFile, z80asm::formatExports(result), why))
        return false;
    for (const z80asm::SymbolFileRequest &request : result.symbolFiles) {
        // Each symbol file is checked and then written in turn; the first failure stops, and files
        // written before it stay.
        if (!staysInside(request.folder, request.path)) {
            why = request.file + ": leads out of the source's folder through a link; not written";
            return false;
        }
        if (!ti82::writeFileAtomically(request.path, z80asm::formatSymbolTable(result, request.avocet), why))
            return false;
    }
    return true;
}

// The files a call names, checked before the source is assembled.
bool canWriteAll(const char *tool, const std::vector<std::string> &paths)
{
    std::string why;
    if (ti82::canWriteFiles(paths, why))
        return true;
    std::fprintf(stderr, "%s: %s\n", tool, why.c_str());
    return false;
}

std::string withoutExtension(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // Only the leaf's last extension goes: "a.b.asm" gives "a.b", while "dir.v2/prog" (dot before
    // the slash) and "dir/.rc" or ".rc" (dot first in the leaf, slash + 1 being 0 without a slash)
    // stay as they are.
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1
               ? path
               : path.substr(0, dot);
}

// Writes records of up to 16 bytes, type 00, at origin plus offset cut to 16 bits; the checksum is
// the two's complement of the byte sum: bytes 01 02 03 at 8000h sum 3 + 80h + 00h + 6 = 89h,
// giving ":0380000001020377". An end record closes the text, and every line ends in CRLF.
std::string intelHex(const std::vector<uint8_t> &image, int32_t origin)
{
    std::string out;
    char record[8];
    for (size_t at = 0; at < image.size(); at += 16) {
        const size_t n = std::min<size_t>(16, image.size() - at);
        const unsigned address = unsigned(origin + int32_t(at)) & 0xFFFFu;
        unsigned sum = unsigned(n) + (address >> 8) + (address & 0xFF);
        std::snprintf(record, sizeof record, ":%02X%04X", unsigned(n), address);
        out += record;
        out += "00";
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(record, sizeof record, "%02X", image[at + i]);
            out += record;
            sum += image[at + i];
        }
        std::snprintf(record, sizeof record, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out += record;
    }
    return out + ":00000001FF\r\n";
}

// `tasm -80 -i -b prog.z80 prog.bin` as build scripts of calculator projects
// call TASM: the same flags, file names and messages, so that z80tasm can
// stand in for it.
int runLikeTasm(int argc, char **argv)
{
    bool binary = false, listing = false, symbols = false;
    auto labelCase = z80asm::Assembler::LabelCase::Sensitive;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        // OR-ing 0x20 lowercases a letter, so -B and -b are alike; digits such as the '8' of -80
        // are unchanged.
        const char flag = char(arg[1] | 0x20);
        if (flag == 'i')
            labelCase = z80asm::Assembler::LabelCase::IgnoreCase;
        else if (flag == 'b' || (flag == 'g' && arg.size() > 2 && arg[2] == '3'))
            binary = true;
        else if (flag == 'l')
            listing = true;
        else if (flag == 's')
            symbols = true;
        // Every other flag (-80 -c -e -f00 -q -r16 -x ...) is for what TASM
        // does and this assembler does anyway, or does not need.
    }
    // More than five names cannot map onto SOURCE, OBJECT, LISTING, EXPORTS and SYMBOLS.
    if (files.empty() || files.size() > 5) {
        std::fprintf(stderr, "tasm: give SOURCE [OBJECT [LISTING [EXPORTS [SYMBOLS]]]]\n");
        return BuildBatch::BadCall;
    }
    const std::string &source = files[0];
    const std::string base = withoutExtension(source);
    // A name not given comes from the source without its extension: "prog.z80" alone gives object
    // "prog.obj" and listing "prog.lst".
    auto nameOf = [&](size_t k, const char *extension) { return k < files.size() ? files[k] : base + extension; };
    const std::string object = nameOf(1, ".obj"), listFile = nameOf(2, ".lst"), exportFile = nameOf(3, ".exp"),
                      symbolFile = nameOf(4, ".sym");

    // Only the outputs asked for are named; the listing and symbol file pass as empty strings
    // otherwise.
    if (!canWriteAll("tasm", {object, listing ? listFile : std::string(), symbols ? symbolFile : std::string()}))
        return BuildBatch::FileError;
    z80asm::Assembler assembler({}, labelCase);
    const z80asm::AssemblyResult result = assembler.assembleFile(source, source);
    for (const std::string &line : result.echoes)
        std::printf("%s\n", line.c_str());
    for (const z80asm::Diagnostic &d : result.diagnostics)
        std::printf("%s\n", BuildBatch::diagnosticLine(d).c_str());
    // Printed whether or not the source had errors, in TASM's own words.
    std::printf("tasm: pass 1 complete.\ntasm: pass 2 complete.\ntasm: Number of errors = %zu\n", result.errors.size());
    std::fflush(stdout);
    std::string why;
    auto write = [&why](const std::string &path, const std::string &text) {
        return ti82::writeFileAtomically(path, text, why);
    };
    // A listing is written even for a source with errors, and skipped only when a file error left
    // no lines to list.
    if (listing && !(result.fileError && result.lines.empty()) && !write(listFile, z80asm::formatListing(result))) {
        std::fprintf(stderr, "tasm: %s\n", why.c_str());
        return BuildBatch::FileError;
    }
    // No object is written unless the result is ok; a file error gives 3 rather than 1.
    if (!result.ok())
        return result.fileError ? BuildBatch::FileError : BuildBatch::SourceErrors;
    // -b writes the raw image; otherwise Intel hex based at the result's origin.
    const bool written = binary ? ti82::writeFileAtomically(object, result.image.data(), result.image.size(), why)
                                : write(object, intelHex(result.image, result.origin));
    // The symbol table, then the requested files; any failure leaves its reason in `why` and gives
    // exit status 3.
    if (!written || (symbols && !write(symbolFile, z80asm::formatSymbolTable(result, false)))
        || !writeRequestedFiles(result, exportFile, why)) {
        std::fprintf(stderr, "tasm: %s\n", why.c_str());
        return BuildBatch::FileError;
    }
    return BuildBatch::Written;
}

// Whether the command line is TASM's own: a Z80 call of TASM always names its
// table, -80 or -t80.
bool isTasmCommandLine(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Lowercased so "-T80" matches too; a matching argument anywhere on the line selects
        // TASM's mode.
        for (char &c : arg)
            c = char(c | 0x20);
        if (arg == "-80" || arg == "-t80")
            return true;
    }
    return false;
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // "src/a.asm" gives "src", "/a.asm" gives "/", and a bare "a.asm" gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int assembleOne(const Call &call)
{
    // main has already made sure there is exactly one positional argument.
    const std::string &source = call.positional[0];
    if (!canWriteAll("z80tasm", {call.output, call.binary, call.listing}))
        return BuildBatch::FileError;
    // As TASM and C compilers do: the source's own folder first, then those named.
    std::vector<std::string> includeDirs{folderOf(source)};
    includeDirs.insert(includeDirs.end(), call.includeDirs.begin(), call.includeDirs.end());
    z80asm::Assembler assembler(includeDirs, call.labelCase);
    const z80asm::AssemblyResult result = assembler.assembleFile(source, source);
    for (const std::string &line : result.echoes)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    for (const z80asm::Diagnostic &d : result.diagnostics)
        std::fprintf(stderr, "%s\n", BuildBatch::diagnosticLine(d).c_str());
    std::string why;
    // A listing helps most when the source has errors: it is written whenever the source was read.
    if (!call.listing.empty() && !(result.fileError && result.lines.empty())) {
        if (!ti82::writeFileAtomically(call.listing, z80asm::formatListing(result), why)) {
            std::fprintf(stderr, "z80tasm: %s\n", why.c_str());
            return BuildBatch::FileError;
        }
    }
    if (!result.ok()) {
        std::fprintf(stderr, "Number of errors = %zu\n", result.errors.size());
        return result.fileError ? BuildBatch::FileError : BuildBatch::SourceErrors;
    }
    // The export file goes beside the source: "src/prog.asm" gives "src/prog.exp".
    if (!writeRequestedFiles(result, withoutExtension(source) + ".exp", why)) {
        std::fprintf(stderr, "z80tasm: %s\n", why.c_str());
        return BuildBatch::FileError;
    }
    if (!call.binary.empty()
        && !ti82::writeFileAtomically(call.binary, result.image.data(), result.image.size(), why)) {
        std::fprintf(stderr, "z80tasm: %s\n", why.c_str());
        return BuildBatch::FileError;
    }
    // Without -o the call ends after the listing, the requested files and the raw image.
    if (call.output.empty())
        return BuildBatch::Written;

    // The program name comes from -n or from the output's file name: "-o out/game.82p" gives
    // "game".
    const std::string base = call.name.empty() ? baseOf(call.output) : call.name;
    std::string name;
    // --plain takes a TI-OS name, otherwise a CrASH name; a base that cannot become one is a bad
    // call, though the listing and raw image are already written.
    const bool named = call.plain ? ti82::programNameFromBase(base, name, why)
                                  : ti82::crash::programName(base, name, why);
    if (!named)
        return badCall(why);
    std::vector<uint8_t> file;
    if (call.plain) {
        if (result.image.size() > ti82::MaxProgramSize) {
            std::fprintf(stderr, "%s line 0000: the program is %zu bytes; a TI-82 program holds at most %zu\n",
                         source.c_str(), result.image.size(), ti82::MaxProgramSize);
            return BuildBatch::SourceErrors;
        }
        file = ti82::buildProgramFile(result.image, name);
    } else {
        if (!ti82::crash::fitsInMemory(result.image.size(), name)) {
            std::fprintf(stderr,
                         "z80tasm: %s\nz80tasm: %s assembles to %zu bytes; a CrASH program named %s holds at "
                         "most %zu. No program file was written.\n",
                         ti82::crash::TooLarge, source.c_str(), result.image.size(), name.c_str() + 1,
                         ti82::crash::largestImage(name));
            return BuildBatch::SourceErrors;
        }
        file = ti82::crash::buildProgramFile(result.image, name);
    }
    if (!ti82::writeFileAtomically(call.output, file.data(), file.size(), why)) {
        std::fprintf(stderr, "z80tasm: %s\n", why.c_str());
        return BuildBatch::FileError;
    }
    return BuildBatch::Written;
}

} // namespace

int main(int argc, char **argv)
{
    // Checked before any other option, so -80 or -t80 anywhere hands the whole line to TASM's
    // mode.
    if (isTasmCommandLine(argc, argv))
        return runLikeTasm(argc, argv);
    Call call;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves past it; false when the option
        // is last.
        auto value = [&](std::string &into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        std::string dir;
        // After "--" every argument is positional, even one starting with '-'.
        if (arg == "--") {
            for (++i; i < argc; ++i)
                call.positional.push_back(argv[i]);
        } else if (arg == "--batch") {
            call.batch = true;
        } else if (arg == "--plain") {
            call.plain = true;
        } else if (arg == "-i") {
            call.labelCase = z80asm::Assembler::LabelCase::IgnoreCase;
        } else if (arg == "-I") {
            if (!value(dir))
                return badCall("-I needs a folder");
            call.includeDirs.push_back(dir);
        } else if (arg == "--shipped") {
            std::string file;
            if (!value(file))
                return badCall("--shipped needs a file name");
            call.shippedIncludes.push_back(file);
        } else if (arg == "--source") {
            if (!value(call.sourceFile))
                return badCall("--source needs a file name");
        } else if (arg == "-o") {
            if (!value(call.output))
                return badCall("-o needs a file name");
        } else if (arg == "-n") {
            if (!value(call.name))
                return badCall("-n needs a program name");
        } else if (arg == "-b") {
            if (!value(call.binary))
                return badCall("-b needs a file name");
        } else if (arg == "-l") {
            if (!value(call.listing))
                return badCall("-l needs a file name");
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return badCall("unknown option " + arg);
        } else {
            call.positional.push_back(arg);
        }
    }
    // Counted after all options, so BASE or SOURCE may stand anywhere on the line.
    if (call.positional.size() != 1)
        return badCall(call.batch ? "give exactly one BASE" : "give exactly one SOURCE");

    if (call.batch) {
        // A batch build writes only BASE.82p, so options for the single-source outputs are
        // refused.
        if (!call.output.empty() || !call.binary.empty() || !call.listing.empty() || !call.name.empty() || call.plain)
            return badCall("--batch writes BASE.82p as a CrASH program; -o, -b, -l, -n and --plain do not apply");
        BuildBatch::Options options;
        options.base = call.positional[0];
        options.sourceFile = call.sourceFile;
        options.labelCase = call.labelCase;
        // With no -I the build folder itself is searched for includes.
        options.includeDirs = call.includeDirs.empty() ? std::vector<std::string>{"."} : call.includeDirs;
        options.shippedIncludes = call.shippedIncludes;
        return BuildBatch(stdout, stderr).run(options);
    }
    // Likewise the batch-only options are refused for a single-source call.
    if (!call.sourceFile.empty() || !call.shippedIncludes.empty())
        return badCall("--source and --shipped belong to --batch");
    return assembleOne(call);
}
