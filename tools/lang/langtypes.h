#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the language engine answers, in plain C++: the editor's code model and
// the language server both turn these into their own forms.
//
// Lines count from 0. Columns count bytes of the line from 0 (a tab is one
// column): the editor's text box works in bytes, and the server converts to
// the client's units. A path is the engine's name for a file: the document's
// own path as the caller gave it (empty for a document without a file), or
// an include as found on disk, made absolute and normal (no `.` or `..`).
namespace z80lang {

struct Position {
    int line = 0;
    int column = 0;
    bool operator==(const Position &o) const { return line == o.line && column == o.column; }
    bool operator<(const Position &o) const { return line < o.line || (line == o.line && column < o.column); }
};

struct Range {
    Position start;
    Position end; // just past the last byte
    bool operator==(const Range &o) const { return start == o.start && end == o.end; }
};

struct Location {
    std::string path;
    Range range;
};

enum class Severity { Error, Warning, Hint };

struct Diagnostic {
    Severity severity = Severity::Error;
    std::string message;
    // Where the problem stands: the statement, or the name it is about.
    std::string path;
    Range range;
    // Where the document shows it: the same place for a line of the document,
    // the #include line that leads to it for a line of an include.
    Range documentRange;
    bool inInclude = false;
    bool unusedLabel = false; // a hint: a label defined and never used
};

enum class SymbolKind {
    Label,  // a location: `name:` or a name in column 1 before code
    Equate, // .equ or EQU
    Assign, // =
    Set,    // .set: may take new values
    Define, // #define without parameters
    Macro,  // #define with parameters
};

// A name the program defines.
struct Symbol {
    std::string name;
    SymbolKind kind = SymbolKind::Label;
    int32_t value = 0;    // labels and equates; 0 for macros
    std::string module;   // the .module a local (`_`) label belongs to
    Location definition;  // the name where it is defined
    std::string comment;  // on its line, else the comment lines just above it
    bool shipped = false; // defined in an include the build ships (crash82.inc)
    bool romCall = false; // a ROM routine reached through ROM_CALL
    std::string text;     // for a label on a .db/.text line: its string's characters
};

struct Hover {
    bool found = false;
    Range range;      // the word hovered
    std::string text; // plain text, lines separated by '\n'
    // A picture the label names, as text rows (sprites.h); shown apart from
    // `text`, in a fixed-width block.
    std::string picture;
};

enum class CompletionKind { Mnemonic, Register, Condition, Directive, Preprocessor, Label, Equate, Macro, RomCall };

struct Completion {
    std::string label; // what is inserted
    CompletionKind kind = CompletionKind::Label;
    std::string detail;        // kind and value, e.g. "equate = 88B8h (35000)"
    std::string documentation; // the definition's comment, a mnemonic's description
};

struct CompletionList {
    Range replace; // the part of the word already typed, which a choice replaces
    std::vector<Completion> items;
};

struct Reference {
    Location location;
    std::string lineText; // the line as written, without its line end
    bool definition = false;
};

struct TextEdit {
    std::string path;
    Range range;
    std::string newText;
};

struct PrepareRenameResult {
    bool ok = false;
    std::string error; // why the name cannot be renamed
    Range range;       // the name under the position
    std::string name;
};

struct RenameResult {
    bool ok = false;
    std::string error;           // why not, in words for the user
    std::vector<TextEdit> edits; // every file's edits, in file then position order
};

// Lines of a file that a skipped #if/#ifdef/#ifndef/#else branch leaves out.
struct InactiveRegion {
    std::string path;
    int firstLine = 0;
    int lastLine = 0; // inclusive
};

// How a document is assembled, as a build would assemble it.
struct AnalysisOptions {
    std::string documentPath; // the document's file; empty while it has none
    // Where includes are looked up, in order; empty: the folder of
    // documentPath (the working folder without one).
    std::vector<std::string> includeFolders;
    // Files the build ships (crash82.inc): found by file name when no folder
    // holds them, and never renamed in.
    std::vector<std::string> shippedIncludes;
    // The text of a file open in an editor (path as the assembler looks it
    // up, made absolute and normal), or nullptr to read the disk.
    std::function<const std::string *(const std::string &path)> openText;
};

} // namespace z80lang
