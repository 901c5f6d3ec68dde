/*
 * Assembles a document's text and answers questions about that one assembly: its symbols, the
 * definition a name refers to, the bytes and cycles of a range of lines, the listing and the error
 * count. IncludeSearch turns Qt paths into the file-name-encoded strings the assembler takes.
 * assemble runs either the language analysis, which holds the result, or, for a text above
 * AnalysisLimit, a bare assembler whose result the model owns; m_result points into whichever
 * exists and the other is reset. assemble also indexes the records of the main source's lines,
 * which definition and count use to map document lines to records. Every query gives an empty
 * answer before the first assemble.
 */
#include "codemodel/codemodel.h"

#include "asm/assembler.h"
#include "asm/listing.h"
#include "lang/analysis.h"

#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>
#include <optional>

namespace {

// The return after the switch is reached only by a value outside the three enumerators.
ProgramSymbol::Kind kindOf(z80asm::SymbolDefinition::Kind kind)
{
    switch (kind) {
    case z80asm::SymbolDefinition::Label: return ProgramSymbol::Kind::Label;
    case z80asm::SymbolDefinition::Equate: return ProgramSymbol::Kind::Equate;
    case z80asm::SymbolDefinition::Macro: return ProgramSymbol::Kind::Macro;
    }
    return ProgramSymbol::Kind::Label;
}

} // namespace

IncludeSearch IncludeSearch::forSource(const QString &sourcePath, const QString &shippedFolder,
                                       const QStringList &shippedNames)
{
    IncludeSearch includes;
    // An untitled document gets no folder beside it, so only shipped files can be included.
    if (!sourcePath.isEmpty())
        includes.folders << QFileInfo(sourcePath).absolutePath();
    includes.shippedFolder = shippedFolder;
    includes.shippedNames = shippedNames;
    return includes;
}

std::vector<std::string> IncludeSearch::folderPaths() const
{
    std::vector<std::string> paths;
    // encodeName gives the local file-system encoding, matching the paths the assembler opens.
    for (const QString &folder : folders)
        paths.push_back(QFile::encodeName(folder).toStdString());
    return paths;
}

std::vector<std::string> IncludeSearch::shippedPaths() const
{
    // The build folder is searched as the batch searches it: only the files
    // it ships, never a copy another build left there.
    std::vector<std::string> paths;
    // Without a shipped folder no shipped paths are given, even when names are listed.
    if (shippedFolder.isEmpty())
        return paths;
    for (const QString &name : shippedNames)
        paths.push_back(QFile::encodeName(shippedFolder + QLatin1Char('/') + name).toStdString());
    return paths;
}

CodeModel::CodeModel() = default;
CodeModel::~CodeModel() = default;

const z80asm::AssemblyResult *CodeModel::result() const
{
    return m_result;
}

void CodeModel::assemble(const QByteArray &text, const QString &sourcePath, const IncludeSearch &includes)
{
    z80lang::AnalysisOptions options;
    options.documentPath = QFile::encodeName(sourcePath).toStdString();
    // The build folder is searched as the batch searches it: only the files
    // it ships, never a copy another build left there.
    options.includeFolders = includes.folderPaths();
    options.shippedIncludes = includes.shippedPaths();
    // The texts are copied into a shared map that the callback owns, so it stays valid for as long
    // as options holds the callback. Keys are encoded like the folder paths so the assembler's
    // paths match; a file not found there gives null, and is read from disk.
    if (!includes.openTexts.isEmpty()) {
        auto texts = std::make_shared<std::map<std::string, std::string>>();
        for (auto it = includes.openTexts.constBegin(); it != includes.openTexts.constEnd(); ++it)
            texts->emplace(QFile::encodeName(it.key()).toStdString(), it.value().toStdString());
        options.openText = [texts](const std::string &path) -> const std::string * {
            const auto found = texts->find(path);
            return found == texts->end() ? nullptr : &found->second;
        };
    }
    // A source of megabytes is assembled only when a command needs it, and
    // the engine's answers (diagnostics for every line, references) cost
    // many times its assembly there: it gets the assembly alone.
    if (text.size() > AnalysisLimit) {
        z80asm::Assembler assembler(options.includeFolders);
        assembler.setShippedIncludes(options.shippedIncludes);
        // Resetting the analysis makes analysis() null for the large text, and m_result then
        // points only at the owned result.
        m_analysis.reset();
        m_ownResult = std::make_unique<z80asm::AssemblyResult>(
            assembler.assembleText(std::string_view(text.constData(), size_t(text.size())), "document"));
        m_result = m_ownResult.get();
    } else {
        m_ownResult.reset();
        m_analysis = std::make_unique<z80lang::Analysis>(std::string_view(text.constData(), size_t(text.size())),
                                                         std::move(options));
        m_result = &m_analysis->result();
    }
    m_sourcePath = sourcePath;

    m_mainLineRecords.clear();
    const std::vector<z80asm::LineRecord> &lines = m_result->lines;
    for (int i = 0; i < int(lines.size()); ++i) {
        if (lines[size_t(i)].inMain)
            m_mainLineRecords << i;
    }
}

