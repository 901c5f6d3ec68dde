#pragma once

#include "cycles.h"
#include "macrotable.h"
#include "wordtable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace z80asm {

class ExpressionEvaluator;

// A problem found in the source, with the file (as the source names it) and the
// 1-based line where it stands.
struct Diagnostic {
    std::string file;
    int line = 0;
    std::string message;
    // A warning does not fail the build: TASM accepts what it describes.
    bool warning = false;
};

// A name the program defines, and where: what Go to Definition and the list
// of labels show.
struct SymbolDefinition {
    enum Kind { Label, Equate, Macro };
    std::string name; // as written where it is defined
    Kind kind = Label;
    int32_t value = 0;  // labels and equates
    std::string module; // the .module a `_` local belongs to
    std::string file;   // as messages name it
    std::string path;   // the file read; empty for text assembled from memory
    int line = 0;
};

// One line of the sources, in the order the assembler read it (an include's
// lines follow the #include line): where it was placed and what it costs.
struct LineRecord {
    std::string file;
    std::string path;
    int line = 0;
    bool inMain = false;        // a line of the main source, not of an include
    bool active = true;         // false inside a branch #if/#ifdef/#else skips
    std::string module;         // the .module in force where the line starts
    int32_t address = 0;        // where its first byte went (or the location counter)
    std::vector<uint8_t> bytes; // every byte the line wrote
    Cycles cycles;              // summed over the line's instructions
    std::string text;           // the line as written
};

// A symbol named by `.export`, with its final value.
struct ExportedSymbol {
    std::string name;
    int32_t value = 0;
};

// A symbol table `.sym FILE` or `.avsym FILE` asked for; the caller writes it.
// A source names such files only in its own folder or below.
struct SymbolFileRequest {
    std::string file;    // as the source names it
    std::string path;    // the file to write: `file` in the main source's folder
    std::string folder;  // the main source's folder, which the file must not leave
    bool avocet = false; // .avsym: Avocet's layout
};

struct AssemblyResult {
    bool ok() const { return errors.empty(); }
    bool fileError = false;                // the source or an include could not be read
    std::vector<Diagnostic> errors;        // in source order
    std::vector<Diagnostic> diagnostics;   // errors and warnings, in source order
    std::vector<std::string> echoes;       // what `.echo` printed, in order
    std::vector<uint8_t> image;            // lowest to highest address written, gaps 00
    int32_t origin = 0;                    // the address of image[0]
    std::vector<SymbolDefinition> symbols; // labels and equates as defined, then macros
    std::vector<LineRecord> lines;         // every line read in the second pass
    std::vector<ExportedSymbol> exports;   // in the order .export named them
    std::vector<SymbolFileRequest> symbolFiles;
};

// Two-pass assembler for the TASM dialect of Z80 sources. The first pass lays
// out addresses and collects labels; the second evaluates, checks ranges,
// writes the bytes and reports every problem once. The preprocessor runs in
// both passes, so `#if` sees the labels defined above it.
class Assembler {
public:
    // Labels and `.equ`/`=` names are case-sensitive, as TASM runs without
    // `-i`; IgnoreCase is its `-i`: a name that matches no label exactly
    // matches one that differs only in case (the first defined).
    enum class LabelCase { Sensitive, IgnoreCase };

    // Includes are looked up in these folders, in order; with none, in the folder
    // of the main source.
    explicit Assembler(std::vector<std::string> includeDirs = {}, LabelCase labelCase = LabelCase::Sensitive);

    // Files an include may also name, by their file name in any case, when no
    // include folder holds it: what a build folder ships (the shell's own
    // include), never whatever else lies there.
    void setShippedIncludes(std::vector<std::string> paths) { m_shippedIncludes = std::move(paths); }

    // Text an editor holds for a file (by the path the assembler found), read
    // in place of the disk's; nullptr: read the disk.
    using OpenText = std::function<const std::string *(const std::string &path)>;
    void setOpenText(OpenText openText) { m_openText = std::move(openText); }

    // Assembles the file at `path`; messages name it `displayName`.
    AssemblyResult assembleFile(const std::string &path, const std::string &displayName);

    // Assembles source text held in memory.
    AssemblyResult assembleText(std::string_view text, const std::string &displayName = "source");

private:
    struct Symbol {
        int32_t value = 0;
        bool known = false;
        bool isSet = false;     // defined by .set: may be redefined
        bool isAddress = false; // names a location rather than an .equ value
        int pass = 0;           // the pass that last defined it
        uint64_t ordinal = 0;   // the statement that defined it first
        size_t definition = 0;  // index into m_definitions
    };

    struct Conditional {
        bool active; // lines in the current branch are assembled
        bool taken;  // a branch of this #if has been taken
        bool elseSeen;
        std::string file;
        int line;
    };

    AssemblyResult run(const std::string &text, const std::string &displayName, const std::string &mainFolder);
    void resetPass(int pass);
    void processText(const std::string &text, const std::string &displayName);
    void processLine(std::string_view line);
    void processPreprocessor(wordtable::PreprocessorWord word, const std::string &directive, std::string_view rest);
    void processInclude(std::string_view rest);
    void processStatement(std::string_view statement);
    void processDirective(const std::string &name, std::string_view label, std::string_view operands);
    void processInstruction(const std::string &mnemonic, std::string_view operands);

