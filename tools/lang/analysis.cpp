/*
 * Assembles one document, including what it includes, and turns the assembler's records into
 * editor features: symbols, occurrences, diagnostics, hover text, completion, rename and inactive
 * regions. The constructor runs the assembler once and then calls buildFiles, buildSymbols,
 * buildOccurrences and buildDiagnostics in that order, because each one reads what the one before
 * it built. Files are kept in m_files under a key: the empty string for the document and a
 * normalized path for every other file. Every query turns the path it is given into that key,
 * finds the file's lines and their line records, and answers from the tables built once here.
 */
#include "analysis.h"

#include "instructioninfo.h"
#include "sprites.h"
#include "valuetext.h"

#include "asm/instructionencoder.h"
#include "asm/sourcescan.h"
#include "asm/wordtable.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

namespace z80lang {

using z80asm::chars::isIdentStart;
using z80asm::chars::isNameChar;
using z80asm::chars::isSpace;

// Makes the path absolute and then lexically normal, so the same file reached by different
// spellings gets one key. From /x, "a/../b.inc" becomes "/x/b.inc". An empty path stays empty, and
// if absolute() fails the path as given is normalized instead.
std::string normalPath(const std::string &path)
{
    if (path.empty())
        return path;
    std::error_code error;
    std::filesystem::path p = std::filesystem::absolute(path, error);
    if (error)
        p = path;
    return p.lexically_normal().string();
}

// Only '/' counts as a separator: "src/game.asm" gives "game.asm", and a path with no slash comes
// back whole.
std::string fileNameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// "a.asm" gives ".", "/a.asm" gives "/", and "/x/a.asm" gives "/x".
std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Splits at LF, CR or CRLF. A \x1A byte ends the text, and nothing after it becomes a line. The
// result always has at least one line, and a trailing break adds an empty last line: "a\n" gives
// {"a", ""}.
std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t i = 0;
    const size_t size = text.size();
    while (true) {
        size_t end = i;
        while (end < size && text[end] != '\n' && text[end] != '\r' && text[end] != '\x1A')
            ++end;
        lines.emplace_back(text.substr(i, end - i));
        if (end >= size || text[end] == '\x1A')
            break;
        // CRLF is stepped over as one break; a lone CR or LF is one byte.
        i = end + ((text[end] == '\r' && end + 1 < size && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

// The byte where the line's comment starts, or its length.
size_t codeEnd(std::string_view line)
{
    return z80asm::scan::stripComment(line).size();
}

// The statement's range: first to last non-blank byte of the code.
Range statementRange(int line, std::string_view text)
{
    // Trailing and leading blanks are trimmed from the code. "  ld a,b ; x" gives columns 2 to 8.
    size_t end = codeEnd(text);
    while (end > 0 && isSpace(text[end - 1]))
        --end;
    size_t start = 0;
    while (start < end && isSpace(text[start]))
        ++start;
    // A blank or comment-only line has no statement, so its whole length is used and the range
    // still marks something.
    if (start == end) {
        start = 0;
        end = text.size();
    }
    return {{line, int(start)}, {line, int(end)}};
}

// A name in the code of a line, with where it stands.
struct Word {
    // Byte offsets into the line; end is one past the last byte.
    size_t start;
    size_t end;
};

// Every name in the code of `line`, skipping strings, character constants and numbers.
std::vector<Word> namesIn(std::string_view line)
{
    // The results are used to match the symbol table's names, so anything that only looks like a
    // name inside a literal must be skipped.
    std::vector<Word> words;
    const std::string_view code = z80asm::scan::stripComment(line);
    size_t i = 0;
    while (i < code.size()) {
        const char c = code[i];
        if (c == '"' || c == '\'') {
            // An unterminated quote has length 0; stepping one byte keeps the loop moving.
            const size_t length = z80asm::scan::quotedLength(code, i);
            i += length ? length : 1;
            continue;
        }
        if (z80asm::chars::isDigit(c) || c == '$' || c == '%' || c == '@') {
            bool valid = false;
            int32_t value = 0;
            const size_t length = z80asm::wordtable::numberToken(code, i, valid, value);
            // A whole number token such as `1Fh` or `$FF` is stepped over, so its letters are
            // never read as a name.
            if (length) {
                i += length;
                continue;
            }
            // A digit that starts no valid token still swallows its name characters, so "9abc"
            // never yields the name "abc".
            if (z80asm::chars::isDigit(c)) {
                while (i < code.size() && isNameChar(code[i]))
                    ++i;
                continue;
            }
            // A lone `$`, `%` or `@` is the location counter or an operator; it is skipped as one
            // byte.
            ++i;
            continue;
        }
        if (isIdentStart(c)) {
            const size_t start = i;
            while (i < code.size() && isNameChar(code[i]))
                ++i;
            // A name never ends with '.', which would be the start of a directive.
            size_t end = i;
            // Keeps at least one byte. "loop.." gives "loop".
            while (end > start + 1 && code[end - 1] == '.')
                --end;
            words.push_back({start, end});
            continue;
        }
        ++i;
    }
    return words;
}

// The comment of a line without its `;` and the blank after it; empty when none.
std::string commentOf(std::string_view line)
{
    // end is the byte of the first ';'. substr(end + 1) drops it, and the loop drops the rest of a
    // run: ";;; note" gives "note".
    const size_t end = codeEnd(line);
    if (end >= line.size())
        return {};
    std::string_view comment = line.substr(end + 1);
    while (!comment.empty() && comment.front() == ';')
        comment.remove_prefix(1);
    return std::string(z80asm::scan::trim(comment));
}

// True when the first non-blank byte is ';', whatever is indented before it.
bool isCommentLine(std::string_view line)
{
    const std::string_view t = z80asm::scan::trim(line);
    return !t.empty() && t.front() == ';';
}

// Only a heading written from column 1 exactly as "; ----" counts. Such lines end the comment
// block above a symbol and open or close a ROM_CALL section.
bool isSectionHeading(std::string_view line)
{
    return line.substr(0, 6) == "; ----";
}

// ASCII letters only; every other byte is copied unchanged.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

// A leading '_' makes a name local to its module. lookup, buildOccurrences, completion and rename
// all use this test to pair such a name with the symbol of the same module.
bool isLocalName(std::string_view name)
{
    return !name.empty() && name[0] == '_';
}

// The words of the dialect that completion offers, in lower case as the
// project's sources write them.
struct DialectWord {
    // The text offered, with its '.' or '#' already in front for directive and preprocessor words.
    std::string label;
    CompletionKind kind;
};

} // namespace

// One source file as the analysis sees it. lines, records and active are indexed by zero-based
// line and have equal length once buildFiles ends. A record of -1 means the assembler never read
// that line. For the document, lines come from the constructor's text; for includes they come from
// the records. shipped marks a file listed in shippedIncludes, which rename never edits.
struct Analysis::FileLines {
    std::string path; // as the engine names it
    std::vector<std::string> lines;
    std::vector<int> records; // the first line record of each line, -1 when none
    std::vector<bool> active;
    bool shipped = false;
    bool document = false;
};

// When no include folders are given, the document's own folder is searched, or the working
// directory for an unnamed document.
Analysis::Analysis(std::string_view text, AnalysisOptions options)
    : m_options(std::move(options))
{
    std::vector<std::string> folders;
    for (const std::string &folder : m_options.includeFolders)
        folders.push_back(normalPath(folder));
    if (folders.empty())
        folders.push_back(m_options.documentPath.empty() ? normalPath(".")
                                                         : folderOf(normalPath(m_options.documentPath)));
    z80asm::Assembler assembler(folders);
    std::vector<std::string> shipped;
    for (const std::string &path : m_options.shippedIncludes)
        shipped.push_back(normalPath(path));
    assembler.setShippedIncludes(shipped);
    // Stored normalized so buildFiles can compare them with its normalized file keys.
    m_options.shippedIncludes = shipped;
    if (m_options.openText) {
        // The callback always receives a normalized path, the same key form m_files uses.
        assembler.setOpenText([this](const std::string &path) { return m_options.openText(normalPath(path)); });
    }
    const std::string displayName = m_options.documentPath.empty() ? "document" : fileNameOf(m_options.documentPath);
    m_result = assembler.assembleText(text, displayName);

    auto document = std::make_unique<FileLines>();
    document->path = m_options.documentPath;
    document->document = true;
    document->lines = splitLines(text);
    // The document is filed under the empty key before buildFiles, so records from the main file
    // land on the lines split from the given text.
    m_files.emplace(std::string(), std::move(document));
    // Order matters: symbols need the files' lines and records, occurrences need the symbols, and
    // diagnostics count uses among the occurrences.
    buildFiles();
    buildSymbols();
    buildOccurrences();
    buildDiagnostics();
}

Analysis::~Analysis() = default;

// An empty path, the exact document path or an equal normalized path all mean the document.
bool Analysis::isDocument(const std::string &path) const
{
    if (path.empty() || path == m_options.documentPath)
        return true;
    return !m_options.documentPath.empty() && normalPath(path) == normalPath(m_options.documentPath);
}

// The key that every lookup in m_files and m_fileOccurrences uses: empty for the document, a
// normalized path otherwise.
std::string Analysis::key(const std::string &path) const
{
    return isDocument(path) ? std::string() : normalPath(path);
}

const Analysis::FileLines *Analysis::file(const std::string &path) const
{
    const auto it = m_files.find(key(path));
    return it == m_files.end() ? nullptr : it->second.get();
}

// The document's path always comes first, even when it is empty, followed by the other files in
// map order.
std::vector<std::string> Analysis::files() const
{
    std::vector<std::string> list{m_options.documentPath};
    for (const auto &entry : m_files) {
        if (!entry.second->document)
            list.push_back(entry.second->path);
    }
    return list;
}

// Empty for an unknown file or a line out of range, so callers can scan it without checks.
std::string Analysis::lineText(const std::string &path, int line) const
{
    const FileLines *f = file(path);
    if (!f || line < 0 || line >= int(f->lines.size()))
        return {};
    return f->lines[size_t(line)];
}

// Walks the line records in assembly order and fills each file's lines, records and active flags.
// Any file seen only through its records is created on its first record.
void Analysis::buildFiles()
{
    const std::vector<z80asm::LineRecord> &records = m_result.lines;
    for (size_t i = 0; i < records.size(); ++i) {
        const z80asm::LineRecord &r = records[i];
        const std::string fileKey = r.inMain ? std::string() : normalPath(r.path);
        std::unique_ptr<FileLines> &f = m_files[fileKey];
        if (!f) {
            f = std::make_unique<FileLines>();
            f->path = fileKey;
            f->shipped = std::find(m_options.shippedIncludes.begin(), m_options.shippedIncludes.end(), fileKey)
                         != m_options.shippedIncludes.end();
        }
        // Record lines are one-based; a record with line below 1 names no line and is skipped
        // after its file entry exists.
        const size_t index = size_t(r.line - 1);
        if (r.line < 1)
            continue;
        // Include files grow to fit their records. The document's lines are fixed by splitLines
        // and never grow here.
        if (f->lines.size() <= index && !f->document)
            f->lines.resize(index + 1);
        if (f->records.size() <= index) {
            f->records.resize(std::max(index + 1, f->lines.size()), -1);
            f->active.resize(f->records.size(), true);
        }
        // The first record of a line is the one kept, so module and address come from the first
        // reading of an include that was read twice.
        if (f->records[index] < 0) {
            f->records[index] = int(i);
            if (!f->document)
                f->lines[index] = r.text;
            f->active[index] = r.active;
        } else if (r.active) {
            f->active[index] = true; // an include read twice counts where either reading assembled it
        }
    }
    // records and active are cut or padded to the line count. That drops document records past the
    // end of the text and marks unread lines as having no record but still active.
    for (auto &entry : m_files) {
        FileLines &f = *entry.second;
        f.records.resize(f.lines.size(), -1);
        f.active.resize(f.lines.size(), true);
    }
}

// The module the assembler was in at that line; empty when the line has no record.
std::string Analysis::moduleAt(const std::string &path, int line) const
{
    const FileLines *f = file(path);
    if (!f || line < 0 || line >= int(f->records.size()) || f->records[size_t(line)] < 0)
        return {};
    return m_result.lines[size_t(f->records[size_t(line)])].module;
}

// Makes one Symbol from each assembler definition. It finds the name's exact columns, refines the
// kind from the text after the name, collects the comment, and marks ROM calls and labels of
// string data.
void Analysis::buildSymbols()
{
    // Whether each line of a file stands under a heading that names ROM_CALL,
    // as crash82.inc heads its ROM calls.
    std::map<const FileLines *, std::vector<bool>> romCallSections;
    for (const z80asm::SymbolDefinition &d : m_result.symbols) {
        Symbol s;
        s.name = d.name;
        s.value = d.value;
        s.module = d.module;
        // An empty definition path means the document; every other path is normalized to match
        // m_files' keys.
        const bool inDocument = d.path.empty();
        const std::string fileKey = inDocument ? std::string() : normalPath(d.path);
        s.definition.path = inDocument ? m_options.documentPath : fileKey;
        const FileLines *f = nullptr;
        if (const auto it = m_files.find(fileKey); it != m_files.end())
            f = it->second.get();
        // Definition lines are one-based.
        const int line = d.line - 1;
        // Column 0 to the name's length is the fallback. It is replaced by the first name in the
        // line that matches exactly.
        s.definition.range = {{line, 0}, {line, int(d.name.size())}};
        s.shipped = f && f->shipped;
        const std::string text = f && line >= 0 && line < int(f->lines.size()) ? f->lines[size_t(line)] : std::string();
        for (const Word &w : namesIn(text)) {
            if (std::string_view(text).substr(w.start, w.end - w.start) == d.name) {
                s.definition.range = {{line, int(w.start)}, {line, int(w.end)}};
                break;
            }
        }

        const std::string_view code = z80asm::scan::stripComment(text);
        const std::string_view after = code.substr(std::min(code.size(), size_t(s.definition.range.end.column)));
        switch (d.kind) {
        case z80asm::SymbolDefinition::Label: s.kind = SymbolKind::Label; break;
        // Refines an equate from what follows its name and an optional colon. "x = 5" is Assign,
        // "x: .set 3" (any case of .set) is Set, and anything else is Equate.
        case z80asm::SymbolDefinition::Equate: {
            std::string_view rest = z80asm::scan::trim(after);
            if (!rest.empty() && rest.front() == ':')
                rest = z80asm::scan::trim(rest.substr(1));
            if (!rest.empty() && rest.front() == '=')
                s.kind = SymbolKind::Assign;
            else if (lower(rest.substr(0, 4)) == ".set")
                s.kind = SymbolKind::Set;
            else
                s.kind = SymbolKind::Equate;
            break;
        }
        case z80asm::SymbolDefinition::Macro:
            // '(' right after the name, with no blank between, makes a macro with parameters:
            // "#define SQR(x) ..." is a Macro, and "#define MAX 9" is a Define.
            s.kind = !after.empty() && after.front() == '(' ? SymbolKind::Macro : SymbolKind::Define;
            break;
        }

        // The trailing comment wins. Without one, the unbroken block of comment lines directly
        // above is used, stopping at code, a blank line or a section heading, and joined top to
        // bottom with line breaks.
        s.comment = commentOf(text);
        if (s.comment.empty() && f) {
            std::vector<std::string> above;
            for (int l = line - 1;
                 l >= 0 && isCommentLine(f->lines[size_t(l)]) && !isSectionHeading(f->lines[size_t(l)]); --l)
                above.push_back(commentOf(f->lines[size_t(l)]));
            std::reverse(above.begin(), above.end());
            for (const std::string &c : above)
                s.comment += (s.comment.empty() ? "" : "\n") + c;
        }
        // Only equates can be ROM calls. Each file's section flags are worked out once, the first
        // time a symbol of that file needs them.
        if (f && line >= 0 && (s.kind == SymbolKind::Assign || s.kind == SymbolKind::Equate)) {
            std::vector<bool> &sections = romCallSections[f];
            if (sections.empty()) {
                bool inSection = false;
                // A heading containing ROM_CALL opens a section, and any other heading closes it.
                // The heading line takes the new state.
                for (const std::string &l : f->lines) {
                    if (isSectionHeading(l))
                        inSection = l.find("ROM_CALL") != std::string::npos;
                    sections.push_back(inSection);
                }
            }
            s.romCall = size_t(line) < sections.size() && sections[size_t(line)];
        }
        // A label on a line with a '"', such as `msg: .db "HI",0`, keeps every byte that line
        // assembled as its text, for hover.
        if (s.kind == SymbolKind::Label && f && line >= 0 && line < int(f->records.size())
            && f->records[size_t(line)] >= 0 && code.find('"') != std::string_view::npos) {
            const z80asm::LineRecord &r = m_result.lines[size_t(f->records[size_t(line)])];
            s.text = std::string(r.bytes.begin(), r.bytes.end());
        }
        m_symbols.push_back(std::move(s));
    }
}

// Scans every symbol for an exact-case match. A global name returns its first definition. A local
// name prefers the caller's module and otherwise falls back to the first definition in any module.
const Symbol *Analysis::lookup(std::string_view name, const std::string &module) const
{
    const Symbol *any = nullptr;
    for (const Symbol &s : m_symbols) {
        if (s.name != name)
            continue;
        if (!isLocalName(name) || s.module == module)
            return &s;
        if (!any)
            any = &s;
    }
    return any;
}

// Finds every name in every file's lines that matches a symbol and records it as an occurrence.
// The occurrences of one file are stored together, in line and column order, which is the order
// symbolAt's binary search needs.
void Analysis::buildOccurrences()
{
    // emplace keeps the first symbol of a repeated name, as lookup does. The views point into
    // m_symbols, which does not change while this runs.
    std::unordered_map<std::string_view, size_t> byName; // the first of each name
    // Locals by module and name: a name like `_loop` may stand in every module.
    std::unordered_map<std::string, size_t> locals;
    std::vector<std::string> definitionKeys;
    for (size_t i = 0; i < m_symbols.size(); ++i) {
        const Symbol &s = m_symbols[i];
        byName.emplace(s.name, i);
        if (isLocalName(s.name))
            locals.emplace(s.module + ' ' + s.name, i);
        definitionKeys.push_back(key(s.definition.path));
    }
    const std::string noModule;
    for (const auto &entry : m_files) {
        const FileLines &f = *entry.second;
        const std::string *path = f.document ? &m_options.documentPath : &f.path;
        const size_t first = m_occurrences.size();
        for (size_t line = 0; line < f.lines.size(); ++line) {
            const std::string &text = f.lines[line];
            for (const Word &w : namesIn(text)) {
                const std::string_view name = std::string_view(text).substr(w.start, w.end - w.start);
                const auto found = byName.find(name);
                if (found == byName.end())
                    continue;
                size_t symbol = found->second;
                if (isLocalName(name)) {
                    // A line with no record has no module, so it can only pair with a local
                    // defined outside any module. If no pair is found, the first symbol of that
                    // name stays.
                    const std::string &module = f.records[line] >= 0 ? m_result.lines[size_t(f.records[line])].module
                                                                     : noModule;
                    const auto local = locals.find(module + ' ' + std::string(name));
                    if (local != locals.end())
                        symbol = local->second;
                }
                const Symbol &s = m_symbols[symbol];
                const Range range{{int(line), int(w.start)}, {int(line), int(w.end)}};
                // An occurrence is the definition only when it is in the defining file and covers
                // exactly the definition's range.
                const bool definition = definitionKeys[symbol] == entry.first && s.definition.range == range;
                m_occurrences.push_back({symbol, path, range, definition});
            }
        }
        // The half-open span [first, end) of this file's occurrences.
        m_fileOccurrences[entry.first] = {first, m_occurrences.size()};
    }
}

// Places each assembler message on a line and range of the file it belongs to. It also adds a hint
// for every label defined in the document that nothing uses.
void Analysis::buildDiagnostics()
{
    const std::vector<z80asm::LineRecord> &records = m_result.lines;
    const FileLines &document = *m_files.at(std::string());
    // Messages name a file as the source names it, and a line.
    std::unordered_map<std::string, std::vector<size_t>> recordsByPlace;
    if (!m_result.diagnostics.empty()) {
        for (size_t i = 0; i < records.size(); ++i)
            recordsByPlace[records[i].file + '\n' + std::to_string(records[i].line)].push_back(i);
    }
    for (const z80asm::Diagnostic &d : m_result.diagnostics) {
        Diagnostic out;
        out.severity = d.warning ? Severity::Warning : Severity::Error;
        out.message = d.message;
        out.path = m_options.documentPath;
        size_t record = records.size();
        const auto place = recordsByPlace.find(d.file + '\n' + std::to_string(d.line));
        if (place != recordsByPlace.end()) {
            // Several records may share a name and line. The first is taken unless it comes from
            // an include named like the document, in which case later ones are tried. If none is
            // in the main file, the last is kept.
            for (size_t i : place->second) {
                record = i;
                // An include may carry the document's own file name: the document wins.
                if (records[i].inMain || m_options.documentPath.empty() || d.file != fileNameOf(m_options.documentPath))
                    break;
            }
        }
        const int line = std::max(0, d.line - 1);
        std::string text;
        if (record < records.size() && !records[record].inMain) {
            out.inInclude = true;
            out.path = normalPath(records[record].path);
            text = records[record].text;
            size_t main = record;
            while (main > 0 && !records[main].inMain)
                --main;
            const int includeLine = records[main].inMain ? records[main].line - 1 : 0;
            out.documentRange = statementRange(includeLine, lineText({}, includeLine));
        } else {
            text = line < int(document.lines.size()) ? document.lines[size_t(line)] : std::string();
        }
        out.range = statementRange(line, text);
        // A message about a name underlines the name, not the whole statement.
        const size_t colon = d.message.rfind(": ");
        if (colon != std::string::npos) {
            const std::string name = d.message.substr(colon + 2);
            for (const Word &w : namesIn(text)) {
                if (std::string_view(text).substr(w.start, w.end - w.start) == name) {
                    out.range = {{line, int(w.start)}, {line, int(w.end)}};
                    break;
                }
            }
        }
        if (!out.inInclude)
            out.documentRange = out.range;
        m_diagnostics.push_back(std::move(out));
    }

    // Only non-definition occurrences count as uses, so a label that is only defined has 0.
    std::vector<int> uses(m_symbols.size(), 0);
    for (const Occurrence &o : m_occurrences) {
        if (!o.definition)
            ++uses[o.symbol];
    }
    for (size_t i = 0; i < m_symbols.size(); ++i) {
        const Symbol &s = m_symbols[i];
        // Only labels defined in the document get the hint; unused labels in includes are left
        // alone.
        if (s.kind != SymbolKind::Label || uses[i] > 0 || !isDocument(s.definition.path))
            continue;
        Diagnostic hint;
        hint.severity = Severity::Hint;
        hint.unusedLabel = true;
        hint.message = "label " + s.name + " is never used";
        hint.path = s.definition.path;
        hint.range = s.definition.range;
        hint.documentRange = s.definition.range;
        m_diagnostics.push_back(std::move(hint));
    }
}

// Linear scan, compared by key so any spelling of the path matches.
std::vector<Symbol> Analysis::documentSymbols(const std::string &path) const
{
    const std::string fileKey = key(path);
    std::vector<Symbol> list;
    for (const Symbol &s : m_symbols) {
        if (key(s.definition.path) == fileKey)
            list.push_back(s);
    }
    return list;
}

// Binary search for the first occurrence on the cursor's line, then a scan across that line. Both
// ends of a name are inclusive, so a cursor just after "loop" still finds it. The word's range is
// written to word when it is given.
const Symbol *Analysis::symbolAt(const std::string &path, Position position, Range *word) const
{
    const auto found = m_fileOccurrences.find(key(path));
    if (found == m_fileOccurrences.end())
        return nullptr;
    const auto begin = m_occurrences.begin() + std::ptrdiff_t(found->second.first);
    const auto end = m_occurrences.begin() + std::ptrdiff_t(found->second.second);
    auto it = std::lower_bound(begin, end, position.line,
                               [](const Occurrence &o, int line) { return o.range.start.line < line; });
    for (; it != end && it->range.start.line == position.line; ++it) {
        if (position.column >= it->range.start.column && position.column <= it->range.end.column) {
            if (word)
                *word = it->range;
            return &m_symbols[it->symbol];
        }
    }
    return nullptr;
}

// A symbol under the cursor wins; otherwise an include line may lead to its file.
std::optional<Location> Analysis::definition(const std::string &path, Position position) const
{
    if (const Symbol *s = symbolAt(path, position))
        return s->definition;
    return includedFileAt(path, position);
}

// Recognises `#include "name"` or `#include <name>` with the # in any case after leading blanks.
// The cursor must be within the quotes or brackets, both ends included.
std::optional<Location> Analysis::includedFileAt(const std::string &path, Position position) const
{
    // `#include "file"`: the file is where the name leads.
    const std::string line = lineText(path, position.line);
    size_t i = 0;
    while (i < line.size() && isSpace(line[i]))
        ++i;
    if (line.compare(i, 1, "#") != 0 || !z80asm::scan::equalsNoCase(std::string_view(line).substr(i + 1, 7), "include"))
        return std::nullopt;
    // Steps past '#' and the seven letters of include.
    i += 8;
    while (i < line.size() && isSpace(line[i]))
        ++i;
    if (i >= line.size() || (line[i] != '"' && line[i] != '<'))
        return std::nullopt;
    const size_t close = line.find(line[i] == '"' ? '"' : '>', i + 1);
    if (close == std::string::npos || position.column < int(i) || position.column > int(close))
        return std::nullopt;
    std::string name = line.substr(i + 1, close - i - 1);
    // Backslashes become '/' so fileNameOf can split the name.
    std::replace(name.begin(), name.end(), '\\', '/');
    // The assembler read it right after the #include line, wherever it found it.
    const FileLines *f = file(path);
    if (f && position.line < int(f->records.size()) && f->records[size_t(position.line)] >= 0) {
        const size_t record = size_t(f->records[size_t(position.line)]) + 1;
        if (record < m_result.lines.size() && m_result.lines[record].line == 1) {
            const std::string found = normalPath(m_result.lines[record].path);
            if (lower(fileNameOf(found)) == lower(fileNameOf(name)))
                return Location{found, {{0, 0}, {0, 0}}};
        }
    }
    // Otherwise the name is resolved against the document's folder, or taken as is when absolute,
    // and used only if it is an existing regular file.
    const std::string folder = m_options.documentPath.empty() ? normalPath(".")
                                                              : folderOf(normalPath(m_options.documentPath));
    const std::string candidate = normalPath(!name.empty() && name[0] == '/' ? name : folder + "/" + name);
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error))
        return Location{candidate, {{0, 0}, {0, 0}}};
    return std::nullopt;
}

// Every occurrence of the symbol under the cursor, with each line's text. Document references come
// first, then other files by path, then by position; stable_sort keeps the remaining ties in
// occurrence order.
std::vector<Reference> Analysis::references(const std::string &path, Position position, bool includeDefinition) const
{
    std::vector<Reference> list;
    const Symbol *s = symbolAt(path, position);
    if (!s)
        return list;
    const size_t index = size_t(s - m_symbols.data());
    for (const Occurrence &o : m_occurrences) {
        if (o.symbol != index || (o.definition && !includeDefinition))
            continue;
        list.push_back({{*o.path, o.range}, lineText(*o.path, o.range.start.line), o.definition});
    }
    std::stable_sort(list.begin(), list.end(), [this](const Reference &a, const Reference &b) {
        const bool da = isDocument(a.location.path);
        const bool db = isDocument(b.location.path);
        if (da != db)
            return da;
        if (a.location.path != b.location.path)
            return a.location.path < b.location.path;
        return a.location.range.start < b.location.range.start;
    });
    return list;
}

PrepareRenameResult Analysis::prepareRename(const std::string &path, Position position) const
{
    PrepareRenameResult out;
    const Symbol *s = symbolAt(path, position, &out.range);
    if (!s) {
        out.error = "There is no label, equate or macro here to rename.";
        return out;
    }
    out.name = s->name;
    // Symbols defined in shipped includes cannot be renamed, because their definitions could not
    // be edited.
    if (s->shipped) {
        out.error = s->name + " is defined in " + fileNameOf(s->definition.path)
                    + ", which ships with the build and is never changed.";
        return out;
    }
    out.ok = true;
    return out;
}

// The checks run in this order: the symbol must be renameable, an unchanged name succeeds with no
// edits, the new name must be a valid label, locality must not change, and the name must not
// collide. Only then are the edits built.
RenameResult Analysis::rename(const std::string &path, Position position, const std::string &newName) const
{
    RenameResult out;
    const PrepareRenameResult prepared = prepareRename(path, position);
    if (!prepared.ok) {
        out.error = prepared.error;
        return out;
    }
    // Not null: prepareRename already found a symbol here.
    const Symbol *s = symbolAt(path, position);
    if (newName == s->name) {
        out.ok = true;
        return out;
    }
    const std::string problem = labelNameProblem(newName);
    if (!problem.empty()) {
        out.error = problem;
        return out;
    }
    if (isLocalName(s->name) != isLocalName(newName)) {
        out.error = isLocalName(s->name)
                        ? s->name + " is local to its module: its new name must start with _."
                        : "A name that starts with _ is local to its module; " + s->name + " is not local.";
        return out;
    }
    for (const Symbol &other : m_symbols) {
        // A global name collides with any symbol of that name. A local name collides only within
        // the same module.
        if (other.name == newName && (!isLocalName(newName) || other.module == s->module)) {
            out.error = newName + " is already defined ("
                        + fileNameOf(other.definition.path.empty() ? "document" : other.definition.path) + ", line "
                        + std::to_string(other.definition.range.start.line + 1) + ").";
            return out;
        }
    }
    for (const Reference &r : references(path, position, true)) {
        const FileLines *f = file(r.location.path);
        // Uses inside shipped files are left unedited as well.
        if (f && f->shipped)
            continue;
        out.edits.push_back({r.location.path, r.location.range, newName});
    }
    out.ok = true;
    return out;
}

std::vector<InactiveRegion> Analysis::inactiveRegions(const std::string &path) const
{
    std::vector<InactiveRegion> regions;
    const FileLines *f = file(path);
    if (!f)
        return regions;
    const std::string name = f->document ? m_options.documentPath : f->path;
    for (size_t line = 0; line < f->active.size(); ++line) {
        if (f->active[line])
            continue;
        if (!regions.empty() && regions.back().lastLine == int(line) - 1)
            regions.back().lastLine = int(line);
        else
            regions.push_back({name, int(line), int(line)});
    }
    return regions;
}

namespace {

std::string kindTitle(SymbolKind kind)
{
    switch (kind) {
    case SymbolKind::Label: return "label";
    case SymbolKind::Equate: return "equate (.equ)";
    case SymbolKind::Assign: return "equate (=)";
    case SymbolKind::Set: return "variable (.set)";
    case SymbolKind::Define: return "#define";
    case SymbolKind::Macro: return "macro";
    }
    return {};
}

// Defines and macros have no numeric value to show, compare or offer as an address.
bool hasValue(SymbolKind kind)
{
    return kind != SymbolKind::Define && kind != SymbolKind::Macro;
}

std::string symbolDetail(const Symbol &s)
{
    if (hasValue(s.kind))
        return kindTitle(s.kind) + " = " + valueText(s.value);
    return kindTitle(s.kind);
}

// The statement of `code` that holds `column`, and where it starts.
std::string_view statementAt(std::string_view code, size_t column, size_t &offset)
{
    for (std::string_view statement : z80asm::scan::splitStatements(code)) {
        const size_t start = size_t(statement.data() - code.data());
        if (column >= start && column <= start + statement.size()) {
            offset = start;
            return statement;
        }
    }
    offset = code.size();
    return {};
}

// Where the operation word of a statement starts: after a column-1 label and
// its colon, past blanks.
size_t operationStart(std::string_view statement, bool atLineStart)
{
    size_t i = 0;
    if (atLineStart && !statement.empty() && !isSpace(statement[0])) {
        while (i < statement.size() && !z80asm::chars::isLabelEnd(statement[i]))
            ++i;
        if (i < statement.size() && statement[i] == ':')
            ++i;
    }
    while (i < statement.size() && isSpace(statement[i]))
        ++i;
    return i;
}

// Built once on first use. A word of several kinds gives one entry per kind: C comes out both as a
// register and as a condition.
const std::vector<DialectWord> &dialectWords()
{
    static const std::vector<DialectWord> words = [] {
        std::vector<DialectWord> list;
        for (const z80asm::wordtable::Word &w : z80asm::wordtable::Words) {
            const std::string name = lower(w.name);
            if (w.kinds & z80asm::wordtable::Mnemonic)
                list.push_back({name, CompletionKind::Mnemonic});
            if (w.kinds & z80asm::wordtable::Register)
                list.push_back({name, CompletionKind::Register});
            if (w.kinds & z80asm::wordtable::Condition)
                list.push_back({name, CompletionKind::Condition});
            if (w.kinds & z80asm::wordtable::Directive)
                list.push_back({"." + name, CompletionKind::Directive});
            if (w.kinds & z80asm::wordtable::Preprocessor)
                list.push_back({"#" + name, CompletionKind::Preprocessor});
        }
        return list;
    }();
    return words;
}

// A ROM call is shown as such whatever its kind.
CompletionKind completionKindOf(const Symbol &s)
{
    if (s.romCall)
        return CompletionKind::RomCall;
    switch (s.kind) {
    case SymbolKind::Label: return CompletionKind::Label;
    case SymbolKind::Equate:
    case SymbolKind::Assign:
    case SymbolKind::Set: return CompletionKind::Equate;
    case SymbolKind::Define:
    case SymbolKind::Macro: return CompletionKind::Macro;
    }
    return CompletionKind::Label;
}

} // namespace

// Three tries in order: a symbol under the cursor, then the statement's mnemonic, then any other
// dialect word under the cursor. found stays false when none applies.
Hover Analysis::hover(const std::string &path, Position position) const
{
    Hover h;
    Range word;
    if (const Symbol *s = symbolAt(path, position, &word)) {
        h.found = true;
        h.range = word;
        std::string text = s->name + ": " + kindTitle(s->kind);
        if (hasValue(s->kind))
            text += "\nvalue: " + valueText(s->value);
        if (!s->text.empty())
            text += "\ntext: " + charactersText(s->text);
        else if (s->kind != SymbolKind::Label && hasValue(s->kind) && s->value >= 0x20 && s->value < 0x7F)
            text += "\nas a character: '" + std::string(1, char(s->value)) + "'";
        // A define or macro has no value, so its definition line's code is shown instead.
        if (!hasValue(s->kind)) {
            const std::string line = lineText(s->definition.path, s->definition.range.start.line);
            text += "\n" + std::string(z80asm::scan::trim(z80asm::scan::stripComment(line)));
        }
        const std::string where = isDocument(s->definition.path)
                                      ? (m_options.documentPath.empty() ? std::string("this document")
                                                                        : fileNameOf(m_options.documentPath))
                                      : fileNameOf(s->definition.path);
        text += "\ndefined in " + where + ", line " + std::to_string(s->definition.range.start.line + 1);
        if (!s->comment.empty())
            text += "\n\n" + s->comment;
        h.text = std::move(text);
        h.picture = spriteHoverText(*this, *s);
        return h;
    }

    const std::string line = lineText(path, position.line);
    const std::string_view code = z80asm::scan::stripComment(line);
    size_t offset = 0;
    const std::string_view statement = statementAt(code, size_t(std::max(0, position.column)), offset);
    if (statement.empty())
        return h;
    // Only the first statement of a line (offset 0) can carry a label.
    const size_t start = operationStart(statement, offset == 0);
    size_t end = start;
    while (end < statement.size() && z80asm::chars::isIdentChar(statement[end]))
        ++end;
    const std::string_view mnemonic = statement.substr(start, end - start);
    const size_t column = std::min(code.size(), size_t(std::max(0, position.column)));
    // Any cursor off a recognised mnemonic falls through to the dialect-word lookup.
    if (mnemonic.empty() || column < offset + start || column > offset + end
        || !(z80asm::wordtable::kindsOf(mnemonic) & z80asm::wordtable::Mnemonic)) {
        // A register, a condition or a directive: one line on what it is.
        size_t wordStart = column;
        while (wordStart > 0 && z80asm::chars::isIdentChar(line[wordStart - 1]))
            --wordStart;
        size_t wordEnd = column;
        while (wordEnd < code.size() && z80asm::chars::isIdentChar(line[wordEnd]))
            ++wordEnd;
        // A '.' or '#' right before the word is included, so ".org" and "#include" are looked up
        // whole.
        if (wordStart > 0 && (line[wordStart - 1] == '.' || line[wordStart - 1] == '#'))
            --wordStart;
        if (wordStart == wordEnd)
            return h;
        const std::string spelled = line.substr(wordStart, wordEnd - wordStart);
        // C after JP, JR, CALL or RET and before a comma (or alone after RET) is the carry condition.
        const std::string operation = z80asm::scan::upper(mnemonic);
        const std::string_view rest = std::string_view(line).substr(wordEnd, code.size() - wordEnd);
        const bool branch = operation == "JP" || operation == "JR" || operation == "CALL" || operation == "RET";
        // The word must come after the mnemonic and, unless the mnemonic is RET, be followed by a
        // comma. In "jp c,loop" the C is the condition; in "ld c,a" it is the register.
        const bool condition = branch && offset + start + mnemonic.size() < wordStart
                               && (z80asm::scan::trim(rest).substr(0, 1) == "," || operation == "RET");
        const std::string info = dialectWordInfo(spelled, condition);
        if (info.empty())
            return h;
        h.found = true;
        h.range = {{position.line, int(wordStart)}, {position.line, int(wordEnd)}};
        h.text = info;
        return h;
    }
    h.found = true;
    h.range = {{position.line, int(offset + start)}, {position.line, int(offset + end)}};
    h.text = mnemonicHover(path, position.line, statement.substr(start), mnemonic);
    return h;
}

// Encodes the statement as the assembler would at this line's address, with symbols valued from
// this analysis. It adds the bytes, their T-states, the instruction's description and its flags.
std::string Analysis::mnemonicHover(const std::string &path, int line, std::string_view statement,
                                    std::string_view mnemonic) const
{
    const std::string_view operands = z80asm::scan::trim(statement.substr(mnemonic.size()));
    const std::string module = moduleAt(path, line);
    int32_t address = 0;
    // The address of the line's first record, or 0 when the line has no record.
    if (const FileLines *f = file(path); f && line < int(f->records.size()) && f->records[size_t(line)] >= 0)
        address = m_result.lines[size_t(f->records[size_t(line)])].address;
    const z80asm::ExpressionEvaluator evaluator(address, [this, &module](std::string_view name) {
        z80asm::SymbolValue v;
        // Only valued symbols are Known. A define, a macro or an unknown name is handed back
        // untouched.
        if (const Symbol *s = lookup(name, module); s && hasValue(s->kind)) {
            v.state = z80asm::SymbolValue::Known;
            v.value = s->value;
        }
        return v;
    });
    z80asm::InstructionEncoder encoder(evaluator, address);
    std::vector<uint8_t> bytes;
    const z80asm::InstructionEncoder::Outcome outcome = encoder.encode(z80asm::scan::upper(mnemonic), operands, bytes);

    const InstructionInfo info = instructionInfo(mnemonic, operands);
    std::string text = std::string(z80asm::scan::trim(statement));
    if (!info.description.empty())
        text += "\n" + info.description;
    // Without bytes, the encoder's error, if it has one, replaces the bytes and T-states.
    if (outcome == z80asm::InstructionEncoder::Outcome::UnknownMnemonic || bytes.empty()) {
        if (!encoder.error().empty())
            text += "\n" + encoder.error();
    } else {
        const std::string_view raw(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        text += "\nbytes: " + bytesText(raw) + " (" + std::to_string(bytes.size())
                + (bytes.size() == 1 ? " byte)" : " bytes)");
        const z80asm::Cycles cycles = z80asm::cyclesOf(bytes.data(), bytes.size());
        // A conditional instruction shows both its taken and its not-taken timing.
        if (cycles.conditional())
            text += "\nT-states: " + std::to_string(cycles.taken) + " taken, " + std::to_string(cycles.notTaken)
                    + " not taken";
        else if (cycles.known())
            text += "\nT-states: " + std::to_string(cycles.taken);
    }
    if (!info.flags.empty())
        text += "\nflags: " + info.flags;
    return text;
}

// Offers completions for the word ending at the cursor. The choice depends on a '.' or '#' sigil,
// on whether the word is the operation or an operand, and on a branch or ROM_CALL around it.
CompletionList Analysis::completions(const std::string &path, Position position) const
{
    CompletionList list;
    const std::string line = lineText(path, position.line);
    const size_t column = std::min(line.size(), size_t(std::max(0, position.column)));
    const std::string_view before = std::string_view(line).substr(0, column);
    // Nothing to offer inside a comment or a string.
    if (z80asm::scan::stripComment(before).size() < before.size())
        return list;
    size_t start = column;
    // '.' is a name character, so a leading '.' is already inside [start, column).
    while (start > 0 && isNameChar(line[start - 1]))
        --start;
    // A word after `.` or `#` is a directive; `.` is also a name character, so
    // it may already lead the word.
    char sigil = 0;
    if (start < column && line[start] == '.') {
        sigil = '.';
    } else if (start > 0 && line[start - 1] == '#') {
        sigil = '#';
        --start;
    }
    list.replace = {{position.line, int(start)}, {position.line, int(column)}};
    // A word in column 1 with no sigil is a label being written, so nothing is offered, though the
    // replace range is still set.
    if (start == 0 && sigil == 0)
        return list; // a label being written in column 1

    const std::string module = moduleAt(path, position.line);
    auto addSymbols = [&](bool romCallsOnly, bool macrosOnly) {
        for (const Symbol &s : m_symbols) {
            if (romCallsOnly && !s.romCall)
                continue;
            if (macrosOnly && hasValue(s.kind))
                continue;
            if (isLocalName(s.name) && s.module != module)
                continue;
            list.items.push_back({s.name, completionKindOf(s), symbolDetail(s), s.comment});
        }
    };

    // Inside ROM_CALL( only the ROM calls make sense.
    const std::string_view code = before.substr(0, start);
    // An unclosed "ROM_CALL(" before the word limits the offer to ROM calls.
    const size_t call = code.rfind("ROM_CALL(");
    if (call != std::string_view::npos && code.find(')', call) == std::string_view::npos) {
        addSymbols(true, false);
        return list;
    }

    size_t offset = 0;
    const std::string_view statement = statementAt(before, start, offset);
    const size_t operation = operationStart(statement, offset == 0);
    // True when the word stands at or before the operation start, so it is the mnemonic or
    // directive rather than an operand.
    const bool atOperation = offset + operation >= start;
    if (!sigil && !atOperation) {
        // A branch goes to a label (or an address an equate names), after a condition: never to a register.
        size_t wordEnd = operation;
        while (wordEnd < statement.size() && z80asm::chars::isIdentChar(statement[wordEnd]))
            ++wordEnd;
        const std::string mnemonic = lower(statement.substr(operation, wordEnd - operation));
        const bool branch = mnemonic == "call" || mnemonic == "jp" || mnemonic == "jr" || mnemonic == "djnz";
        // Only once the cursor is past the whole mnemonic. Without a comma yet, conditions come
        // first: none for DJNZ, and only Z, NZ, C and NC for JR. Then every valued symbol in scope
        // follows, but no register.
        if (branch && offset + wordEnd <= start) {
            const std::string_view operands = before.substr(offset + wordEnd, start - (offset + wordEnd));
            const bool firstOperand = operands.find(',') == std::string_view::npos;
            if (firstOperand && mnemonic != "djnz") {
                for (const DialectWord &w : dialectWords()) {
                    const bool relative = w.label == "z" || w.label == "nz" || w.label == "c" || w.label == "nc";
                    if (w.kind == CompletionKind::Condition && (mnemonic != "jr" || relative))
                        list.items.push_back({w.label, w.kind, "condition", {}});
                }
            }
            for (const Symbol &sym : m_symbols) {
                if (!hasValue(sym.kind) || (isLocalName(sym.name) && sym.module != module))
                    continue;
                list.items.push_back({sym.name, completionKindOf(sym), symbolDetail(sym), sym.comment});
            }
            return list;
        }
    }
    for (const DialectWord &w : dialectWords()) {
        const bool directive = w.kind == CompletionKind::Directive || w.kind == CompletionKind::Preprocessor;
        if (sigil) {
            // After '.' only directives are offered, and after '#' only preprocessor words.
            if (!directive || w.label[0] != sigil)
                continue;
        } else if (atOperation ? !(w.kind == CompletionKind::Mnemonic || directive)
                               : !(w.kind == CompletionKind::Register || w.kind == CompletionKind::Condition)) {
            continue;
        }
        Completion c{w.label, w.kind, {}, {}};
        if (w.kind == CompletionKind::Mnemonic) {
            c.detail = "instruction";
            c.documentation = instructionInfo(w.label).description;
        } else {
            c.detail = w.kind == CompletionKind::Register    ? "register"
                       : w.kind == CompletionKind::Condition ? "condition"
                                                             : "directive";
        }
        list.items.push_back(std::move(c));
    }
    // At the operation only defines and macros are added, since they can stand in for a statement.
    // In operands every in-scope symbol is added.
    if (!sigil)
        addSymbols(false, atOperation);
    return list;
}

// Returns why name cannot be a label, or an empty string when it can. The checks run in order:
// empty, first character, every character, then any word of the dialect in any case. "hl" is
// refused as a register, "nz" as a condition, and "C" as a register, since registers are tested
// first.
std::string labelNameProblem(std::string_view name)
{
    if (name.empty())
        return "A label needs a name.";
    if (!isIdentStart(name[0]))
        return std::string(name) + " is not a valid label: a label starts with a letter or _.";
    for (char c : name) {
        if (!isNameChar(c))
            return std::string(name) + " is not a valid label: a label holds only letters, digits, _ and '.'.";
    }
    const unsigned kinds = z80asm::wordtable::kindsOf(name);
    if (kinds & z80asm::wordtable::Register)
        return std::string(name) + " is a register, not a valid label.";
    if (kinds & z80asm::wordtable::Condition)
        return std::string(name) + " is a condition, not a valid label.";
    if (kinds & z80asm::wordtable::Mnemonic)
        return std::string(name) + " is an instruction, not a valid label.";
    // Directives follow a `.` or `#`, so `title` may be a label; EQU alone stands bare.
    if (z80asm::scan::equalsNoCase(name, "EQU"))
        return std::string(name) + " is a directive, not a valid label.";
    return {};
}

} // namespace z80lang
