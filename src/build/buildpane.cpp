/*
 * Shows a build's output as it arrives and turns lines that name a file and line into links to
 * that place. beginBuild sets the paths for one build; appendOutput splits incoming bytes at
 * newlines and keeps an unfinished tail in m_partialLine until more bytes or endBuild complete it.
 * Every shown line passes through addLine, which stores the resolved file and line in the item's
 * data roles when the named file can be found. isMessage, messageLocation, activation and F4
 * stepping read only those roles, so a line addLine left unmarked can never be navigated to.
 */
#include "build/buildpane.h"

#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/filecommands.h"

#include <QAction>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QListWidget>
#include <QRegularExpression>

namespace {

enum Role { FileRole = Qt::UserRole, LineRole };

} // namespace

BuildPane::BuildPane(DocumentHost &host, QWidget *parent)
    : QDockWidget(parent)
    , m_host(host)
    , m_lines(new QListWidget(this))
{
    setObjectName(QStringLiteral("buildPane"));
    setWindowTitle(tr("Build Messages"));
    toggleViewAction()->setText(tr("Build &Messages"));
    setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
    m_lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_lines->setUniformItemSizes(true);
    m_lines->setSelectionMode(QAbstractItemView::SingleSelection);
    setWidget(m_lines);
    connect(m_lines, &QListWidget::itemActivated, this, &BuildPane::lineActivated);
}

std::optional<BuildPane::Location> BuildPane::parseMessage(const QString &text)
{
    // TASM's own form first: its file names may hold colons.
    static const QRegularExpression tasm(QStringLiteral("^(.+?) line (\\d+): "));
    static const QRegularExpression common(QStringLiteral("^(.+?):(\\d+):"));
    for (const QRegularExpression *form : {&tasm, &common}) {
        const QRegularExpressionMatch match = form->match(text);
        if (!match.hasMatch())
            continue;
        const int line = match.captured(2).toInt();
        if (line > 0)
            return Location{match.captured(1), line};
    }
    return std::nullopt;
}

// An empty result means the name cannot be resolved, and addLine then leaves the line unmarked.
QString BuildPane::userFile(const QString &named) const
{
    // The batch names the copy of the source in exec/ by its file name;
    // the user works on the original. Includes are found beside the
    // original, or in exec/ itself.
    if (named == m_paths.fileName)
        return m_paths.source;
    // An absolute name counts only if it names an existing file now.
    if (QDir::isAbsolutePath(named))
        return QFileInfo(named).isFile() ? named : QString();
    // Relative names are tried beside the source first, so a file there wins over one of the same
    // name in the build folder.
    for (const QString &folder : {m_paths.sourceFolder, m_paths.buildFolder}) {
        const QString candidate = QDir::cleanPath(folder + QLatin1Char('/') + named);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

void BuildPane::beginBuild(const BuildPaths &paths)
{
    // m_paths decides how every later line resolves, the header line included, so it is set before
    // the first addLine.
    m_paths = paths;
    // Drops any tail of an earlier build so it is not joined to this build's first line.
    m_partialLine.clear();
    m_lines->clear();
    addLine(tr("Building %1 ...").arg(QDir::toNativeSeparators(paths.source)));
    show();
    raise();
}

// Whole lines are decoded one at a time, so a multibyte character split across two chunks is
// decoded only once complete. Example: "ab\r\ncd" then "e\n" shows "ab" at once, then "cde".
void BuildPane::appendOutput(const QByteArray &bytes)
{
    m_partialLine += bytes;
    qsizetype start = 0;
    for (qsizetype end; (end = m_partialLine.indexOf('\n', start)) >= 0; start = end + 1) {
        QByteArray line = m_partialLine.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        addLine(QString::fromLocal8Bit(line));
    }
    // start ends just past the last newline, so only the unterminated tail stays.
    m_partialLine.remove(0, start);
}

void BuildPane::endBuild(const QString &outcome, bool succeeded)
{
    // An output that does not end in a newline still shows its last line, before the outcome.
    if (!m_partialLine.isEmpty()) {
        addLine(QString::fromLocal8Bit(m_partialLine));
        m_partialLine.clear();
    }
    addLine(outcome);
    // addLine has just appended the outcome, so the last row exists and is the outcome line.
    QListWidgetItem *last = m_lines->item(m_lines->count() - 1);
    QFont font = last->font();
    font.setBold(true);
    last->setFont(font);
    last->setForeground(succeeded ? QColor(0x00, 0x70, 0x00) : QColor(0xB0, 0x00, 0x00));
}

void BuildPane::addLine(const QString &text)
{
    auto *item = new QListWidgetItem(text, m_lines);
    // Only lines whose file resolves are marked: link colour, underline and a tooltip.
    if (const std::optional<Location> place = parseMessage(text)) {
        const QString file = userFile(place->file);
        if (!file.isEmpty()) {
            item->setData(FileRole, file);
            item->setData(LineRole, place->line);
            item->setForeground(palette().color(QPalette::Active, QPalette::Link));
            QFont font = item->font();
            font.setUnderline(true);
            item->setFont(font);
            item->setToolTip(
                tr("Double-click to show line %1 of %2").arg(place->line).arg(QDir::toNativeSeparators(file)));
        }
    }
    // Scrolls after every line so the newest output stays in view.
    m_lines->scrollToBottom();
}

bool BuildPane::isMessage(int row) const
{
    // A row out of range gives a null item and so no message.
    const QListWidgetItem *item = m_lines->item(row);
    return item && item->data(LineRole).toInt() > 0;
}

std::optional<BuildPane::Location> BuildPane::messageLocation(int row) const
{
    if (!isMessage(row))
        return std::nullopt;
    const QListWidgetItem *item = m_lines->item(row);
    return Location{item->data(FileRole).toString(), item->data(LineRole).toInt()};
}

void BuildPane::lineActivated(QListWidgetItem *item)
{
    goToMessage(m_lines->row(item));
}

void BuildPane::goToMessage(int row)
{
    const std::optional<Location> place = messageLocation(row);
    if (!place)
        return;
    // Selecting the row makes it current, so the next F4 continues from it.
    m_lines->setCurrentRow(row);
    m_lines->scrollToItem(m_lines->item(row));
    showLineOfFile(m_host, place->file, place->line);
}

void BuildPane::nextMessage()
{
    stepMessage(1);
}

void BuildPane::previousMessage()
{
    stepMessage(-1);
}

void BuildPane::stepMessage(int direction)
{
    const int count = m_lines->count();
    int row = m_lines->currentRow();
    // With no current row it starts just outside the list, so the first step lands on row 0 going
    // forward or the last row going back.
    if (row < 0)
        row = direction > 0 ? -1 : count;
    // At most count steps visit every row once, the current row last, wrapping at both ends.
    // Example: 5 rows, current 3, forward tries 4, 0, 1, 2, 3. With no messages nothing happens.
    for (int step = 0; step < count; ++step) {
        row += direction;
        if (row >= count)
            row = 0;
        else if (row < 0)
            row = count - 1;
        if (isMessage(row)) {
            // The pane may have been hidden while its lines remain.
            show();
            goToMessage(row);
            return;
        }
    }
}
