#pragma once

#include "langtypes.h"

#include "asm/assembler.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace z80lang {

// One assembly of a document and the includes it reaches, and every answer
// an editor asks of it: diagnostics, hover, completion, definition,
// references, rename, symbols and inactive regions. Built once per version of
// the text (off the GUI thread in the editor); every query is const and
// safe from several threads at once. Owns the assembly and a copy of each
// file's lines as the assembler read them.
class Analysis {
public:
    Analysis(std::string_view text, AnalysisOptions options);
    ~Analysis();
    Analysis(const Analysis &) = delete;
    Analysis &operator=(const Analysis &) = delete;

    const AnalysisOptions &options() const { return m_options; }
    const z80asm::AssemblyResult &result() const { return m_result; }

    // Errors and warnings of the assembly, then a hint for each label of the
    // document that nothing uses.
    const std::vector<Diagnostic> &diagnostics() const { return m_diagnostics; }

    // Every label, equate and macro, in the order the program defines them.
    const std::vector<Symbol> &symbols() const { return m_symbols; }
    // The symbols defined in the file `path` (empty: the document).
    std::vector<Symbol> documentSymbols(const std::string &path = {}) const;

    // The document's path (as given) and every include it reached.
    std::vector<std::string> files() const;
    // Whether `path` names the document itself.
    bool isDocument(const std::string &path) const;
    // A line of a file the assembly read, without its line end; empty if none.
    std::string lineText(const std::string &path, int line) const;

    Hover hover(const std::string &path, Position position) const;
    CompletionList completions(const std::string &path, Position position) const;
    // The definition of the name at `position`; on an #include's file name, the file's start.
    std::optional<Location> definition(const std::string &path, Position position) const;
    std::vector<Reference> references(const std::string &path, Position position, bool includeDefinition = true) const;
    PrepareRenameResult prepareRename(const std::string &path, Position position) const;
    RenameResult rename(const std::string &path, Position position, const std::string &newName) const;

    std::vector<InactiveRegion> inactiveRegions(const std::string &path = {}) const;

    // The symbol the word at `position` names, as seen from there; nullptr
    // when it names none.
    const Symbol *symbolAt(const std::string &path, Position position, Range *word = nullptr) const;

private:
    struct FileLines;
    struct Occurrence {
        size_t symbol;
        const std::string *path; // the document's path or the include's, both owned here
        Range range;
        bool definition;
    };

    void buildFiles();
    void buildSymbols();
    void buildOccurrences();
    void buildDiagnostics();
    const FileLines *file(const std::string &path) const;
    std::optional<Location> includedFileAt(const std::string &path, Position position) const;
    std::string key(const std::string &path) const;
    std::string moduleAt(const std::string &path, int line) const;
    const Symbol *lookup(std::string_view name, const std::string &module) const;
    std::string mnemonicHover(const std::string &path, int line, std::string_view statement,
                              std::string_view mnemonic) const;

    AnalysisOptions m_options;
    z80asm::AssemblyResult m_result;
    std::map<std::string, std::unique_ptr<FileLines>> m_files; // by key(path)
    std::vector<Symbol> m_symbols;
    std::vector<Occurrence> m_occurrences;                              // file by file, each in line order
    std::map<std::string, std::pair<size_t, size_t>> m_fileOccurrences; // by key(path): first, past last
    std::vector<Diagnostic> m_diagnostics;
};

// Whether `name` may be a label: a letter or `_` first, then letters, digits,
// `_` and `.`, and no word of the dialect (mnemonic, register, condition,
// directive). Empty when valid, else why not.
std::string labelNameProblem(std::string_view name);

// A path as the engine names files: absolute and normal (no `.`, `..` or
// doubled `/`); empty stays empty.
std::string normalPath(const std::string &path);

// The last part of a path.
std::string fileNameOf(const std::string &path);

} // namespace z80lang
