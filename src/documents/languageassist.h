#pragma once

#include "documents/textbox.h"

#include <QByteArray>
#include <QImage>
#include <QObject>

#include <memory>
#include <vector>

class CodeModel;
class frmNotePad;
namespace z80lang {
class Analysis;
}

// What the language engine says of a document, shown in its text box as the
// user types: the marks of the latest assembly (errors and warnings, unused
// labels, lines an #if leaves out), a note about the name or instruction the
// mouse rests on, and the list of completions as a name is typed. It knows
// no language itself: every answer comes from the code model's analysis, and
// what it asks of the text is only where words start. Owned by its document
// window, whose text box and code model it uses.
class LanguageAssist : public QObject {
    Q_OBJECT

public:
    explicit LanguageAssist(frmNotePad &document);

    // Shows the marks of the latest assembly when it describes the text as
    // it is; with no code model (not a Z80 source) the marks go.
    void showAssembly();
    // The note for position: the messages of the marks under it, then what
    // the engine says of the word there. Shown once the assembly is in.
    void hover(qint64 position);
    // Opens the list of completions by itself where it helps: after an
    // instruction's operand separator, inside ROM_CALL( and at the second
    // character of a name; never in a comment.
    void characterTyped(char character);

    // The note hover shows for position, from model (for tests and hover).
    QString noteAt(const CodeModel &model, qint64 position) const;
    // The sprite the label at position names, scaled up; null when none.
    QImage pictureAt(const CodeModel &model, qint64 position) const;

private:
    // What the engine offers for a word at one place of one assembly: the
    // entries sorted once, so that each letter only narrows them.
    struct Offer {
        int line = 0;
        QByteArray lead;      // the line up to the word, as assembled
        int replaceStart = 0; // the column where a choice starts replacing
        QList<TextBox::Completion> entries;
        std::vector<QByteArray> keys; // TextBox::completionKey of each entry's name
    };

    // Where the word starts that the list is offered for, or -1 for no list.
    qint64 offerStart(char character) const;
    // False when the assembly read the line up to the word otherwise.
    bool complete(const CodeModel &model, qint64 wordStart);
    std::shared_ptr<const Offer> offerFor(const CodeModel &model, const z80lang::Analysis &analysis, int line,
                                          const QByteArray &lead);
    // Shows the entries of offer that begin as the word typed so far.
    void show(const std::shared_ptr<const Offer> &offer, qint64 lineStart);
    void characterDeleted();
    // A list typed for before the line was assembled may show now.
    void assemblyArrived();

    frmNotePad &m_document;
    TextBox &m_box;
    // The offers of the latest assembly that has been asked, the most recent last.
    std::weak_ptr<const CodeModel> m_offersModel;
    std::vector<std::shared_ptr<const Offer>> m_offers;
    std::shared_ptr<const Offer> m_shown; // the offer in the list shown
    qint64 m_shownLineStart = 0;
    qint64 m_shownPrefix = 0; // the length of the word the entries shown were chosen by
    qint64 m_pending = -1;    // where the word starts whose list waits for an assembly
};