    // One directive: what it is, its name as written upper-cased (without `.`
    // or `#`), its operand text and an evaluator at the statement's address.
    struct DirectiveCall {
        wordtable::DirectiveName directive;
        const std::string &name;
        std::string_view label;
        std::string_view operands;
        const ExpressionEvaluator &eval;
    };
    using DirectiveHandler = void (Assembler::*)(const DirectiveCall &);
    struct DirectiveEntry {
        DirectiveHandler handler;
        bool namesValue; // the label takes the directive's value, not the address
    };
    static DirectiveEntry directiveEntry(wordtable::DirectiveName directive);

    void directiveEqu(const DirectiveCall &call);
    void directiveOrg(const DirectiveCall &call);
    void directiveBytes(const DirectiveCall &call);
    void directiveWords(const DirectiveCall &call);
    void directiveSkip(const DirectiveCall &call);
    void directiveFill(const DirectiveCall &call);
    void directiveCheck(const DirectiveCall &call);
    void directiveEcho(const DirectiveCall &call);
    void directiveModule(const DirectiveCall &call);
    void directiveNothing(const DirectiveCall &call);
    void directiveByteOrder(const DirectiveCall &call);
    void directiveAddInstr(const DirectiveCall &call);
    void directiveLocalLabelChar(const DirectiveCall &call);
    void directiveExport(const DirectiveCall &call);
    void directiveSymbolFile(const DirectiveCall &call);

    // An instruction added by `.addinstr`, as TASM's table lines give one:
    // the operands' pattern (`*` an expression), the opcode bytes, the whole
    // length and how an operand's value goes in.
    struct AddedInstruction {
        std::string mnemonic; // upper case
        std::string pattern;  // upper case, without blanks; empty: no operands
        std::vector<uint8_t> opcode;
        int size = 0;
        bool relative = false; // R1: one byte relative to the next instruction
        int shift = 0;
        uint32_t orMask = 0;
    };
    bool processAddedInstruction(const std::string &mnemonic, std::string_view operands);
    bool isLocalLabel(std::string_view name) const { return !name.empty() && name[0] == m_localLabelChar; }

    void defineLabel(std::string_view name, int32_t value, bool known, bool isSet, bool isAddress);
    std::string symbolKey(std::string_view name) const;
    const Symbol *findSymbol(std::string_view name) const;
    ExpressionEvaluator evaluator(bool definedAboveOnly = false) const;
    bool evaluateNow(std::string_view expr, int32_t &value, const char *what);
    bool decodeString(std::string_view quoted, std::string &out);
    // The value of one `.db`/`.dw`/`.fill` item, cut to `bits` as TASM does:
    // an empty item is 0, and a value that does not fit keeps its low bits,
    // each with a warning.
    int32_t dataItem(const ExpressionEvaluator &eval, std::string_view item, int bits, const char *what,
                     bool &reported);
    void place(const uint8_t *bytes, size_t count);
    void advance(int32_t count);
    bool active() const { return m_conditionals.empty() || m_conditionals.back().active; }

    // Reported in the second pass only, so each problem appears once.
    void error(std::string message);
    // Reported in whichever pass finds it: for what only the first pass can see.
    void errorNow(std::string message);
    // Reported in the second pass only; does not fail the build.
    void warning(std::string message);

    bool readFile(const std::string &path, const std::string *&text, std::string &why);
    std::string findInclude(const std::string &name) const;

    void recordLine(std::string_view text);
    void finishLine();
    void recordMacro(std::string_view definition);

    std::vector<std::string> m_includeDirs;
    std::vector<std::string> m_searchDirs;
    std::vector<std::string> m_shippedIncludes;
    OpenText m_openText;
    std::map<std::string, std::string> m_files;

    LabelCase m_labelCase;
    std::unordered_map<std::string, Symbol> m_symbols;
    // With LabelCase::IgnoreCase: the upper-cased key of each label and the
    // key of the first label defined with it.
    std::unordered_map<std::string, std::string> m_foldedKeys;
    MacroTable m_macros;
    std::vector<Conditional> m_conditionals;
    std::string m_module;
    int m_pass = 1;
    uint64_t m_ordinal = 0;
    int32_t m_lc = 0;
    int32_t m_statementAddress = 0;
    int m_includeDepth = 0;
    int m_inclusions = 0; // in this pass
    bool m_includeLimitReported = false;
    bool m_phaseErrorReported = false;
    bool m_overflowReported = false;

    const std::string *m_file = nullptr;
    std::string m_path;       // the file being read, as found on disk
    std::string m_mainFolder; // the folder of the main source
    int m_line = 0;

    std::vector<SymbolDefinition> m_definitions;
    std::vector<LineRecord> m_lines;
    size_t m_currentLine = SIZE_MAX; // the record bytes and cycles go to

    std::vector<uint8_t> m_instructionBytes; // reused: one instruction at a time
    std::vector<uint8_t> m_memory;
    std::vector<bool> m_written; // which addresses of m_memory a statement wrote
    int32_t m_lowest = 0;
    int32_t m_highest = -1;

    struct PendingError {
        uint64_t ordinal;
        Diagnostic diagnostic; // an error or a warning
    };
    std::vector<PendingError> m_errors;
    std::vector<std::string> m_echoes;
    bool m_msFirst = false;      // .msfirst: .dw writes the high byte first
    char m_localLabelChar = '_'; // what starts a label local to its .module
    std::vector<AddedInstruction> m_addedInstructions;
    std::vector<std::string> m_exports;
    std::vector<SymbolFileRequest> m_symbolFiles;
    bool m_fileError = false;
};

} // namespace z80asm
