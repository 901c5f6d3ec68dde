/*
 * Finds which programs reach a file through #include lines, and lists the files in a folder tree
 * that may be programs. includesOf pulls the include names out of a text and resolves them beside
 * a folder. programsIncluding follows each candidate's includes depth-first, under one read budget
 * shared by all candidates, and compares paths with case folded. It then keeps only the reaching
 * candidates that no other reaching candidate includes. collectSources walks folders to a given
 * depth, and sourcesIn sorts what it finds.
 */
#include "includers.h"

#include "analysis.h"

#include "asm/sourcescan.h"

#include <algorithm>
#include <dirent.h>
#include <map>
#include <set>
#include <sys/stat.h>

namespace z80lang {

namespace {

// How many files one search reads at most: a folder of sources, not a disk.
constexpr size_t MaxFilesRead = 4000;

// Everything before the last slash: "a/b.asm" gives "a", "b.asm" gives "." and "/b.asm" gives "/".
std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// DOS names ignore case, and so does the assembler when it looks an include up.
std::string folded(const std::string &path)
{
    // Only ASCII A to Z are lowered; every other byte is kept as it is.
    std::string out = path;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

// The names the #include lines of `text` give, as paths beside `folder`.
std::vector<std::string> includesOf(const std::string &text, const std::string &folder)
{
    std::vector<std::string> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Lines are split on '\n' and each is trimmed before the test, so indented directives
        // count.
        std::string_view line = z80asm::scan::trim(std::string_view(text).substr(start, end - start));
        start = end + 1;
        // Nine characters at least: the eight of "#include" and one more. The word is compared
        // without case, so "#INCLUDE x" passes.
        if (line.size() < 9 || line[0] != '#' || !z80asm::scan::equalsNoCase(line.substr(1, 7), "include"))
            continue;
        line = z80asm::scan::trim(line.substr(8));
        std::string name;
        // A quoted or bracketed name runs to its matching close, and an unclosed one is skipped. A
        // bare name is the rest of the line without its comment.
        if (!line.empty() && (line[0] == '"' || line[0] == '<')) {
            const size_t close = line.find(line[0] == '"' ? '"' : '>', 1);
            if (close == std::string_view::npos)
                continue;
            name = std::string(line.substr(1, close - 1));
        } else {
            name = std::string(z80asm::scan::trim(z80asm::scan::stripComment(line)));
        }
        if (name.empty())
            continue;
        // Backslashes become slashes, so "SUB\A.ASM" resolves like "SUB/A.ASM". A relative name is
        // joined to `folder`, an absolute one is kept, and both are normalized.
        std::replace(name.begin(), name.end(), '\\', '/');
        found.push_back(normalPath(name[0] == '/' ? name : folder + "/" + name));
    }
    return found;
}

bool isSourceName(const std::string &name)
{
    // The extension starts at the last dot and is folded, so "MAIN.ASM" and "x.Z80" count, while a
    // name with no dot never does.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = folded(name.substr(dot));
    return extension == ".asm" || extension == ".z80";
}

void collectSources(const std::string &folder, int depth, size_t limit, std::vector<std::string> &out)
{
    // A folder that cannot be opened adds nothing and raises no error.
    DIR *d = ::opendir(folder.c_str());
    if (!d)
        return;
    std::vector<std::string> subfolders;
    while (dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        // A leading dot skips ".", ".." and hidden entries alike.
        if (name.empty() || name[0] == '.')
            continue;
        const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            continue;
        // Only files are held back by `limit`. Subfolders are still walked once it is reached, but
        // they add nothing more.
        if (S_ISREG(st.st_mode) && isSourceName(name) && out.size() < limit)
            out.push_back(path);
        else if (S_ISDIR(st.st_mode) && depth > 0)
            subfolders.push_back(path);
    }
    ::closedir(d);
    // A folder's own files come before any file of its subfolders, and the subfolders are visited
    // in sorted order.
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string &sub : subfolders)
        collectSources(sub, depth - 1, limit, out);
}

} // namespace

std::vector<std::string> programsIncluding(const std::string &path, const std::vector<std::string> &candidates,
                                           const ReadText &readText)
{
    const std::string target = folded(normalPath(path));
    // One count for all candidates together. Once MaxFilesRead is reached, later candidates read
    // nothing and reach nothing.
    size_t read = 0;
    // Each candidate's includes, followed through includes, as folded paths.
    std::map<std::string, std::set<std::string>> reaches;
    for (const std::string &candidate : candidates) {
        const std::string program = normalPath(candidate);
        // The file itself is never counted as one of its own programs.
        if (folded(program) == target)
            continue;
        // Includes are looked up beside the program, whichever file names them.
        const std::string folder = folderOf(program);
        // Each candidate gets an entry here even when it reaches nothing.
        std::set<std::string> &reached = reaches[program];
        std::vector<std::string> pending{program};
        std::set<std::string> seen{folded(program)};
        // `pending` is used as a stack, so the walk is depth-first. `seen` stops cycles such as
        // a.asm including b.asm including a.asm.
        while (!pending.empty() && read < MaxFilesRead) {
            const std::string file = pending.back();
            pending.pop_back();
            ++read;
            const std::string *text = readText(file);
            // An unreadable file still uses up one read but adds no includes.
            if (!text)
                continue;
            for (const std::string &include : includesOf(*text, folder)) {
                const std::string key = folded(include);
                reached.insert(key);
                // The target is recorded as reached but never read, because its own includes
                // cannot change whether it is reached.
                if (seen.insert(key).second && key != target)
                    pending.push_back(include);
            }
        }
    }
    std::vector<std::string> programs;
    // `reaches` is a map, so the result comes out in path order.
    for (const auto &entry : reaches) {
        if (!entry.second.count(target))
            continue;
        const std::string key = folded(entry.first);
        // Drops a program that another reaching candidate includes. Example: main.asm includes
        // lib.asm, which includes t.inc. Both reach t.inc, but lib.asm is in main's set, so only
        // main.asm is kept.
        const bool includedByAnother = std::any_of(reaches.begin(), reaches.end(), [&](const auto &other) {
            return other.first != entry.first && other.second.count(target) && other.second.count(key);
        });
        if (!includedByAnother)
            programs.push_back(entry.first);
    }
    return programs;
}

std::vector<std::string> sourcesIn(const std::string &folder, int depth, size_t limit)
{
    std::vector<std::string> out;
    collectSources(normalPath(folder), depth, limit, out);
    // Sorted again as a whole, because the walk lists a folder's files before its subfolders'
    // files and takes entries in readdir's order.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace z80lang
