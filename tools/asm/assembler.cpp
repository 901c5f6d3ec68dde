/*
 * Assembles Z80 source in two passes into a 64 KB memory image, with a listing record per line, a
 * symbol table and ordered diagnostics. `run` clears the per-run state, then feeds the whole text
 * through `processText`, `processLine` (preprocessor words, macro expansion, statement splitting)
 * and `processStatement` (label, directive, added instruction or built-in instruction) once per
 * pass. Pass 1 only settles label values. Pass 2 uses them to write bytes through `place`, fill
 * line records and report errors, since `error` and `warning` act only in pass 2. Each message
 * carries an ordinal counted per line and per statement, and the final list is sorted by it. Files
 * read are cached in `m_files` for one run, and the optional `m_openText` callback lets an
 * editor's unsaved text stand in for the disk.
 */
#include "assembler.h"

#include "expression.h"
#include "instructionencoder.h"
#include "sourcescan.h"
#include "wordtable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace z80asm {

using namespace scan;

namespace {

// Nesting limit for #if, #ifdef and #ifndef together; an opener past it is reported and pushes no
// entry.
constexpr int MaxConditionalDepth = 32;
// Limit on includes open at once; together with MaxInclusions it is reported only once per pass,
// by `m_includeLimitReported`.
constexpr int MaxIncludeDepth = 16;
// Inclusions in one pass, all files together: a file that includes itself
// twice would otherwise be read 2^16 times before the depth stops it.
constexpr int MaxInclusions = 1000;
// Size of the memory image and the ceiling of the location counter: `advance` clamps to it and
// `place` writes nothing at or past it.
constexpr int32_t AddressSpace = 0x10000;
// The largest source or include read: a program for a 64 KB machine, however
// commented, is far smaller; a larger file is a mistake, not a source.
constexpr uint64_t MaxSourceBytes = 16u << 20;

using wordtable::DirectiveName;
using wordtable::PreprocessorWord;

// Folder part of a path, used to search includes and to place symbol files: "a.asm" gives ".",
// "/a.asm" gives "/", "src/a.asm" gives "src".
std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// `stat` follows symbolic links, so a link to a regular file counts; a missing path or anything
// else is false.
bool isRegularFile(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What stands at `path` when it is there but no file: reading a FIFO or a
// device would wait for ever or never end. Empty for a file or nothing.
std::string notAFile(const struct stat &st)
{
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    if (S_ISFIFO(st.st_mode))
        return "is a FIFO (named pipe), not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "is a device, not a file";
    if (S_ISSOCK(st.st_mode))
        return "is a socket, not a file";
    return "is not a file";
}

// Rounds up to whole megabytes: 1 byte gives "1 MB", 16 << 20 gives "16 MB", one byte more gives
// "17 MB".
std::string megabytes(uint64_t bytes)
{
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

// The items of a `.db` or `.dw`: a bare one is one empty item, as `.db 1,,2` has one.
std::vector<std::string_view> dataItems(std::string_view operands)
{
    // A `.db` with no operands thus yields one empty item, which `dataItem` warns about and takes
    // as 0, so one byte is still placed.
    if (trim(operands).empty())
        return {std::string_view()};
    return splitOperands(operands);
}

} // namespace

// When no include folders are given, `run` searches the main source's folder instead.
Assembler::Assembler(std::vector<std::string> includeDirs, LabelCase labelCase)
    : m_includeDirs(std::move(includeDirs))
    , m_labelCase(labelCase)
{
}

AssemblyResult Assembler::assembleFile(const std::string &path, const std::string &displayName)
{
    m_files.clear();
    const std::string *text = nullptr;
    std::string why;
    if (!readFile(path, text, why)) {
        AssemblyResult result;
        result.fileError = true;
        result.errors.push_back({displayName, 0, "cannot read the source: " + why});
        result.diagnostics = result.errors;
        return result;
    }
    m_path = path;
    return run(*text, displayName, folderOf(path));
}

// Without a path, includes are searched in "." unless include folders were given, and definitions
// carry an empty path.
AssemblyResult Assembler::assembleText(std::string_view text, const std::string &displayName)
{
    m_files.clear();
    m_path.clear();
    return run(std::string(text), displayName, ".");
}

// Per-run state is cleared here and per-pass state in `resetPass`. The symbol table survives from
// pass 1 into pass 2, which is how a forward reference gets its value in pass 2.
AssemblyResult Assembler::run(const std::string &text, const std::string &displayName, const std::string &mainFolder)
{
    m_searchDirs = m_includeDirs;
    if (m_searchDirs.empty())
        m_searchDirs.push_back(mainFolder);
    m_mainFolder = mainFolder;
    m_symbols.clear();
    m_definitions.clear();
    m_lines.clear();
    m_foldedKeys.clear();
    m_errors.clear();
    m_echoes.clear();
    m_fileError = false;
    m_phaseErrorReported = false;
    m_overflowReported = false;

    // Both passes read the same text from the start, so each statement has the same ordinal in
    // both, which `defineLabel` relies on.
    for (int pass = 1; pass <= 2; ++pass) {
        resetPass(pass);
        processText(text, displayName);
        // Gives the last line's record its final address, as `recordLine` does for each earlier
        // line.
        finishLine();
        if (pass == 2) {
            // Unclosed conditionals are reported only once, after pass 2, with ordinals beyond
            // every line's so they come last.
            for (const Conditional &c : m_conditionals)
                m_errors.push_back({++m_ordinal, {c.file, c.line, "#if without #endif"}});
        }
    }

    AssemblyResult result;
    // Stable, so messages of one statement keep the order they were raised in. An `errorNow`
    // message from pass 1 sorts in among pass 2's by the statement that raised it, since ordinals
    // restart at 0 in each pass.
    std::stable_sort(m_errors.begin(), m_errors.end(),
                     [](const PendingError &a, const PendingError &b) { return a.ordinal < b.ordinal; });
    // `errors` holds only the non-warnings, while `diagnostics` holds every message in the same
    // order.
    for (PendingError &e : m_errors) {
        if (!e.diagnostic.warning)
            result.errors.push_back(e.diagnostic);
        result.diagnostics.push_back(std::move(e.diagnostic));
    }
    result.echoes = std::move(m_echoes);
    // Definition records are made once per run, when a name first appears, so their values are
    // filled here from the final symbol values.
    for (const auto &entry : m_symbols) {
        if (entry.second.definition < m_definitions.size())
            m_definitions[entry.second.definition].value = entry.second.value;
    }
    result.symbols = std::move(m_definitions);
    result.lines = std::move(m_lines);
    for (const std::string &name : m_exports) {
        const Symbol *symbol = findSymbol(name);
        // A name checked in pass 2 is normally found; one that is not is exported as 0.
        result.exports.push_back({name, symbol ? symbol->value : 0});
    }
    result.symbolFiles = std::move(m_symbolFiles);
    // Leaves no current line record, so `place` and `finishLine` touch none until the next run
    // records lines.
    m_currentLine = SIZE_MAX;
    result.fileError = m_fileError;
    // The image runs from the lowest to the highest byte written, and gaps inside it are the zeros
    // `resetPass` set. With nothing written, `m_highest` stays -1, so the image is empty and the
    // origin is left as it was.
    if (m_highest >= m_lowest) {
        result.origin = m_lowest;
        result.image.assign(m_memory.begin() + m_lowest, m_memory.begin() + m_highest + 1);
    }
    return result;
}

// Macros, conditionals, added instructions, module, byte order and local label character restart
// in each pass, so both passes see the source under the same settings from its first line.
void Assembler::resetPass(int pass)
{
    m_pass = pass;
    m_ordinal = 0;
    m_lc = 0;
    m_module.clear();
    m_msFirst = false;
    m_localLabelChar = '_';
    m_addedInstructions.clear();
    m_exports.clear();
    m_symbolFiles.clear();
    m_macros.clear();
    m_conditionals.clear();
    m_includeDepth = 0;
    m_inclusions = 0;
    m_includeLimitReported = false;
    m_currentLine = SIZE_MAX;
    // Only pass 2 writes bytes, so the image and its written-map are reset only for it: `m_lowest`
    // starts above and `m_highest` below every address.
    if (pass == 2) {
        m_memory.assign(AddressSpace, 0);
        m_written.assign(AddressSpace, false);
        m_lowest = AddressSpace;
        m_highest = -1;
    }
}

// Saves and restores the file and line, so after an include the including file's position is
// current again. `m_file` points at `displayName`, which must outlive this call.
void Assembler::processText(const std::string &text, const std::string &displayName)
{
    const std::string *savedFile = m_file;
    const int savedLine = m_line;
    m_file = &displayName;
    m_line = 0;

    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        size_t end = i;
        // Stops at LF, CR or Ctrl-Z, so each line excludes its terminator.
        while (end < size && text[end] != '\n' && text[end] != '\r' && text[end] != '\x1A')
            ++end;
        ++m_line;
        const std::string_view line(text.data() + i, end - i);
        // Taken before the line is handled, because #if, #else and #endif change `active()`.
        const bool activeBefore = active();
        if (m_pass == 2)
            recordLine(line);
        // The index is kept because an #include line appends the included file's records and moves
        // `m_currentLine`.
        const size_t record = m_currentLine;
        processLine(line);
        // A line that opens or closes a skipped branch still counts as read.
        if (m_pass == 2 && !activeBefore && !active() && record < m_lines.size())
            m_lines[record].active = false;
        if (end >= size || text[end] == '\x1A')
            break; // DOS editors end a text file with Ctrl-Z
        // CR LF, LF and a lone CR each end one line.
        i = end + ((text[end] == '\r' && end + 1 < size && text[end + 1] == '\n') ? 2 : 1);
    }

    m_file = savedFile;
    m_line = savedLine;
}

void Assembler::processLine(std::string_view line)
{
    // One ordinal per line and another per statement, so messages sort by where they arose.
    ++m_ordinal;
    const std::string_view code = stripComment(line);

    size_t first = 0;
    while (first < code.size() && isSpace(code[first]))
        ++first;
    // A `#` or `.` word is handled here only if the word table marks it as a preprocessor word;
    // other dot words, such as data directives, fall through to the statement parser. This happens
    // even in a skipped branch, so nesting stays paired.
    if (first + 1 < code.size() && (code[first] == '#' || code[first] == '.') && isIdentStart(code[first + 1])) {
        size_t end = first + 1;
        while (end < code.size() && isIdentChar(code[end]))
            ++end;
        const std::string_view name = code.substr(first + 1, end - first - 1);
        const wordtable::Word *word = wordtable::find(name);
        if (word && word->preprocessor != PreprocessorWord::None) {
            processPreprocessor(word->preprocessor, upper(name), code.substr(end));
            return;
        }
    }
    if (!active())
        return;

    std::string expanded;
    std::string_view text = code;
    // Expansion runs only once a macro is defined; when it fails, the whole line is dropped after
    // reporting.
    if (!m_macros.empty()) {
        std::string why;
        std::vector<std::string> warnings;
        const bool expandedWell = m_macros.expand(code, expanded, why, &warnings);
        for (std::string &w : warnings)
            warning(std::move(w));
        if (!expandedWell) {
            error(why);
            return;
        }
        text = expanded;
    }
    // A backslash can join several statements on one line; a line without one skips the split.
    if (text.find('\\') == std::string_view::npos) {
        processStatement(text);
        return;
    }
    for (std::string_view statement : splitStatements(text))
        processStatement(statement);
}

void Assembler::processPreprocessor(PreprocessorWord word, const std::string &directive, std::string_view rest)
{
    // The word must be followed by a blank, a quote, a parenthesis or nothing, so
    // `#include<x.inc>` is reported rather than read.
    if (!rest.empty() && !isSpace(rest[0]) && rest[0] != '"' && rest[0] != '(') {
        error("unexpected text after #" + directive);
        return;
    }
    rest = trim(rest);
    if (word == PreprocessorWord::IfDef || word == PreprocessorWord::IfNDef || word == PreprocessorWord::If) {
        if (int(m_conditionals.size()) >= MaxConditionalDepth) {
            error("conditionals nested deeper than " + std::to_string(MaxConditionalDepth));
            return;
        }
        // Nothing is evaluated in a skipped branch, so an #if there cannot report errors.
        bool condition = false;
        if (active()) {
            if (word == PreprocessorWord::If) {
                std::string expanded;
                std::string why;
                std::vector<std::string> warnings;
                const bool expandedWell = m_macros.expand(rest, expanded, why, &warnings);
                for (std::string &w : warnings)
                    warning(std::move(w));
                if (!expandedWell) {
                    error(why);
                } else {
                    // Passing true counts only labels already defined in this pass, and any other
                    // name is Undefined in both passes. A forward reference therefore takes the
                    // same branch in pass 1 and pass 2, and the lines inside keep the same layout.
                    ExpressionEvaluator::Result r = evaluator(true).evaluate(expanded);
                    if (!r.ok())
                        error("#if: " + r.error);
                    else
                        condition = r.value != 0;
                }
            } else {
                // The error is reported, but the condition is still taken from whatever text
                // follows.
                if (rest.empty() || !isIdentStart(rest[0]))
                    error("#" + directive + " needs a macro name");
                // #ifdef is true when the macro is defined, and #ifndef when it is not.
                condition = m_macros.isDefined(rest) == (word == PreprocessorWord::IfDef);
            }
            m_conditionals.push_back({condition, condition, false, *m_file, m_line});
        } else {
            // Inside a skipped branch nothing is evaluated; the entry only keeps #endif paired.
            m_conditionals.push_back({false, true, false, *m_file, m_line});
        }
        return;
    }
    if (word == PreprocessorWord::Else) {
        if (m_conditionals.empty()) {
            error("#else without #if");
            return;
        }
        Conditional &c = m_conditionals.back();
        if (c.elseSeen) {
            error("second #else for one #if");
            return;
        }
        c.elseSeen = true;
        // A branch opens at #else only if none was taken before. An entry pushed inside a skipped
        // branch has taken set, so its #else stays inactive too.
        c.active = !c.taken;
        c.taken = true;
        return;
    }
    if (word == PreprocessorWord::EndIf) {
        if (m_conditionals.empty()) {
            error("#endif without #if");
            return;
        }
        m_conditionals.pop_back();
        return;
    }
    // Below this point every word takes effect, so only an active branch reaches it.
    if (!active())
        return;

    std::string why;
    switch (word) {
    case PreprocessorWord::Include: processInclude(rest); return;
    case PreprocessorWord::Define:
        // A definition is listed in the symbols only when `define` accepted it.
        why = m_macros.define(rest);
        if (why.empty())
            recordMacro(rest);
        break;
    case PreprocessorWord::DefCont: why = m_macros.continueLast(rest); break;
    case PreprocessorWord::Undef: m_macros.undefine(rest); break;
    // These are handled above; they are listed so the switch names every enumerator.
    case PreprocessorWord::If:
    case PreprocessorWord::IfDef:
    case PreprocessorWord::IfNDef:
    case PreprocessorWord::Else:
    case PreprocessorWord::EndIf:
    case PreprocessorWord::None:
    case PreprocessorWord::Count: break;
    }
    if (!why.empty())
        error(why);
}

void Assembler::processInclude(std::string_view rest)
{
    std::string name;
    // "name" and <name> are searched in the same way; a bare word is taken whole as the name.
    if (!rest.empty() && (rest[0] == '"' || rest[0] == '<')) {
        const char close = rest[0] == '"' ? '"' : '>';
        const size_t end = rest.find(close, 1);
        if (end == std::string_view::npos) {
            error("missing closing quote in #include");
            return;
        }
        name = std::string(rest.substr(1, end - 1));
    } else {
        name = std::string(rest);
    }
    if (name.empty()) {
        error("#include needs a file name");
        return;
    }
    // Sources written on DOS name their includes with backslashes.
    std::replace(name.begin(), name.end(), '\\', '/');
    // The depth falls as includes return, while `m_inclusions` only grows within a pass, so a file
    // reading itself repeatedly ends at the count even when nesting stays shallow.
    if (m_includeDepth >= MaxIncludeDepth || m_inclusions >= MaxInclusions) {
        // Said once: past the limit every further #include would repeat it.
        if (!m_includeLimitReported)
            error(m_includeDepth >= MaxIncludeDepth ? "includes nested deeper than " + std::to_string(MaxIncludeDepth)
                                                          + " (does a file include itself?)"
                                                    : "more than " + std::to_string(MaxInclusions)
                                                          + " includes in one program (does a file include itself?)");
        m_includeLimitReported = true;
        return;
    }
    const std::string path = findInclude(name);
    const std::string *text = nullptr;
    std::string why;
    // Nothing found: the default text is the one for a missing file, unless a folder, pipe, device
    // or socket stands under the name in a search folder, in which case the message says that
    // instead.
    if (path.empty()) {
        m_fileError = true;
        // Something that is not a file under the name says what it is.
        std::string what = std::strerror(ENOENT);
        for (const std::string &dir : m_searchDirs) {
            struct stat st;
            // An absolute name is checked as it is in every folder; the loop stops at the first
            // thing that is not a file.
            const std::string candidate = name[0] == '/' ? name : dir + "/" + name;
            if (!dir.empty() && ::stat(candidate.c_str(), &st) == 0 && !notAFile(st).empty()) {
                what = notAFile(st);
                break;
            }
        }
        error("cannot open include file \"" + name + "\": " + what);
        return;
    }
    if (!readFile(path, text, why)) {
        m_fileError = true;
        error("cannot read include file \"" + name + "\": " + why);
        return;
    }
    ++m_includeDepth;
    ++m_inclusions;
    // The display name must outlive the nested pass over the file.
    const std::string displayName = name;
    // While the include runs, its definitions and line records carry its own path; the including
    // file's path is restored afterwards.
    const std::string savedPath = std::exchange(m_path, path);
    processText(*text, displayName);
    m_path = savedPath;
    --m_includeDepth;
}

namespace {

// `relative` inside `folder`, every part of it in any case as on DOS; a part
// spelled exactly as on disk wins over one that differs in case. Empty when
// there is no such file.
std::string resolveIgnoringCase(const std::string &folder, const std::string &relative)
{
    std::string path = folder;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(start, end - start);
        const bool last = end == relative.size();
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        const std::string exact = path + "/" + part;
        struct stat st;
        if (::stat(exact.c_str(), &st) == 0 && (last ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode))) {
            path = exact;
            continue;
        }
        // A folder that cannot be listed ends the search as if there were no match.
        DIR *d = ::opendir(path.empty() ? "/" : path.c_str());
        if (!d)
            return {};
        std::string found;
        while (dirent *e = ::readdir(d)) {
            const std::string candidate = path + "/" + e->d_name;
            // Of several spellings, the first in byte order, so that the choice never depends on the disk.
            if (equalsNoCase(e->d_name, part) && (found.empty() || candidate < found)
                && ::stat(candidate.c_str(), &st) == 0 && (last ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode)))
                found = candidate;
        }
        ::closedir(d);
        // If no entry of the right kind matches this part, the whole name fails.
        if (found.empty())
            return {};
        path = found;
    }
    return path;
}

} // namespace

