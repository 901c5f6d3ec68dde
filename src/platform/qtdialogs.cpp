/*
 * Maps the program's dialog requests onto Qt's message box, file dialog and input dialog, each run
 * modally over the parent window, and maps the results back to answers. Cancelling a file, number
 * or text dialog gives an empty optional. Message and input boxes are widened to show their title
 * whole, the message box through a spacer added to its grid. Filter strings in the pipe-separated
 * form are turned into Qt name filters before the file dialog shows them.
 */
#include "platform/qtdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QSpacerItem>

MessageAnswer QtDialogs::showMessage(const MessageRequest &request)
{
    QMessageBox box(parentWindow());
    box.setWindowTitle(request.title);
    box.setText(request.text);
    // Plain text, so a message holding '<' or a path is shown as written and not read as markup.
    box.setTextFormat(Qt::PlainText);
    switch (request.icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    makeRoomForTitle(box);
    switch (request.buttons) {
    case MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MessageButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // With no default answer given, QMessageBox picks a default button itself.
    if (request.defaultAnswer) {
        switch (*request.defaultAnswer) {
        case MessageAnswer::Ok: box.setDefaultButton(QMessageBox::Ok); break;
        case MessageAnswer::Yes: box.setDefaultButton(QMessageBox::Yes); break;
        case MessageAnswer::No: box.setDefaultButton(QMessageBox::No); break;
        case MessageAnswer::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
        }
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    default:
        // Escape or the close box on a Yes/No box: the safe answer.
        if (request.buttons == MessageButtons::YesNo)
            return MessageAnswer::No;
        if (request.buttons == MessageButtons::YesNoCancel)
            return MessageAnswer::Cancel;
        // A box with only Ok gives Ok however it was closed.
        return MessageAnswer::Ok;
    }
}

int QtDialogs::titleWidth(const QString &title)
{
    // The window manager draws the title, usually in bold, between the
    // frame's icon and its buttons; a box narrower than that shows the
    // title cut short ("Q... 82").
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Six line heights leave room for the frame's icon and buttons on both sides; e.g. a title 120
    // pixels wide in a font 16 pixels high needs 120 + 96 = 216 pixels.
    return metrics.horizontalAdvance(title) + 6 * metrics.height();
}

void QtDialogs::makeRoomForTitle(QMessageBox &box)
{
    // QMessageBox sizes itself to its text and ignores a minimum width; a
    // spacer across its whole grid is what it honours.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        // The spacer takes a new row below all others and spans every column, so its width sets
        // the box's least width without moving a widget; a height of 0 with a fixed vertical
        // policy adds no height. The layout owns the item from here on.
        grid->addItem(new QSpacerItem(titleWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

QStringList QtDialogs::nameFilters(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken two at a time, so a trailing '|' leaves a last empty part that no pair
    // takes. E.g. "Text (*.txt)|*.txt|All|*.*|" splits into five parts and gives "Text (*.txt)"
    // and "All (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i).trimmed();
        QString pattern = parts.at(i + 1).trimmed();
        // "Text Files (*.txt)" already shows its pattern; the dialog reads the
        // last bracket as the pattern, so it must be the one given.
        if (description.endsWith(QLatin1Char(')')) && description.contains(QLatin1Char('(')))
            description = description.left(description.lastIndexOf(QLatin1Char('('))).trimmed();
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*"); // on Linux a file need not have a dot
        result << QStringLiteral("%1 (%2)").arg(description, pattern);
    }
    return result;
}

FileDialogAnswer QtDialogs::showFileDialog(const FileDialogRequest &request)
{
    QFileDialog dialog(parentWindow());
    const bool save = request.mode == FileDialogMode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = nameFilters(request.filter);
    // With no pairs the dialog keeps its own default filter.
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    // A chosen name without an extension gets this one added.
    dialog.setDefaultSuffix(request.defaultExtension);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // A dialog that was cancelled, or that returned no file, gives no answer.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // Both file modes allow a single file only, so the first is the answer.
    return dialog.selectedFiles().constFirst();
}

NumberAnswer QtDialogs::askNumber(const NumberRequest &request)
{
    QInputDialog dialog(parentWindow());
    dialog.setWindowTitle(request.title);
    dialog.setLabelText(request.label);
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setMinimumWidth(titleWidth(request.title));
    // The spin box holds a value outside the range to it; e.g. a range of 1 to 10 with value 0
    // shows 1.
    dialog.setIntRange(request.minimum, request.maximum);
    dialog.setIntValue(request.value);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.intValue();
}

TextAnswer QtDialogs::askText(const TextRequest &request)
{
    QInputDialog dialog(parentWindow());
    dialog.setWindowTitle(request.title);
    dialog.setLabelText(request.label);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setMinimumWidth(titleWidth(request.title));
    dialog.setTextValue(request.value);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // An accepted empty text is still an answer, told apart from Cancel by the optional.
    return dialog.textValue();
}
