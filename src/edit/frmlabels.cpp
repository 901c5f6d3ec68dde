/*
 * Lists the program's symbols one row each, in the order given, so row i always stands for
 * m_symbols[i]; applyFilter and chosen rely on this. Typing narrows the list by hiding rows whose
 * name lacks the filter text, ignoring case, and makes the first row still shown current. Arrow
 * and page keys typed in the filter box are passed to the list. Accepting through the buttons, or
 * activating a row, ends exec, and chosen then maps the current row back to its symbol.
 */
#include "edit/frmlabels.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

QString describe(const ProgramSymbol &symbol)
{
    QString kind;
    switch (symbol.kind) {
    case ProgramSymbol::Kind::Label: kind = QObject::tr("label"); break;
    case ProgramSymbol::Kind::Equate: kind = QObject::tr("equate"); break;
    case ProgramSymbol::Kind::Macro: kind = QObject::tr("macro"); break;
    }
    // A symbol from the document itself has an empty path and shows only its line; one from
    // another file shows the file name without its folders.
    const QString where =
        symbol.path.isEmpty()
            ? QObject::tr("line %1").arg(symbol.line)
            : QObject::tr("%1, line %2").arg(symbol.path.section(QLatin1Char('/'), -1)).arg(symbol.line);
    if (symbol.kind == ProgramSymbol::Kind::Macro)
        return QStringLiteral("%1    %2, %3").arg(symbol.name, kind, where);
    const QString value = QStringLiteral("%1").arg(quint32(symbol.value) & 0xFFFFu, 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("%1    %2 %3h, %4").arg(symbol.name, kind, value, where);
}

} // namespace

frmLabels::frmLabels(const QList<ProgramSymbol> &symbols, QWidget *parent)
    : QDialog(parent)
    , txtFilter(new QLineEdit(this))
    , lstLabels(new QListWidget(this))
    , m_symbols(symbols)
{
    setWindowTitle(tr("Labels"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(tr("&Show labels containing:"), this);
    label->setBuddy(txtFilter);
    layout->addWidget(label);
    layout->addWidget(txtFilter);
    layout->addWidget(lstLabels);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    resize(420, 360);

    for (const ProgramSymbol &symbol : std::as_const(m_symbols))
        lstLabels->addItem(describe(symbol));
    // Up, Down, Page Up and Page Down in the filter box move in the list, so
    // the hands never leave the keys between typing and Enter.
    txtFilter->installEventFilter(this);

    connect(txtFilter, &QLineEdit::textChanged, this, &frmLabels::applyFilter);
    connect(lstLabels, &QListWidget::itemActivated, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Called once by hand because the empty starting text emits no textChanged; the call makes the
    // first row current.
    applyFilter(QString());
    txtFilter->setFocus();
}

void frmLabels::applyFilter(const QString &filter)
{
    int first = -1;
    for (int row = 0; row < lstLabels->count(); ++row) {
        // An empty filter matches every name.
        const bool shown = m_symbols.at(row).name.contains(filter, Qt::CaseInsensitive);
        lstLabels->item(row)->setHidden(!shown);
        if (shown && first < 0)
            first = row;
    }
    // When no row is shown, first stays -1 and the list has no current row, so chosen gives
    // nothing.
    lstLabels->setCurrentRow(first);
}

std::optional<ProgramSymbol> frmLabels::chosen() const
{
    const int row = lstLabels->currentRow();
    // A row that is current but hidden by the filter counts as no choice.
    if (result() != QDialog::Accepted || row < 0 || lstLabels->item(row)->isHidden())
        return std::nullopt;
    return m_symbols.at(row);
}

bool frmLabels::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtFilter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            // The same event goes to the list and is then marked handled, so the line edit does
            // not also act on it.
            QCoreApplication::sendEvent(lstLabels, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
