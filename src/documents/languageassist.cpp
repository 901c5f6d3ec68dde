#include "documents/languageassist.h"

#include "asm/charclass.h"
#include "codemodel/codemodel.h"
#include "codemodel/spriteimage.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "lang/analysis.h"
#include "lang/sprites.h"

#include <QFileInfo>
#include <QPointer>

#include <climits>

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

} // namespace

LanguageAssist::LanguageAssist(frmNotePad &document)
    : QObject(&document)
    , m_document(document)
    , m_box(*document.Text1)
{
    connect(&document, &frmNotePad::assemblyChanged, this, &LanguageAssist::showAssembly);
    connect(&m_box, &TextBox::hoverRequested, this, &LanguageAssist::hover);
    // Scintilla narrows or closes a list shown after it has told of the
    // character: a new list waits until it has.
    connect(&m_box, &TextBox::characterTyped, this, &LanguageAssist::characterTyped, Qt::QueuedConnection);
}

void LanguageAssist::showAssembly()
{
    const DocumentCodeModel *model = m_document.codeModel();
    m_box.setMarkMarginVisible(model != nullptr);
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
    if (!m_document.codeModel() || m_box.isCompletionShown())
        return;
    const std::shared_ptr<const CodeModel> latest = m_document.codeModel()->latest();
    if (latest && complete(*latest, character))
        return;
    // The latest assembly read the line otherwise: ask again of the text as it is.
    if (!m_document.assemblesAsTyped())
        return;
    QPointer<TextBox> box(&m_box);
    m_document.whenAssembled([this, box, character](const CodeModel &model) {
        if (box && !m_box.isCompletionShown())
            complete(model, character);
    });
}

bool LanguageAssist::complete(const CodeModel &model, char character)
{
    using z80asm::chars::isDigit;
    using z80asm::chars::isNameChar;
    const qint64 caret = m_box.caretPosition();
    const qint64 lineStart = m_box.lineStartOf(caret);
    const QByteArrayView before = m_box.rangeView(lineStart, caret);
    qint64 wordStart = before.size();
    while (wordStart > 0 && isNameChar(before.at(wordStart - 1)))
        --wordStart;
    const bool opening = character == '(' || character == '#';
    if (!opening && (!isNameChar(character) || wordStart == before.size() || isDigit(before.at(wordStart))))
        return true; // nothing to complete
    const z80lang::Analysis *analysis = model.analysis();
    if (!analysis)
        return false;
    // The engine reads the line as it was assembled: its answer holds while
    // the line up to the word is unchanged, whatever has been typed in the word.
    const int line = int(m_box.lineOf(caret));
    const std::string assembled = analysis->lineText({}, line);
    if (qint64(assembled.size()) < wordStart || QByteArrayView(assembled.data(), wordStart) != before.first(wordStart))
        return false;
    const z80lang::CompletionList list = analysis->completions({}, {line, int(wordStart)});
    QList<TextBox::Completion> completions;
    completions.reserve(qsizetype(list.items.size()));
    for (const z80lang::Completion &item : list.items)
        completions << TextBox::Completion{fromEngine(item.label), fromEngine(item.detail)};
    if (!completions.isEmpty())
        m_box.showCompletions(qMax<qint64>(0, before.size() - list.replace.start.column), completions);
    return true;
}