QList<ProgramSymbol> CodeModel::symbols() const
{
    QList<ProgramSymbol> list;
    if (!m_result)
        return list;
    list.reserve(qsizetype(m_result->symbols.size()));
    // Rebuilt from the result on each call; names and modules are read as Latin-1, paths in the
    // local 8-bit encoding.
    for (const z80asm::SymbolDefinition &d : m_result->symbols) {
        ProgramSymbol s;
        s.name = QString::fromLatin1(d.name.data(), qsizetype(d.name.size()));
        s.kind = kindOf(d.kind);
        s.value = d.value;
        s.module = QString::fromLatin1(d.module.data(), qsizetype(d.module.size()));
        // Text assembled from memory has no path: that is the document.
        s.path = d.path.empty() ? QString() : QString::fromLocal8Bit(d.path.data(), qsizetype(d.path.size()));
        s.line = d.line;
        list << s;
    }
    return list;
}

std::optional<ProgramSymbol> CodeModel::definition(const QString &name, int line) const
{
    if (!m_result || name.isEmpty())
        return std::nullopt;
    // The .module in force at line decides between locals of the same name.
    QString module;
    // Only names starting with '_' look up a module; other names, and lines out of range, search
    // with the empty module.
    if (name.startsWith(QLatin1Char('_')) && line >= 1 && line <= m_mainLineRecords.size()) {
        const std::string &scope = m_result->lines[size_t(m_mainLineRecords.at(line - 1))].module;
        module = QString::fromLatin1(scope.data(), qsizetype(scope.size()));
    }
    std::optional<ProgramSymbol> any;
    // An exact module match wins; otherwise the first definition of that name. Example: _loop in
    // modules A and B seen from a line in C gives A's.
    for (const ProgramSymbol &s : symbols()) {
        if (s.name != name)
            continue;
        if (s.module == module)
            return s;
        if (!any)
            any = s;
    }
    return any;
}

CodeCount CodeModel::count(int first, int last) const
{
    CodeCount total;
    if (!m_result || first < 1 || last < first || m_mainLineRecords.isEmpty())
        return total;
    const std::vector<z80asm::LineRecord> &lines = m_result->lines;
    // begin is line first's first record, end is line last+1's first record, or the end of the
    // records when last is the final line or beyond. A first past the document gives begin equal
    // to the end, so nothing is counted.
    const int begin = m_mainLineRecords.value(first - 1, int(lines.size()));
    const int end = last < m_mainLineRecords.size() ? m_mainLineRecords.at(last) : int(lines.size());
    for (int i = begin; i < end; ++i) {
        const z80asm::LineRecord &record = lines[size_t(i)];
        if (!record.inMain || record.bytes.empty())
            continue;
        total.bytes += qint64(record.bytes.size());
        total.taken += record.cycles.taken;
        total.notTaken += record.cycles.notTaken;
        ++total.statements;
    }
    return total;
}

QByteArray CodeModel::listing() const
{
    // Before the first assemble there is no result, so the listing is empty.
    if (!m_result)
        return {};
    const std::string text = z80asm::formatListing(*m_result);
    return QByteArray(text.data(), qsizetype(text.size()));
}

int CodeModel::errorCount() const
{
    return m_result ? int(m_result->errors.size()) : 0;
}