// Search order: an absolute name, then each search folder with the exact name, then each folder
// ignoring case, then the shipped includes. The first hit is returned, and an empty string means
// none.
std::string Assembler::findInclude(const std::string &name) const
{
    // A file open in an editor counts before the disk's: it may not be saved yet.
    auto exists = [this](const std::string &candidate) {
        // `m_openText` returns the open text or null, and a non-null result counts as the file
        // being there.
        return (m_openText && m_openText(candidate)) || isRegularFile(candidate);
    };
    if (!name.empty() && name[0] == '/')
        return exists(name) ? name : resolveIgnoringCase("", name.substr(1));
    for (const std::string &dir : m_searchDirs) {
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/" + name;
        if (exists(candidate))
            return candidate;
    }
    // Calculator sources come from DOS, whose file names ignore case:
    // `#include "SUB/I.INC"` finds sub/i.inc when the exact name is not there.
    for (const std::string &dir : m_searchDirs) {
        if (dir.empty())
            continue;
        const std::string found = resolveIgnoringCase(dir, name);
        if (!found.empty())
            return found;
    }
    // Last, what ships with the build folder, by name: the exact spelling first.
    for (int exact = 1; exact >= 0; --exact) {
        for (const std::string &shipped : m_shippedIncludes) {
            // The shipped include's leaf is compared with the whole name, so only a plain file
            // name without folders can match here. A path without '/' gives npos + 1, which is 0,
            // so the leaf is the whole path.
            const std::string leaf = shipped.substr(shipped.rfind('/') + 1);
            if ((exact ? leaf == name : equalsNoCase(leaf, name)) && isRegularFile(shipped))
                return shipped;
        }
    }
    return {};
}

