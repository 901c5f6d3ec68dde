/*
 * Runs the sprite commands on a document: editing the sprite table under the caret, inserting a
 * new sprite, importing a picture file, pasting a clipboard picture and exporting a sprite as PNG.
 * Each command reads the text as lines through documentLines, finds or builds a table, and changes
 * the text through TextBox::applyEdits; messages and questions go through the host's dialogs. New
 * rows go in at the start of the caret's line, under a label the user is asked for.
 */
#include "sprites/spritecommands.h"

#include "asm/sourcescan.h"
#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/safewrite.h"
#include "lang/analysis.h"
#include "lang/sprites.h"
#include "sprites/pictureeditor.h"
#include "sprites/picturefiles.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <climits>

namespace {

// Free functions have no QObject tr, so texts are looked up under the SpriteCommands context.
QString tr(const char *text)
{
    return QCoreApplication::translate("SpriteCommands", text);
}

// The line end the document uses, so inserted rows do not mix line ends.
QByteArray lineEndOf(QByteArrayView text)
{
    // Decided by the first line end: "a\r\nb" gives CRLF, "a\nb\r" gives LF, "a\rb" gives CR; text
    // with no line end at all gets CRLF.
    const qsizetype lf = text.indexOf('\n');
    const qsizetype cr = text.indexOf('\r');
    if (cr >= 0 && lf == cr + 1)
        return "\r\n";
    if (lf >= 0 && (cr < 0 || lf < cr))
        return "\n";
    if (cr >= 0)
        return "\r";
    return "\r\n";
}

QByteArray joined(const std::vector<std::string> &lines, const QByteArray &lineEnd)
{
    QByteArray out;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Lines are separated, not ended: {"a","b"} gives "a", end, "b", so callers add a final
        // end when they need one.
        if (i > 0)
            out += lineEnd;
        out += QByteArray::fromStdString(lines[i]);
    }
    return out;
}

void tell(frmNotePad &document, const QString &text, MessageIcon icon = MessageIcon::Exclamation)
{
    MessageRequest request;
    request.text = text;
    request.title = tr("Sprites");
    request.icon = icon;
    document.host().state().dialogs().showMessage(request);
}

// The table whose label or rows the caret's line is on.
std::optional<z80lang::SpriteTable> tableAtCaret(const TextBox &box)
{
    // The whole document is read into tables on each call; the first table whose label-to-last-row
    // range holds the caret's line is taken.
    const int line = int(box.caretLine());
    for (z80lang::SpriteTable &t : z80lang::readTables(documentLines(box.characters()))) {
        if (line >= t.labelLine && line <= t.lastLine)
            return std::move(t);
    }
    return std::nullopt;
}

// Asks for the label new rows go under; nothing when cancelled.
std::optional<std::string> askLabel(frmNotePad &document, const QString &suggested)
{
    TextRequest request;
    request.title = tr("Sprites");
    request.label = tr("Label of the new sprite:");
    request.value = suggested;
    // Loops until a valid label or a cancel: an invalid name is reported and the question comes
    // back holding what was typed, so it can be corrected.
    for (;;) {
        const TextAnswer answer = document.host().state().dialogs().askText(request);
        if (!answer)
            return std::nullopt;
        // Spaces around the name are dropped before it is checked.
        const std::string name = answer->trimmed().toStdString();
        const std::string problem = z80lang::labelNameProblem(name);
        if (problem.empty())
            return name;
        tell(document, QString::fromStdString(problem));
        request.value = *answer;
    }
}

void insertRows(frmNotePad &document, const std::string &label, const z80lang::Bitmap &picture)
{
    TextBox &box = *document.Text1;
    const QByteArray lineEnd = lineEndOf(box.characters());
    // Rows go in at the start of the caret's line, and the extra line end after them pushes that
    // line down whole.
    const qint64 at = box.lineStartOf(box.caretPosition());
    box.applyEdits({{at, 0, joined(z80lang::newRows(label, picture), lineEnd) + lineEnd}});
}

void insertPicture(frmNotePad &document, const z80lang::Bitmap &picture, const QString &suggested)
{
    // Caught here so an empty picture never leads to a label question.
    if (picture.isEmpty()) {
        tell(document, tr("The picture is empty."));
        return;
    }
    if (const std::optional<std::string> label = askLabel(document, suggested))
        insertRows(document, *label, picture);
}

QString labelFromFileName(const QString &path)
{
    QString name;
    // Keeps ASCII letters and digits; each other character after the first kept one becomes an
    // underscore and leading ones are dropped: "my sprite!.png" gives "my_sprite_", "-x.png" gives
    // "x".
    for (const QChar c : QFileInfo(path).completeBaseName()) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name += c;
        else if (!name.isEmpty())
            name += QLatin1Char('_');
    }
    // A name starting with a digit gets the prefix ("1up" becomes "pic1up"), and a name with
    // nothing kept becomes "pic".
    if (name.isEmpty() || name.at(0).isDigit())
        name.prepend(QLatin1String("pic"));
    return name;
}

} // namespace

