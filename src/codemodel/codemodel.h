#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace z80asm {
struct AssemblyResult;
}
namespace z80lang {
class Analysis;
}

// A name the document's program defines, where it is defined, and what it is.
struct ProgramSymbol {
    enum class Kind { Label, Equate, Macro };
    QString name;
    Kind kind = Kind::Label;
    qint32 value = 0;
    QString module; // the .module a `_` local belongs to
    QString path;   // the file that defines it; empty: the document itself
    int line = 0;   // from 1
};

// What the selected statements cost: bytes written and clock cycles, taken
// and not taken (equal when no conditional instruction is among them).
struct CodeCount {
    qint64 bytes = 0;
    qint64 taken = 0;
    qint64 notTaken = 0;
    int statements = 0; // lines that wrote bytes
};

// Where a document's includes are found, as a build finds them: in folders
// in order (beside the source), then among the files that ship with the
// build batch. The build folder also keeps copies of sources built earlier,
// which a build never reads, so only the shipped names count there.
struct IncludeSearch {
    QStringList folders;
    QString shippedFolder;    // empty: none
    QStringList shippedNames; // relative to shippedFolder
    // The text of files open in other windows with changes not yet saved,
    // by absolute path: what the program reads in place of the disk.
    QHash<QString, QByteArray> openTexts;

    // As a build searches for the source at sourcePath (empty: untitled).
    static IncludeSearch forSource(const QString &sourcePath, const QString &shippedFolder,
                                   const QStringList &shippedNames);
    // The assembler's own terms: the folders, the shipped files' paths.
    std::vector<std::string> folderPaths() const;
    std::vector<std::string> shippedPaths() const;
};

// The code model of a document: the text of the window (saved or not) as the
// project's own assembler reads it, with its includes found exactly as a
// build would find them. Holds one assembly; the owner decides when the text
// is assembled again (DocumentCodeModel does so off the GUI thread).
class CodeModel {
public:
    CodeModel();
    ~CodeModel();

    // Assembles text; sourcePath is the document's file (empty while it has
    // none). Each include is read once.
    void assemble(const QByteArray &text, const QString &sourcePath, const IncludeSearch &includes);
    bool isEmpty() const { return !m_result; }

    // Every label, equate and macro, in the order the program defines them.
    QList<ProgramSymbol> symbols() const;
    // The definition of name (exact, case included) as seen from line (from
    // 1) of the document: a `_` local of the .module in force there comes
    // first. Nothing when the program does not define it.
    std::optional<ProgramSymbol> definition(const QString &name, int line) const;
    // Bytes and cycles of the document's own lines first to last (from 1).
    CodeCount count(int first, int last) const;

    // The TASM-style listing of the assembly, with its column of clock cycles.
    QByteArray listing() const;
    // Errors (not warnings) the assembler found.
    int errorCount() const;

    const z80asm::AssemblyResult *result() const;
    // What the language engine knows of the assembly (null before assemble,
    // and for a text over AnalysisLimit): diagnostics, hover, completions,
    // references, rename edits.
    const z80lang::Analysis *analysis() const { return m_analysis.get(); }

    static constexpr qsizetype AnalysisLimit = 1024 * 1024;

private:
    std::unique_ptr<z80lang::Analysis> m_analysis;
    std::unique_ptr<z80asm::AssemblyResult> m_ownResult; // without an analysis
    const z80asm::AssemblyResult *m_result = nullptr;
    QString m_sourcePath;
    // Index of the first record of each main-source line; the lines of an
    // include sit between its #include line and the next line of the document.
    QList<int> m_mainLineRecords;
};