// On success `text` points at the copy held in `m_files`, which is cleared at the start of each
// run. A second read of the same path in a run returns the cached copy, so an included file is
// read from disk once per run.
bool Assembler::readFile(const std::string &path, const std::string *&text, std::string &why)
{
    auto it = m_files.find(path);
    if (it != m_files.end()) {
        text = &it->second;
        return true;
    }
    if (m_openText) {
        if (const std::string *open = m_openText(path)) {
            text = &m_files.emplace(path, *open).first->second;
            return true;
        }
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st;
    // The checks use `fstat` on the open descriptor, so they judge the very thing that was opened.
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!notAFile(st).empty())
        why = notAFile(st);
    else if (uint64_t(st.st_size) > MaxSourceBytes)
        why = megabytes(uint64_t(st.st_size)) + ", more than a source may hold (" + megabytes(MaxSourceBytes) + ")";
    if (!why.empty()) {
        ::close(fd);
        return false;
    }
    std::string content;
    // The size from `fstat` only presizes the string; reading goes on until `read` returns 0 at
    // end of file.
    content.reserve(size_t(st.st_size));
    char buffer[65536];
    int savedErrno = 0;
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, size_t(n));
            if (content.size() > MaxSourceBytes) { // grew while we read it
                savedErrno = EFBIG;
                break;
            }
            continue;
        }
        // A read interrupted by a signal is retried; any other failure keeps its errno for the
        // message.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            savedErrno = errno;
        break;
    }
    ::close(fd);
    if (savedErrno) {
        why = std::strerror(savedErrno);
        return false;
    }
    text = &m_files.emplace(path, std::move(content)).first->second;
    return true;
}

