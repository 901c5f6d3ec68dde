#include "documents/languageassist.h"

#include "asm/charclass.h"
#include "asm/instructionencoder.h"
#include "asm/sourcescan.h"
#include "codemodel/codemodel.h"
#include "codemodel/spriteimage.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "lang/analysis.h"
#include "lang/sprites.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <climits>
#include <string_view>

namespace {

QString fromEngine(const std::string &text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

TextBox::Mark::Kind kindOf(z80lang::Severity severity)
{
    switch (severity) {
    case z80lang::Severity::Error: return TextBox::Mark::Kind::Error;
    case z80lang::Severity::Warning: return TextBox::Mark::Kind::Warning;
    case z80lang::Severity::Hint: return TextBox::Mark::Kind::Hint;
    }
    return TextBox::Mark::Kind::Error;
}

// Contexts an assembly's list is kept for; a few lines' worth of typing.
constexpr size_t KeptOffers = 8;

std::string_view viewOf(QByteArrayView bytes)
{
    return std::string_view(bytes.data(), size_t(bytes.size()));
}

// True when the last statement of code (a line up to the caret, no comment)
// is an instruction: its operands are what the list helps with.
bool inInstruction(std::string_view code)
{
    using z80asm::chars::isIdentChar;
    using z80asm::chars::isSpace;
    const std::vector<std::string_view> statements = z80asm::scan::splitStatements(code);
    if (statements.empty())
        return false;
    std::string_view statement = statements.back();
    size_t at = 0;
    // A label in column 1 comes first.
    if (statements.size() == 1) {
        while (at < statement.size() && !isSpace(statement[at]) && statement[at] != ':')
            ++at;
        if (at < statement.size() && statement[at] == ':')
            ++at;
    }
    while (at < statement.size() && isSpace(statement[at]))
        ++at;
    std::string mnemonic;
    for (; at < statement.size() && isIdentChar(statement[at]); ++at)
        mnemonic += char(statement[at] >= 'a' && statement[at] <= 'z' ? statement[at] - 'a' + 'A' : statement[at]);
    return !mnemonic.empty() && z80asm::InstructionEncoder::isMnemonic(mnemonic);
}

} // namespace

LanguageAssist::LanguageAssist(frmNotePad &document)
    : QObject(&document)
    , m_document(document)
    , m_box(*document.Text1)
{
    connect(&document, &frmNotePad::assemblyChanged, this, &LanguageAssist::showAssembly);
    connect(&document, &frmNotePad::assemblyChanged, this, &LanguageAssist::assemblyArrived);
    connect(&m_box, &TextBox::hoverRequested, this, &LanguageAssist::hover);
    // Scintilla narrows or closes a list shown after it has told of the
    // character: a new list waits until it has.
    connect(&m_box, &TextBox::characterTyped, this, &LanguageAssist::characterTyped, Qt::QueuedConnection);
    connect(&m_box, &TextBox::completionCharacterDeleted, this, &LanguageAssist::characterDeleted,
            Qt::QueuedConnection);
}

void LanguageAssist::showAssembly()
{
    const DocumentCodeModel *model = m_document.codeModel();
    if (!model) {
        m_box.setMarks({});
        return;
    }
    // Marks of text that has changed since would land beside their places;
    // the marks shown move with the text until the next assembly is in.
    if (!model->isCurrent())
        return;
    const z80lang::Analysis *analysis = model->latest()->analysis();
    if (!analysis)
        return;
    QList<TextBox::Mark> marks;
    for (const z80lang::Diagnostic &d : analysis->diagnostics()) {
        TextBox::Mark mark;
        mark.kind = kindOf(d.severity);
        const z80lang::Range &range = d.documentRange;
        mark.start = m_box.positionAt(range.start.line, range.start.column);
        mark.length = m_box.positionAt(range.end.line, range.end.column) - mark.start;
        mark.message = fromEngine(d.message);
        // Shown at the #include line that leads to it: say where it really is.
        if (d.inInclude)
            mark.message =
                tr("%1 line %2: %3")
                    .arg(QFileInfo(QString::fromLocal8Bit(d.path.data(), qsizetype(d.path.size()))).fileName())
                    .arg(d.range.start.line + 1)
                    .arg(mark.message);
        marks << mark;
    }
    for (const z80lang::InactiveRegion &region : analysis->inactiveRegions()) {
        TextBox::Mark mark;
        mark.kind = TextBox::Mark::Kind::Inactive;
        mark.start = m_box.positionAt(region.firstLine, 0);
        mark.length = m_box.positionAt(region.lastLine, INT_MAX) - mark.start;
        marks << mark;
    }
    m_box.setMarks(marks);
}

void LanguageAssist::hover(qint64 position)
{
    if (!m_document.codeModel() || !m_document.assemblesAsTyped())
        return;
    QPointer<TextBox> box(&m_box);
    m_document.whenAssembled([this, box, position](const CodeModel &model) {
        // The text may have changed while it was assembled: the position then
        // means something else, and the mouse will rest again.
        if (box && m_document.codeModel()->isCurrent())
            m_box.showTip(position, noteAt(model, position), pictureAt(model, position));
    });
}

QString LanguageAssist::noteAt(const CodeModel &model, qint64 position) const
{
    QStringList parts;
    for (TextBox::Mark::Kind kind :
         {TextBox::Mark::Kind::Error, TextBox::Mark::Kind::Warning, TextBox::Mark::Kind::Hint}) {
        if (m_box.hasMark(position, kind)) {
            parts << m_box.markMessages(m_box.lineOf(position));
            break;
        }
    }
    if (const z80lang::Analysis *analysis = model.analysis()) {
        const qint64 line = m_box.lineOf(position);
        const z80lang::Position at{int(line), int(position - m_box.lineStartOf(position))};
        const z80lang::Hover hover = analysis->hover({}, at);
        if (hover.found && !hover.text.empty())
            parts << fromEngine(hover.text);
    }
    return parts.join(QLatin1String("\n\n"));
}

QImage LanguageAssist::pictureAt(const CodeModel &model, qint64 position) const
{
    const z80lang::Analysis *analysis = model.analysis();
    if (!analysis)
        return {};
    const z80lang::Position at{int(m_box.lineOf(position)), int(position - m_box.lineStartOf(position))};
    const z80lang::Symbol *symbol = analysis->symbolAt({}, at);
    if (!symbol)
        return {};
    const std::optional<z80lang::Sprite> sprite = z80lang::spriteOfSymbol(*analysis, *symbol);
    if (!sprite)
        return {};
    return spriteimage::imageOf(*sprite, spriteimage::scaleFor(sprite->image.width, sprite->image.height, 128));
}

void LanguageAssist::characterTyped(char character)
{
    // Scintilla narrows a list shown as the word grows.
    if (!m_document.codeModel() || m_box.isCompletionShown())
        return;
    const qint64 wordStart = offerStart(character);
    if (wordStart < 0)
        return;
    const std::shared_ptr<const CodeModel> latest = m_document.codeModel()->latest();
    if (latest && complete(*latest, wordStart))
        return;
    // The latest assembly read the line otherwise. The list waits for the
    // assembly that a pause in typing brings: typing on at speed asks for
    // none, and leaves the word before it comes.
    m_pending = wordStart;
}

void LanguageAssist::assemblyArrived()
{
    if (m_pending < 0 || !m_document.codeModel() || m_box.isCompletionShown()) {
        m_pending = -1;
        return;
    }
    const qint64 caret = m_box.caretPosition();
    const QByteArrayView word = m_box.rangeView(m_pending, caret);
    if (m_pending < m_box.lineStartOf(caret) || m_pending > caret
        || !std::all_of(word.begin(), word.end(), z80asm::chars::isNameChar)) {
        m_pending = -1;
        return;
    }
    const std::shared_ptr<const CodeModel> latest = m_document.codeModel()->latest();
    // Still an older text: the next assembly brings the line.
    if (latest && complete(*latest, m_pending))
        m_pending = -1;
}

qint64 LanguageAssist::offerStart(char character) const
{
    using z80asm::chars::isDigit;
    using z80asm::chars::isNameChar;
    const qint64 caret = m_box.caretPosition();
    const qint64 lineStart = m_box.lineStartOf(caret);
    const QByteArrayView before = m_box.rangeView(lineStart, caret);
    // Told late, after more keys: the caret is no longer where it was typed.
    if (before.isEmpty() || before.back() != character)
        return -1;
    const std::string_view code = z80asm::scan::stripComment(viewOf(before));
    if (code.size() < size_t(before.size()))
        return -1;
    if (character == ',')
        return inInstruction(code) ? caret : -1;
    if (character == '(')
        return before.endsWith("ROM_CALL(") ? caret : -1;
    if (!isNameChar(character))
        return -1;
    qint64 wordStart = before.size();
    while (wordStart > 0 && isNameChar(before.at(wordStart - 1)))
        --wordStart;
    // Once, at the second character: a name the list does not know is not
    // asked for again at every further letter.
    if (before.size() - wordStart != 2 || isDigit(before.at(wordStart)))
        return -1;
    return lineStart + wordStart;
}

bool LanguageAssist::complete(const CodeModel &model, qint64 wordStart)
{
    const z80lang::Analysis *analysis = model.analysis();
    if (!analysis)
        return false;
    const qint64 caret = m_box.caretPosition();
    const qint64 lineStart = m_box.lineStartOf(caret);
    if (wordStart < lineStart || wordStart > caret)
        return true; // the word is gone
    // The engine reads the line as it was assembled: its answer holds while
    // the line up to the word is unchanged, whatever has been typed in the word.
    const int line = int(m_box.lineOf(caret));
    const QByteArray lead = m_box.rangeView(lineStart, wordStart).toByteArray();
    const std::string assembled = analysis->lineText({}, line);
    if (assembled.size() < size_t(lead.size()) || QByteArrayView(assembled.data(), lead.size()) != lead)
        return false;
    show(offerFor(model, *analysis, line, lead), lineStart);
    return true;
}

std::shared_ptr<const LanguageAssist::Offer> LanguageAssist::offerFor(const CodeModel &model,
                                                                      const z80lang::Analysis &analysis, int line,
                                                                      const QByteArray &lead)
{
    // Kept for the latest assembly only: a newer one forgets the older's.
    const std::shared_ptr<const CodeModel> latest = m_document.codeModel()->latest();
    const bool keep = latest.get() == &model;
    if (m_offersModel.lock() != latest || !keep) {
        m_offers.clear();
        m_offersModel = keep ? latest : std::weak_ptr<const CodeModel>();
    }
    for (const std::shared_ptr<const Offer> &offer : m_offers) {
        if (offer->line == line && offer->lead == lead)
            return offer;
    }

    const z80lang::CompletionList list = analysis.completions({}, {line, int(lead.size())});
    auto offer = std::make_shared<Offer>();
    offer->line = line;
    offer->lead = lead;
    offer->replaceStart = std::clamp(list.replace.start.column, 0, int(lead.size()));
    struct Sorted {
        QByteArray key;
        TextBox::Completion completion;
    };
    std::vector<Sorted> sorted;
    sorted.reserve(list.items.size());
    for (const z80lang::Completion &item : list.items) {
        QByteArray name = QByteArray::fromStdString(item.label);
        QByteArray key = TextBox::completionKey(name);
        sorted.push_back({std::move(key), {std::move(name), QByteArray::fromStdString(item.detail)}});
    }
    std::sort(sorted.begin(), sorted.end(), [](const Sorted &a, const Sorted &b) {
        if (a.key != b.key)
            return a.key < b.key;
        if (a.completion.name != b.completion.name)
            return a.completion.name < b.completion.name;
        return a.completion.detail < b.completion.detail;
    });
    offer->entries.reserve(qsizetype(sorted.size()));
    offer->keys.reserve(sorted.size());
    for (Sorted &s : sorted) {
        if (!offer->entries.isEmpty() && offer->entries.last().name == s.completion.name
            && offer->entries.last().detail == s.completion.detail)
            continue;
        offer->entries << std::move(s.completion);
        offer->keys.push_back(std::move(s.key));
    }
    if (keep) {
        if (m_offers.size() == KeptOffers)
            m_offers.erase(m_offers.begin());
        m_offers.push_back(offer);
    }
    return offer;
}

void LanguageAssist::show(const std::shared_ptr<const Offer> &offer, qint64 lineStart)
{
    const qint64 start = lineStart + offer->replaceStart;
    const qint64 typed = qMax<qint64>(0, m_box.caretPosition() - start);
    // Only the entries that begin as the word does: the list need not lay
    // out the hundreds that cannot match.
    const QByteArray prefix = TextBox::completionKey(m_box.rangeView(start, start + typed));
    const auto first = std::lower_bound(offer->keys.begin(), offer->keys.end(), prefix);
    auto last = first;
    while (last != offer->keys.end() && last->startsWith(prefix))
        ++last;
    const qsizetype from = qsizetype(first - offer->keys.begin());
    m_box.showCompletions(typed, offer->entries.mid(from, qsizetype(last - first)));
    m_shown = m_box.isCompletionShown() ? offer : nullptr;
    m_shownLineStart = lineStart;
    m_shownPrefix = typed;
}

void LanguageAssist::characterDeleted()
{
    // Back past the letters the list was chosen by: entries it left out may match again.
    if (!m_shown || !m_box.isCompletionShown())
        return;
    const qint64 typed = m_box.caretPosition() - (m_shownLineStart + m_shown->replaceStart);
    if (typed >= 0 && typed < m_shownPrefix)
        show(std::shared_ptr<const Offer>(m_shown), m_shownLineStart);
}
