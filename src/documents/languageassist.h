#pragma once

#include <QImage>
#include <QObject>

class CodeModel;
class TextBox;
class frmNotePad;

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
    // Offers the completions for the word before the caret, if the typed
    // character begins or continues one (or opens an argument list).
    void characterTyped(char character);

    // The note hover shows for position, from model (for tests and hover).
    QString noteAt(const CodeModel &model, qint64 position) const;
    // The sprite the label at position names, scaled up; null when none.
    QImage pictureAt(const CodeModel &model, qint64 position) const;

private:
    bool complete(const CodeModel &model, char character);

    frmNotePad &m_document;
    TextBox &m_box;
};