// A statement is an optional label starting in column 1, then a directive, an assignment to the
// location counter, or an instruction. The label is defined according to what follows it.
void Assembler::processStatement(std::string_view statement)
{
    ++m_ordinal;
    // Fixed before any byte of the statement is placed; `evaluator` passes it to every expression
    // of the statement.
    m_statementAddress = m_lc;
    size_t pos = 0;
    std::string_view label;
    // Anything that starts in column 1 with a letter or `_` is a label, even
    // `ret`, and it runs to a blank or `:` whatever it holds (`K_Y-VARS`).
    if (!statement.empty() && (isIdentStart(statement[0]) || statement[0] == m_localLabelChar)) {
        while (pos < statement.size() && !isLabelEnd(statement[pos]))
            ++pos;
        label = statement.substr(0, pos);
        // The colon after a label is optional and is not part of the name.
        if (pos < statement.size() && statement[pos] == ':')
            ++pos;
    }
    const std::string_view rest = trim(statement.substr(pos));
    // The commonest slip in this dialect: an instruction typed in column 1.
    const std::string hint = !label.empty() && InstructionEncoder::isMnemonic(upper(label))
                                 ? " (" + upper(label) + " in column 1 is a label; indent instructions)"
                                 : std::string();
    // A label alone is an address label at the current location counter.
    if (rest.empty()) {
        if (!label.empty())
            defineLabel(label, m_lc, true, false, true);
        return;
    }

    std::string name;
    std::string_view operands;
    bool directive = false;
    // `*=expr` and `$=expr` set the location counter, as `.org expr`.
    if ((rest[0] == '*' || rest[0] == '$') && label.empty()) {
        const std::string_view after = trim(rest.substr(1));
        if (!after.empty() && after[0] == '=' && (after.size() == 1 || after[1] != '=')) {
            processDirective("ORG", label, trim(after.substr(1)));
            return;
        }
    }
    // `NAME = expr` is the same as `NAME .equ expr`.
    if (rest[0] == '=') {
        name = "EQU";
        operands = rest.substr(1);
        directive = true;
    } else if ((rest[0] == '.' || rest[0] == '#') && rest.size() > 1 && isIdentStart(rest[1])) {
        size_t end = 1;
        while (end < rest.size() && isIdentChar(rest[end]))
            ++end;
        name = upper(rest.substr(1, end - 1));
        operands = rest.substr(end);
        directive = true;
    } else if (isIdentStart(rest[0])) {
        size_t end = 0;
        while (end < rest.size() && isIdentChar(rest[end]))
            ++end;
        name = upper(rest.substr(0, end));
        operands = rest.substr(end);
        // The mnemonic must end at a blank or at the end of the statement, so `LD,A` is reported.
        if (!operands.empty() && !isSpace(operands[0])) {
            error("unexpected '" + std::string(1, operands[0]) + "' after " + name + hint);
            return;
        }
        const wordtable::Word *word = wordtable::find(name);
        directive = word && word->directive == DirectiveName::Equ;
    } else {
        error("unexpected '" + std::string(1, rest[0]) + "'" + hint);
        return;
    }
    operands = trim(operands);

    if (directive) {
        processDirective(name, label, operands);
        return;
    }
    // A label before an instruction takes the instruction's starting address.
    if (!label.empty())
        defineLabel(label, m_lc, true, false, true);
    // Added instructions are tried first, so an `.addinstr` can take over a built-in form.
    if (processAddedInstruction(name, operands))
        return;
    if (!InstructionEncoder::isMnemonic(name)) {
        error("unknown instruction: " + name + hint);
        // One byte of space stands in for the unknown instruction in both passes, so the addresses
        // after it do not shift.
        advance(1);
        return;
    }
    processInstruction(name, operands);
}

void Assembler::processInstruction(const std::string &mnemonic, std::string_view operands)
{
    // A member buffer reused by every instruction.
    std::vector<uint8_t> &bytes = m_instructionBytes;
    bytes.clear();
    ExpressionEvaluator eval = evaluator();
    InstructionEncoder encoder(eval, m_lc);
    switch (encoder.encode(mnemonic, operands, bytes)) {
    case InstructionEncoder::Outcome::Ok:
        // Cycle counts add up over all the statements of a line, for both the taken and not-taken
        // timings.
        if (m_pass == 2 && m_currentLine < m_lines.size()) {
            const Cycles cycles = cyclesOf(bytes.data(), bytes.size());
            m_lines[m_currentLine].cycles.taken += cycles.taken;
            m_lines[m_currentLine].cycles.notTaken += cycles.notTaken;
        }
        place(bytes.data(), bytes.size());
        break;
    case InstructionEncoder::Outcome::UnknownMnemonic:
        error("unknown instruction: " + mnemonic);
        advance(1);
        break;
    case InstructionEncoder::Outcome::Error:
        // Bytes the encoder produced despite the error are still placed; if there are none, one
        // byte of space is kept.
        error(encoder.error());
        // Keep the layout of the lines after it the same in both passes.
        if (bytes.empty())
            advance(1);
        else
            place(bytes.data(), bytes.size());
        break;
    }
}

// The second field says whether the label names the directive's value rather than an address; it
// is true only for .equ and .set.
Assembler::DirectiveEntry Assembler::directiveEntry(DirectiveName directive)
{
    // One handler for each directive of the word table: the switch names
    // every one, so a directive without a handler does not compile.
    switch (directive) {
    case DirectiveName::Equ:
    case DirectiveName::Set: return {&Assembler::directiveEqu, true};
    case DirectiveName::Org: return {&Assembler::directiveOrg, false};
    case DirectiveName::Bytes: return {&Assembler::directiveBytes, false};
    case DirectiveName::Words: return {&Assembler::directiveWords, false};
    case DirectiveName::Skip: return {&Assembler::directiveSkip, false};
    case DirectiveName::Fill: return {&Assembler::directiveFill, false};
    case DirectiveName::Check: return {&Assembler::directiveCheck, false};
    case DirectiveName::Echo: return {&Assembler::directiveEcho, false};
    case DirectiveName::Module: return {&Assembler::directiveModule, false};
    // .end marks the end, yet TASM goes on assembling what follows; the
    // listing controls have nothing to control here.
    case DirectiveName::End:
    case DirectiveName::Listing: return {&Assembler::directiveNothing, false};
    case DirectiveName::ByteOrder: return {&Assembler::directiveByteOrder, false};
    case DirectiveName::AddInstr: return {&Assembler::directiveAddInstr, false};
    case DirectiveName::LocalLabelChar: return {&Assembler::directiveLocalLabelChar, false};
    case DirectiveName::Export: return {&Assembler::directiveExport, false};
    case DirectiveName::SymbolFile: return {&Assembler::directiveSymbolFile, false};
    case DirectiveName::None:
    case DirectiveName::Count: break;
    }
    return {nullptr, false};
}

void Assembler::processDirective(const std::string &name, std::string_view label, std::string_view operands)
{
    const wordtable::Word *word = wordtable::find(name);
    const DirectiveName directive = word ? word->directive : DirectiveName::None;
    const DirectiveEntry entry = directiveEntry(directive);
    // Every other directive's label gets the location counter from before the handler runs: `START
    // .org 100h` gives START the old address, not 100h.
    if (!entry.namesValue) {
        if (!label.empty())
            defineLabel(label, m_lc, true, false, true);
    }
    // An unknown directive still defines its label first, so that label keeps the same address in
    // both passes.
    if (!entry.handler) {
        error("unknown directive: ." + name);
        return;
    }
    const ExpressionEvaluator eval = evaluator();
    (this->*entry.handler)(DirectiveCall{directive, name, label, operands, eval});
}