void editSprite(frmNotePad &document, PictureEditor &editor)
{
    TextBox &box = *document.Text1;
    const std::optional<z80lang::SpriteTable> table = tableAtCaret(box);
    if (!table) {
        tell(document, tr("Put the caret on a sprite: a label followed by .db rows of numbers."));
        return;
    }
    // The stored bytes are unpacked at the table's row width in bits, so a table of 2 bytes a row
    // opens 16 pixels wide.
    const z80lang::Bitmap picture = z80lang::bitmapOf(table->bytes, table->rowBytes * 8);
    const std::optional<z80lang::Bitmap> edited = editor.edit(
        picture, tr("Edit Sprite %1").arg(QString::fromStdString(table->label)), &document);
    // Cancel or an empty picture leaves the text as it was.
    if (!edited || edited->isEmpty())
        return;
    // Bytes a row round up: a 12-pixel-wide picture gives (12+7)/8 = 2.
    std::vector<std::string> rows = z80lang::rewriteRows(*table, z80lang::bytesOf(*edited), (edited->width + 7) / 8);
    // A size the comment gives must follow the picture, or the rows would read back at the old width.
    const std::string oldSize = std::to_string(picture.width) + "x" + std::to_string(picture.height);
    const std::string newSize = std::to_string(edited->width) + "x" + std::to_string(edited->height);
    const auto withNewSize = [&](std::string line) {
        // stripComment returns the line without its comment, so the difference is the comment's
        // length; the search starts where the comment starts, so a size in the code before it is
        // never touched, and only its first match is replaced, e.g. "; 8x8" becomes "; 16x8".
        const size_t comment = line.size() - z80asm::scan::stripComment(line).size();
        const size_t at = line.find(oldSize, line.size() - comment);
        if (comment > 0 && at != std::string::npos)
            line.replace(at, oldSize.size(), newSize);
        return line;
    };
    QList<TextBox::Edit> edits;
    // The size may be written on the first row or on a label line of its own; both are checked.
    if (!rows.empty())
        rows.front() = withNewSize(rows.front());
    // When the label sits on the first row's line, the rows edit below already covers that line,
    // so no separate edit is made.
    if (table->labelLine != table->firstLine) {
        const std::string labelLine = documentLines(box.characters())[size_t(table->labelLine)];
        const std::string renamed = withNewSize(labelLine);
        // An unchanged label line adds no edit.
        if (renamed != labelLine)
            edits.append(
                {box.positionAt(table->labelLine, 0), qint64(labelLine.size()), QByteArray::fromStdString(renamed)});
    }
    const qint64 start = box.positionAt(table->firstLine, 0);
    // INT_MAX as the column reaches the end of the last row line, so the replacement covers every
    // row but not the line end after them, which joined leaves out as well.
    const qint64 end = box.positionAt(table->lastLine, INT_MAX);
    edits.append({start, end - start, joined(rows, lineEndOf(box.characters()))});
    box.applyEdits(edits);
}

void insertSprite(frmNotePad &document, PictureEditor &editor)
{
    // The label comes first so the editor's title can name it; cancelling it opens no editor.
    const std::optional<std::string> label = askLabel(document, QStringLiteral("sprite"));
    if (!label)
        return;
    // A blank start of 8x8 clear pixels, one byte a row.
    z80lang::Bitmap blank;
    blank.width = 8;
    blank.height = 8;
    blank.pixels.assign(64, 0);
    const std::optional<z80lang::Bitmap> drawn = editor.edit(
        blank, tr("New Sprite %1").arg(QString::fromStdString(*label)), &document);
    if (drawn && !drawn->isEmpty())
        insertRows(document, *label, *drawn);
}

void importPicture(frmNotePad &document)
{
    FileDialogRequest request;
    request.mode = FileDialogMode::Open;
    request.filter = tr("Pictures (*.png;*.pbm)|*.png;*.pbm|All Files (*.*)|*.*|");
    const FileDialogAnswer path = document.host().state().dialogs().showFileDialog(request);
    if (!path)
        return;
    QString error;
    // readPicture holds the size limit; its reason is shown with the path.
    const std::optional<z80lang::Bitmap> picture = picturefiles::readPicture(*path, &error);
    if (!picture) {
        tell(document, tr("Can't read the picture %1: %2").arg(*path, error));
        return;
    }
    // The suggested label comes from the file's name.
    insertPicture(document, *picture, labelFromFileName(*path));
}

void pastePicture(frmNotePad &document)
{
    const QImage image = document.host().state().clipboard().image();
    if (image.isNull()) {
        tell(document, tr("The clipboard holds no picture."));
        return;
    }
    // The clipboard image is already decoded, so its size is checked directly against the same
    // limit and with the same message as a file.
    if (image.width() > picturefiles::MaxWidth || image.height() > picturefiles::MaxHeight) {
        tell(document, tr("The picture is %1x%2; sprites go up to %3x%4.")
                           .arg(image.width())
                           .arg(image.height())
                           .arg(picturefiles::MaxWidth)
                           .arg(picturefiles::MaxHeight));
        return;
    }
    insertPicture(document, picturefiles::bitmapOf(image), QStringLiteral("picture"));
}

void exportSprite(frmNotePad &document)
{
    TextBox &box = *document.Text1;
    const std::optional<z80lang::Sprite> sprite = z80lang::spriteAt(documentLines(box.characters()),
                                                                    int(box.caretLine()));
    if (!sprite) {
        tell(document, tr("Put the caret on a sprite: a label followed by .db rows of numbers."));
        return;
    }
    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    request.filter = tr("PNG Pictures (*.png)|*.png|");
    // The label proposes the file name: a sprite labelled hero offers hero.png.
    request.fileName = QString::fromStdString(sprite->table.label) + QLatin1String(".png");
    request.defaultExtension = QStringLiteral("png");
    const FileDialogAnswer path = document.host().state().dialogs().showFileDialog(request);
    if (!path)
        return;
    QString error;
    // A failed write is shown as critical, with the writer's reason.
    if (!writeFileAtomically(*path, picturefiles::pngOf(*sprite), &error))
        tell(document, tr("Can't write %1: %2").arg(*path, error), MessageIcon::Critical);
}

std::vector<std::string> documentLines(QByteArrayView text)
{
    // Starts with one empty line, so empty text gives one empty line and text ending in a line end
    // gives a last empty line; CRLF ends one line, a lone CR or LF each end one: "a\r\n\rb" gives
    // "a", "", "b".
    std::vector<std::string> lines(1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}