// Evaluation failure in pass 1 is usual for forward references. `defineLabel` then stores the
// value as not known, and pass 2 evaluates it again.
void Assembler::directiveEqu(const DirectiveCall &call)
{
    const bool isSet = call.directive == DirectiveName::Set;
    if (call.label.empty()) {
        error("." + call.name + " needs a label in column 1");
        return;
    }
    ExpressionEvaluator::Result r = call.eval.evaluate(call.operands);
    if (!r.ok()) {
        error(r.error);
        // On an error the name is still entered, with 0 and not known, so its definition is
        // recorded.
        defineLabel(call.label, 0, false, isSet, false);
        return;
    }
    defineLabel(call.label, r.value, r.known, isSet, false);
}

void Assembler::directiveOrg(const DirectiveCall &call)
{
    int32_t v;
    // `evaluateNow` requires the value in pass 1 as well, because it moves every later address.
    if (!evaluateNow(call.operands, v, ".org"))
        return;
    if (v < 0 || v > 0xFFFF) {
        error(".org address out of range (0..$FFFF): " + std::to_string(v));
        return;
    }
    m_lc = v;
}

// A string adds one byte per character after escapes are decoded. A bad string drops the whole
// statement in both passes alike.
void Assembler::directiveBytes(const DirectiveCall &call)
{
    std::vector<uint8_t> bytes;
    bool reported = false;
    for (std::string_view item : dataItems(call.operands)) {
        if (!item.empty() && item[0] == '"') {
            std::string s;
            if (!decodeString(item, s))
                return;
            bytes.insert(bytes.end(), s.begin(), s.end());
            continue;
        }
        // For bytes the accepted range is -128..255; 300 is warned about and cut to 300 & 255 =
        // 44.
        bytes.push_back(uint8_t(dataItem(call.eval, item, 8, "byte", reported)));
    }
    place(bytes.data(), bytes.size());
}

void Assembler::directiveWords(const DirectiveCall &call)
{
    std::vector<uint8_t> bytes;
    bool reported = false;
    for (std::string_view item : dataItems(call.operands)) {
        const int32_t v = dataItem(call.eval, item, 16, "word", reported);
        // 0x1234 gives 34 12 by default, and 12 34 after a byte-order directive named MSFIRST.
        bytes.push_back(uint8_t(m_msFirst ? v >> 8 : v));
        bytes.push_back(uint8_t(m_msFirst ? v : v >> 8));
    }
    place(bytes.data(), bytes.size());
}

// Reserves space without writing bytes; the image keeps zeros there if the space lies between
// written bytes. The size may be up to the whole address space, 65536.
void Assembler::directiveSkip(const DirectiveCall &call)
{
    int32_t n;
    const std::string what = "." + call.name;
    if (!evaluateNow(call.operands, n, what.c_str()))
        return;
    if (n < 0 || n > AddressSpace) {
        error("." + call.name + " size out of range: " + std::to_string(n));
        return;
    }
    advance(n);
}

void Assembler::directiveFill(const DirectiveCall &call)
{
    const std::vector<std::string_view> items = splitOperands(call.operands);
    if (items.empty() || items.size() > 2) {
        error(".fill takes a count and an optional value");
        return;
    }
    int32_t n;
    if (!evaluateNow(items[0], n, ".fill"))
        return;
    if (n < 0 || n > AddressSpace) {
        error(".fill count out of range: " + std::to_string(n));
        return;
    }
    bool reported = false;
    // The fill value defaults to 0xFF; the count, like `.skip`, may be 0 to 65536.
    const int32_t value = items.size() == 2 ? dataItem(call.eval, items[1], 8, "byte", reported) : 0xFF;
    const std::vector<uint8_t> bytes(static_cast<size_t>(n), static_cast<uint8_t>(value));
    place(bytes.data(), bytes.size());
}

void Assembler::directiveCheck(const DirectiveCall &call)
{
    ExpressionEvaluator::Result r = call.eval.evaluate(call.operands);
    if (!r.ok()) {
        error(r.error);
        return;
    }
    // Pass 1 places a 0 byte in the checksum's place; pass 2 writes the real checksum over it.
    uint8_t sum = 0;
    if (m_pass == 2) {
        if (r.value < 0 || r.value > m_lc) {
            error(".chk start must lie between 0 and the current address: " + std::to_string(r.value));
            return;
        }
        // TASM's manual says the sum; TASM 3.1 itself, which CrASH's batch
        // runs, gives the exclusive-or.
        for (int32_t a = r.value; a < m_lc && a < AddressSpace; ++a)
            sum = uint8_t(sum ^ m_memory[size_t(a)]);
    }
    place(&sum, 1);
}

void Assembler::directiveEcho(const DirectiveCall &call)
{
    // Echoes are collected only in pass 2, when every label is known. Strings and values are
    // joined without separators, so `.echo "A=", 5` gives "A=5".
    if (m_pass != 2)
        return;
    std::string line;
    for (std::string_view item : splitOperands(call.operands)) {
        if (!item.empty() && item[0] == '"') {
            std::string s;
            if (!decodeString(item, s))
                return;
            line += s;
        } else {
            ExpressionEvaluator::Result r = call.eval.evaluate(item);
            if (!r.ok()) {
                error(r.error);
                return;
            }
            line += std::to_string(r.value);
        }
    }
    m_echoes.push_back(line);
}

void Assembler::directiveModule(const DirectiveCall &call)
{
    if (call.operands.empty() || !isIdentStart(call.operands[0])) {
        error(".module needs a name");
        return;
    }
    // Local labels defined or used after this are keyed under this name, upper-cased when labels
    // ignore case. The whole operand text is taken as the name.
    m_module = m_labelCase == LabelCase::IgnoreCase ? upper(call.operands) : std::string(call.operands);
}

void Assembler::directiveNothing(const DirectiveCall &) {}

void Assembler::directiveByteOrder(const DirectiveCall &call)
{
    // A byte-order directive named MSFIRST sets high-byte-first; any other name of it sets
    // low-byte-first.
    m_msFirst = call.name == "MSFIRST";
}

void Assembler::directiveLocalLabelChar(const DirectiveCall &call)
{
    // `.locallabelchar "?"` or `'?'`: one character that cannot start
    // anything else on a line.
    const std::string_view text = call.operands;
    const bool quoted = text.size() == 3 && (text[0] == '"' || text[0] == '\'') && text[2] == text[0];
    const char c = quoted ? text[1] : 0;
    static const std::string_view syntax = ";\\:.#=$%@*()\"',+-/<>!~&|^[]";
    // The character must be printable ASCII, must not be blank, a letter or a digit (`_`
    // excepted), and must not be a character the syntax already uses.
    if (!quoted || isSpace(c) || (isIdentChar(c) && c != '_') || syntax.find(c) != std::string_view::npos
        || static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) {
        error(".locallabelchar needs one character in quotes that starts no other word, such as \"?\"");
        return;
    }
    m_localLabelChar = c;
}

void Assembler::directiveExport(const DirectiveCall &call)
{
    // Checked in pass 2, when every label of the program is defined; a name listed twice is
    // exported twice.
    if (m_pass != 2)
        return;
    for (std::string_view item : splitOperands(call.operands)) {
        if (item.empty() || !findSymbol(item)) {
            error(".export names no label: " + std::string(item));
            continue;
        }
        m_exports.emplace_back(item);
    }
}

void Assembler::directiveSymbolFile(const DirectiveCall &call)
{
    if (m_pass != 2)
        return;
    std::string_view file = call.operands;
    // Surrounding quotes are optional.
    if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
        file = file.substr(1, file.size() - 2);
    if (file.empty()) {
        error("." + call.name + " needs a file name");
        return;
    }
    // A source from elsewhere must not write over the user's files: it names
    // what it writes beside itself or in a folder below, never above.
    std::string relative(file);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // An absolute path or a trailing slash is refused; the loop then refuses any ".." part, so
    // "out/x.sym" passes while "../x.sym" and "a/../b" do not. `relative` is not empty here, since
    // an empty name was reported above.
    bool below = relative.front() != '/' && relative.back() != '/';
    for (size_t start = 0; below && start <= relative.size();) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        below = relative.compare(start, end - start, "..") != 0;
        start = end + 1;
    }
    if (!below) {
        error(std::string(call.name == "AVSYM" ? ".avsym" : ".sym")
              + " may write only in the source's folder or below (a relative path without ..): " + std::string(file));
        return;
    }
    // The file lands relative to the main source's folder, even when the directive is in an
    // include.
    const std::string path = m_mainFolder == "." ? relative : m_mainFolder + "/" + relative;
    m_symbolFiles.push_back({std::string(file), path, m_mainFolder, call.name == "AVSYM"});
}

void Assembler::directiveAddInstr(const DirectiveCall &call)
{
    // TASM's table line: INSTRUCTION ARGS OPCODE NBYTES [RULE [CLASS [SHIFT [OR]]]],
    // fields apart by blanks; ARGS `""` for none, `*` for an expression.
    std::vector<std::string_view> fields;
    // Fields are separated by runs of blanks, so a quoted ARGS field cannot contain a blank.
    for (size_t i = 0; i < call.operands.size();) {
        while (i < call.operands.size() && isSpace(call.operands[i]))
            ++i;
        const size_t start = i;
        while (i < call.operands.size() && !isSpace(call.operands[i]))
            ++i;
        if (i > start)
            fields.push_back(call.operands.substr(start, i - start));
    }
    const char *form = ".addinstr needs INSTRUCTION ARGS OPCODE NBYTES [RULE [CLASS [SHIFT [OR]]]]";
    if (fields.size() < 4 || fields.size() > 8 || !isIdentStart(fields[0][0])) {
        error(form);
        return;
    }
    AddedInstruction added;
    added.mnemonic = upper(fields[0]);
    // ARGS of `""` leaves the pattern empty, which matches only an instruction without operands.
    if (fields[1] != "\"\"")
        added.pattern = upper(fields[1]);
    // TASM's own table has at most two expressions in an instruction; more
    // would make matching a long line slow.
    if (std::count(added.pattern.begin(), added.pattern.end(), '*') > 2) {
        error(".addinstr: at most two expressions (*) in ARGS");
        return;
    }
    const std::string_view opcode = fields[2];
    // The opcode field is an even count of hex digits, at most 8: "ED70" gives the bytes ED 70.
    if (opcode.size() % 2 != 0 || opcode.size() > 8) {
        error(".addinstr: the opcode is 1 to 4 bytes in hex, such as ED70");
        return;
    }
    for (size_t i = 0; i < opcode.size(); i += 2) {
        if (!isHexDigit(opcode[i]) || !isHexDigit(opcode[i + 1])) {
            error(".addinstr: the opcode is 1 to 4 bytes in hex, such as ED70");
            return;
        }
        added.opcode.push_back(uint8_t(std::stoi(std::string(opcode.substr(i, 2)), nullptr, 16)));
    }
    // Accepts 1 to 8 decimal or hex digits; 8 hex digits still fit in 32 bits.
    auto number = [](std::string_view text, int base, uint32_t &value) {
        if (text.empty() || text.size() > 8)
            return false;
        for (char c : text)
            if (base == 10 ? !isDigit(c) : !isHexDigit(c))
                return false;
        value = uint32_t(std::stoul(std::string(text), nullptr, base));
        return true;
    };
    uint32_t size = 0, shift = 0, orMask = 0;
    // NBYTES counts the opcode too and lies between its length and 8.
    if (!number(fields[3], 10, size) || size < added.opcode.size() || size > 8) {
        error(".addinstr: NBYTES is the whole length, at least the opcode's");
        return;
    }
    added.size = int(size);
    // The rule defaults to NOP; R1 makes the value relative to the address after the instruction.
    const std::string rule = fields.size() > 4 ? upper(fields[4]) : "NOP";
    if (rule == "R1")
        added.relative = true;
    else if (rule != "NOP") {
        error(".addinstr: the rules NOP and R1 are known, not " + rule);
        return;
    }
    // SHIFT is a decimal 0..31 and OR a hex mask; the CLASS field is checked only by the field
    // count.
    if ((fields.size() > 6 && (!number(fields[6], 10, shift) || shift > 31))
        || (fields.size() > 7 && !number(fields[7], 16, orMask))) {
        error(form);
        return;
    }
    added.shift = int(shift);
    added.orMask = orMask;
    // Added instructions are tried before the built-in ones: one that takes a
    // form the Z80 already has changes what every such line assembles to.
    if (m_pass == 2 && InstructionEncoder::isMnemonic(added.mnemonic)) {
        std::string example = added.pattern;
        for (size_t at = example.find('*'); at != std::string::npos; at = example.find('*', at))
            example.replace(at, 1, "0");
        std::vector<uint8_t> bytes;
        const ExpressionEvaluator eval = evaluator();
        InstructionEncoder encoder(eval, m_lc);
        const InstructionEncoder::Outcome outcome = encoder.encode(added.mnemonic, example, bytes);
        if (outcome == InstructionEncoder::Outcome::Ok || !bytes.empty())
            warning(".addinstr " + added.mnemonic + (added.pattern.empty() ? "" : " " + added.pattern)
                    + " replaces the Z80's own " + added.mnemonic + " of that form");
    }
    // The loop in `processAddedInstruction` takes the first matching entry, so of two entries with
    // the same form, the one added first wins.
    m_addedInstructions.push_back(std::move(added));
}

namespace {

// Matches `text` (blanks removed) against an .addinstr pattern, letters in
// any case; each `*` takes one or more characters, kept in `captures`.
bool matchPattern(std::string_view pattern, std::string_view text, std::vector<std::string_view> &captures)
{
    if (pattern.empty())
        return text.empty();
    if (pattern[0] == '*') {
        for (size_t n = text.size(); n >= 1; --n) {
            captures.push_back(text.substr(0, n));
            if (matchPattern(pattern.substr(1), text.substr(n), captures))
                return true;
            captures.pop_back();
        }
        return false;
    }
    return !text.empty() && chars::toUpper(text[0]) == pattern[0]
           && matchPattern(pattern.substr(1), text.substr(1), captures);
}

} // namespace

bool Assembler::processAddedInstruction(const std::string &mnemonic, std::string_view operands)
{
    if (m_addedInstructions.empty())
        return false;
    // Every blank is removed from the operands, including blanks inside quotes.
    std::string compact;
    for (char c : operands)
        if (!isSpace(c))
            compact.push_back(c);
    // TASM reads lines of at most 255 characters; a longer operand matches no
    // added instruction, so that matching stays cheap.
    if (compact.size() > 255) {
        // An overlong operand falls through to the built-in encoder when the mnemonic is built in
        // or was never added; only a mnemonic known solely from `.addinstr` is reported here, with
        // one byte of space.
        const bool added = std::any_of(m_addedInstructions.begin(), m_addedInstructions.end(),
                                       [&](const AddedInstruction &a) { return a.mnemonic == mnemonic; });
        if (!added || InstructionEncoder::isMnemonic(mnemonic))
            return false;
        error("operands of " + mnemonic + " longer than 255 characters, which .addinstr does not match");
        advance(1);
        return true;
    }
    for (const AddedInstruction &added : m_addedInstructions) {
        std::vector<std::string_view> captures;
        if (added.mnemonic != mnemonic || !matchPattern(added.pattern, compact, captures))
            continue;
        // The instruction starts as its opcode followed by zeros up to NBYTES.
        std::vector<uint8_t> bytes = added.opcode;
        bytes.resize(size_t(added.size), 0);
        const ExpressionEvaluator eval = evaluator();
        const size_t operandBytes = size_t(added.size) - added.opcode.size();
        size_t at = added.opcode.size();
        bool reported = false;
        for (size_t k = 0; k < captures.size(); ++k) {
            const ExpressionEvaluator::Result r = eval.evaluate(captures[k]);
            if (!r.ok()) {
                error(r.error);
                break;
            }
            // The first value takes the bytes after the opcode but one for each later value.
            const size_t later = captures.size() - 1;
            // With NBYTES 4, a 1-byte opcode and two captures, the 3 operand bytes give the first
            // value 2 and the second 1. One capture gets all 3. Without operand bytes, the width
            // is the whole instruction.
            const size_t width = operandBytes == 0 ? bytes.size()
                                 : k == 0          ? (operandBytes > later ? operandBytes - later : 1)
                                                   : 1;
            // In 64 bits: a field may be up to 7 bytes wide, and a shift of a
            // 32-bit value by 32 or more would be undefined.
            int64_t value = r.value;
            // Relative to the address after the instruction: at 100h with NBYTES 2, a target of
            // 105h gives 3.
            if (added.relative && r.known) {
                value = int64_t(r.value) - (int64_t(m_lc) + added.size);
                if ((value < -128 || value > 127) && !reported) {
                    error("relative jump out of range (" + std::to_string(value) + " bytes; -128..127 reach)");
                    reported = true;
                }
            }
            value *= int64_t(1) << added.shift;
            // Fields wider than 7 bytes are checked as 7 bytes; for a 1-byte field the range is
            // -128..255.
            const int bits = int(std::min<size_t>(width, 7) * 8);
            const int64_t low = -(int64_t(1) << (bits - 1));
            const int64_t high = (int64_t(1) << bits) - 1;
            // Relative values are only range-reported, not cut; only the first problem of the
            // statement is reported.
            if (r.known && !added.relative && (value < low || value > high)) {
                const int64_t cut = value & high;
                if (!reported)
                    warning(mnemonic + " value out of range (" + std::to_string(low) + ".." + std::to_string(high)
                            + "): " + std::to_string(value) + " is cut to " + std::to_string(cut));
                reported = true;
                value = cut;
            }
            // The OR mask is applied after shifting and cutting.
            const uint64_t v = uint64_t(value) | added.orMask;
            if (operandBytes == 0) {
                // No room after the opcode: the value goes into it.
                for (size_t b = 0; b < bytes.size(); ++b)
                    bytes[bytes.size() - 1 - b] |= uint8_t(v >> (8 * b));
                continue;
            }
            // Each value is written low byte first whatever the byte-order setting, and never past
            // the instruction's end.
            for (size_t b = 0; b < width && at < bytes.size(); ++b, ++at)
                bytes[at] = uint8_t(v >> (8 * b));
        }
        // An evaluation error stops filling values, yet the full NBYTES are placed, so the
        // addresses after it stay the same in both passes.
        place(bytes.data(), bytes.size());
        return true;
    }
    return false;
}

int32_t Assembler::dataItem(const ExpressionEvaluator &eval, std::string_view item, int bits, const char *what,
                            bool &reported)
{
    // A wrong value still takes its place, so later addresses stay the same in
    // both passes; only the first problem of a statement is reported.
    if (trim(item).empty()) {
        warning(std::string("empty ") + what + " item taken as 0");
        return 0;
    }
    // In pass 1, forward references are typically not known, so only known values are
    // range-checked.
    ExpressionEvaluator::Result r = eval.evaluate(item);
    if (!r.ok()) {
        if (!reported)
            error(r.error);
        reported = true;
        return 0;
    }
    // Bytes take -128..255 and words -32768..65535: -200 as a byte is cut to 56, and 70000 as a
    // word to 4464.
    const int32_t low = -(int32_t(1) << (bits - 1));
    const int32_t high = (int32_t(1) << bits) - 1;
    if (r.known && (r.value < low || r.value > high)) {
        const int32_t cut = r.value & high;
        warning(std::string(what) + " value out of range (" + std::to_string(low) + ".." + std::to_string(high)
                + "): " + std::to_string(r.value) + " is cut to " + std::to_string(cut));
        return cut;
    }
    return r.value;
}

bool Assembler::decodeString(std::string_view quoted, std::string &out)
{
    // The item must be exactly one quoted string as `quotedLength` measures it, ending in a quote.
    if (quoted.size() < 2 || quotedLength(quoted, 0) != quoted.size() || quoted.back() != '"') {
        error("bad string (a missing closing quote?): " + std::string(quoted));
        return false;
    }
    out.clear();
    const size_t end = quoted.size() - 1;
    for (size_t i = 1; i < end; ++i) {
        char c = quoted[i];
        if (c == '\\') {
            // `i` now points at the character after the backslash.
            const char e = quoted[++i];
            switch (e) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            default:
                if (e >= '0' && e <= '7') {
                    // Up to three octal digits name the byte (`\101` is A).
                    unsigned value = 0;
                    // Reads up to three octal digits starting at the first; `\08` gives byte 0,
                    // and the 8 is then read as an ordinary character.
                    for (int digits = 0; digits < 3 && i < end && quoted[i] >= '0' && quoted[i] <= '7'; ++digits)
                        value = value * 8 + unsigned(quoted[i++] - '0');
                    // Steps back onto the last digit read, because the loop's increment moves past
                    // it.
                    --i;
                    c = char(value & 0xFF);
                } else {
                    // TASM has no other escapes: `\q` is q, `\\` a backslash, `\"` a quote.
                    c = e;
                }
                break;
            }
        }
        out.push_back(c);
    }
    return true;
}

// A local label is keyed by the module current when it is defined or looked up, so `_loop` in two
// modules are two symbols.
std::string Assembler::symbolKey(std::string_view name) const
{
    // Labels that start with `_` belong to the current .module. A blank cannot
    // occur in a label, so a scoped name never meets a global one.
    if (isLocalLabel(name))
        return m_module + " " + std::string(name);
    return std::string(name);
}

const Assembler::Symbol *Assembler::findSymbol(std::string_view name) const
{
    const std::string key = symbolKey(name);
    auto it = m_symbols.find(key);
    // When labels ignore case, a miss is retried through the upper-cased key. The first spelling
    // defined owns that key, because `emplace` does not replace it.
    if (it == m_symbols.end() && m_labelCase == LabelCase::IgnoreCase) {
        const auto folded = m_foldedKeys.find(upper(key));
        if (folded != m_foldedKeys.end())
            it = m_symbols.find(folded->second);
    }
    return it == m_symbols.end() ? nullptr : &it->second;
}

// A name not yet in the table gets its symbol and one definition record. A name already there is
// either updated or reported as a duplicate.
void Assembler::defineLabel(std::string_view name, int32_t value, bool known, bool isSet, bool isAddress)
{
    const std::string key = symbolKey(name);
    auto it = m_symbols.find(key);
    if (it == m_symbols.end()) {
        Symbol s;
        s.value = value;
        s.known = known;
        s.isSet = isSet;
        s.isAddress = isAddress;
        s.pass = m_pass;
        s.ordinal = m_ordinal;
        // Definition records persist for the whole run, so each name gets its record in the first
        // pass that defines it, normally pass 1.
        s.definition = m_definitions.size();
        SymbolDefinition d;
        d.name = std::string(name);
        d.kind = isAddress ? SymbolDefinition::Label : SymbolDefinition::Equate;
        if (isLocalLabel(name))
            d.module = m_module;
        d.file = m_file ? *m_file : std::string();
        d.path = m_path;
        d.line = m_line;
        m_definitions.push_back(std::move(d));
        if (m_labelCase == LabelCase::IgnoreCase)
            m_foldedKeys.emplace(upper(key), key);
        m_symbols.emplace(key, s);
        return;
    }
    Symbol &s = it->second;
    // .set gives a new value to a name, even one defined by .equ.
    const bool redefinable = isSet && !s.isAddress;
    // The same statement defines its label again in pass 2 with the same ordinal, which is
    // allowed. A different statement defining the name is a duplicate, and `error` reports it only
    // in pass 2.
    if (!redefinable && s.ordinal != m_ordinal) {
        // The first pass keeps the first definition; the second reports the others.
        error("duplicate label: " + std::string(name));
        return;
    }
    // An address label whose pass-2 value differs from the earlier value means the layout changed
    // between passes; this is reported once per run.
    if (m_pass == 2 && isAddress && s.known && s.value != value && !m_phaseErrorReported) {
        m_phaseErrorReported = true;
        error("label " + std::string(name) + " moved between passes (a forward reference that changes sizes?)");
    }
    s.value = value;
    s.known = known;
    s.pass = m_pass;
    s.isSet = s.isSet || isSet;
}

// Each name resolves to Known, NotYetKnown (pass 1 only, so forward references evaluate) or
// Undefined. With `definedAboveOnly`, a name counts only if it has already been defined in this
// pass. The evaluator captures `this` and must not outlive the assembler.
ExpressionEvaluator Assembler::evaluator(bool definedAboveOnly) const
{
    return ExpressionEvaluator(
        m_statementAddress,
        [this, definedAboveOnly](std::string_view name) {
            SymbolValue v;
            const Symbol *symbol = findSymbol(name);
            if (symbol && symbol->known && (!definedAboveOnly || symbol->pass == m_pass)) {
                v.state = SymbolValue::Known;
                v.value = symbol->value;
            } else if (m_pass == 1 && !definedAboveOnly) {
                v.state = SymbolValue::NotYetKnown;
            } else {
                v.state = SymbolValue::Undefined;
            }
            return v;
        },
        m_localLabelChar);
}

bool Assembler::evaluateNow(std::string_view expr, int32_t &value, const char *what)
{
    ExpressionEvaluator::Result r = evaluator().evaluate(expr);
    if (!r.ok()) {
        error(r.error);
        return false;
    }
    if (!r.known) {
        // Its value sets the addresses of what follows, so it must be known in the first pass.
        errorNow(std::string(what) + " uses a label defined further down");
        return false;
    }
    value = r.value;
    return true;
}

void Assembler::place(const uint8_t *bytes, size_t count)
{
    // A line's record takes its address from its first bytes and collects every byte placed by its
    // statements.
    if (m_pass == 2 && count > 0 && m_currentLine < m_lines.size()) {
        LineRecord &record = m_lines[m_currentLine];
        if (record.bytes.empty())
            record.address = m_lc;
        record.bytes.insert(record.bytes.end(), bytes, bytes + count);
    }
    if (m_pass == 2) {
        bool overlapReported = false;
        for (size_t i = 0; i < count; ++i) {
            const int32_t a = m_lc + int32_t(i);
            // Past $FFFF the remaining bytes are dropped, and this is reported once per run; the
            // location counter still advances, clamped.
            if (a >= AddressSpace) {
                if (!m_overflowReported) {
                    m_overflowReported = true;
                    error("code runs past address $FFFF");
                }
                break;
            }
            // TASM keeps the later bytes; a location counter set back over
            // code is more often a slip than a patch, so it is said.
            if (m_written[size_t(a)] && !overlapReported) {
                overlapReported = true;
                char address[8];
                std::snprintf(address, sizeof address, "%04X", unsigned(a));
                warning(std::string("writes over bytes already written at ") + address
                        + "h (the location counter was set back); the later bytes are kept");
            }
            m_written[size_t(a)] = true;
            m_memory[size_t(a)] = bytes[i];
            m_lowest = std::min(m_lowest, a);
            m_highest = std::max(m_highest, a);
        }
    }
    // In pass 1 nothing is written; only the location counter moves, by the same count as in pass
    // 2.
    advance(int32_t(count));
}

void Assembler::advance(int32_t count)
{
    // Clamped to 65536: at FFFFh, advancing by 3 gives 10000h.
    m_lc += count;
    if (m_lc > AddressSpace)
        m_lc = AddressSpace;
}

void Assembler::recordLine(std::string_view text)
{
    // The previous line's record is closed before the new one starts, so a line without bytes
    // records the address it leaves behind.
    finishLine();
    LineRecord record;
    record.file = m_file ? *m_file : std::string();
    record.path = m_path;
    record.line = m_line;
    // `inMain` is true only for lines outside any include.
    record.inMain = m_includeDepth == 0;
    record.module = m_module;
    record.address = m_lc;
    record.text = std::string(text);
    m_currentLine = m_lines.size();
    m_lines.push_back(std::move(record));
}

void Assembler::finishLine()
{
    // A line without bytes shows where it leaves the location counter, so
    // an .org line shows its new address.
    if (m_currentLine < m_lines.size() && m_lines[m_currentLine].bytes.empty())
        m_lines[m_currentLine].address = m_lc;
}

void Assembler::recordMacro(std::string_view definition)
{
    // Macros are defined again in every pass; the second pass's are the ones kept.
    if (m_pass != 2)
        return;
    // The macro name runs to the first blank or parenthesis: `#define MAX(a,b) ...` is listed as
    // MAX.
    size_t end = 0;
    while (end < definition.size() && !isSpace(definition[end]) && definition[end] != '(')
        ++end;
    SymbolDefinition d;
    d.name = std::string(definition.substr(0, end));
    d.kind = SymbolDefinition::Macro;
    d.file = m_file ? *m_file : std::string();
    d.path = m_path;
    d.line = m_line;
    m_definitions.push_back(std::move(d));
}

void Assembler::error(std::string message)
{
    // In pass 1 a message would repeat pass 2's, and forward references are not yet known;
    // `errorNow` is for the messages pass 2 would not raise.
    if (m_pass == 2)
        errorNow(std::move(message));
}

void Assembler::errorNow(std::string message)
{
    m_errors.push_back({m_ordinal, {m_file ? *m_file : std::string(), m_line, std::move(message), false}});
}

void Assembler::warning(std::string message)
{
    // Warnings, like errors, are kept only from pass 2 and are marked as warnings in the
    // diagnostic.
    if (m_pass == 2)
        m_errors.push_back({m_ordinal, {m_file ? *m_file : std::string(), m_line, std::move(message), true}});
}

} // namespace z80asm
