/*
 * Keeps one watch list per program and shows it in a three-column table whose last row stays empty
 * for a new expression. setProgram caches the current list under the old path, then takes the new
 * path's list from that cache, or else from the settings store. Every edit writes the list back
 * through keep() and rebuilds the table. update() keeps the last snapshot and map, and
 * showValues() fills the value column from them after every rebuild and format change.
 */
#include "debug/watchpane.h"

#include "platform/settingsstore.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstring>

namespace {

const QString WatchSection = QStringLiteral("Watches");
// One watch a line: the format's letter, a colon, the expression.
const char FormatLetters[] = "bwsz";

// QSettings takes '/' in a key for a group: the path goes in percent-encoded.
QString storeKey(const QString &path)
{
    // canonicalFilePath is empty for a file that does not exist; the path as given is used then.
    // Two spellings of an existing file share one key.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return QString::fromLatin1((canonical.isEmpty() ? path : canonical).toUtf8().toPercentEncoding());
}

QList<WatchExpression> parseWatches(const QString &stored)
{
    QList<WatchExpression> watches;
    for (const QString &line : stored.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line needs a letter, a colon and at least one more character.
        const char *letter = line.size() > 2 && line.at(1) == QLatin1Char(':')
                                 ? std::strchr(FormatLetters, line.at(0).toLatin1())
                                 : nullptr;
        // strchr also finds the string's terminating zero, so a line starting with a null
        // character gives a non-null pointer to it; *letter rejects that. Lines with an unknown
        // letter are dropped.
        if (letter && *letter)
            watches.append(WatchExpression(line.mid(2), WatchExpression::Format(letter - FormatLetters)));
    }
    return watches;
}

} // namespace

WatchPane::WatchPane(QWidget *parent)
    : QWidget(parent)
    , m_table(new QTableWidget(0, 3, this))
{
    // Column 0 holds the editable expression, column 1 a format box, and column 2 the read-only
    // value.
    m_table->setHorizontalHeaderLabels({tr("Expression"), tr("Show as"), tr("Value")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    connect(m_table, &QTableWidget::cellChanged, this, &WatchPane::expressionEdited);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    rebuild();
}

void WatchPane::setProgram(const QString &path)
{
    if (path == m_program)
        return;
    // The list is cached under the old path, even an empty one, so returning to a program restores
    // it without the store.
    m_byProgram[m_program] = m_watches;
    m_program = path;
    const auto known = m_byProgram.constFind(path);
    if (known != m_byProgram.constEnd())
        m_watches = *known;
    else
        m_watches = m_store && !path.isEmpty() ? parseWatches(m_store->value(WatchSection, storeKey(path)))
                                               : QList<WatchExpression>();
    rebuild();
}

void WatchPane::addWatch(const QString &text, WatchExpression::Format format)
{
    // Blank text adds nothing; the stored text is trimmed by WatchExpression.
    if (text.trimmed().isEmpty())
        return;
    m_watches.append(WatchExpression(text, format));
    keep();
    rebuild();
}

void WatchPane::update(const MachineSnapshot &snapshot, std::shared_ptr<const SourceMap> map)
{
    m_snapshot = snapshot;
    m_map = std::move(map);
    showValues();
}

void WatchPane::rebuild()
{
    // setItem raises cellChanged; the flag keeps expressionEdited from taking those items for user
    // edits.
    m_rebuilding = true;
    m_table->setRowCount(int(m_watches.size()) + 1);
    for (int row = 0; row <= m_watches.size(); ++row) {
        const bool empty = row == m_watches.size();
        m_table->setItem(row, 0, new QTableWidgetItem(empty ? QString() : m_watches[row].text()));
        auto *value = new QTableWidgetItem;
        value->setFlags(Qt::ItemIsEnabled);
        m_table->setItem(row, 2, value);
        if (empty) {
            // The empty row has no format box; this drops the box left from a watch that used to
            // be on that row.
            m_table->removeCellWidget(row, 1);
            continue;
        }
        auto *format = new QComboBox;
        format->addItems({tr("byte"), tr("word"), tr("signed"), tr("string")});
        format->setCurrentIndex(int(m_watches[row].format()));
        // row is captured by value; the bounds check keeps a box from a row past the end of a
        // shortened list from writing into it.
        connect(format, &QComboBox::currentIndexChanged, this, [this, row](int index) {
            if (row < m_watches.size()) {
                m_watches[row].setFormat(WatchExpression::Format(index));
                keep();
                showValues();
            }
        });
        m_table->setCellWidget(row, 1, format);
    }
    m_rebuilding = false;
    showValues();
}

void WatchPane::showValues()
{
    for (int row = 0; row < m_watches.size(); ++row) {
        // Before any stop, or with no map, the values stay blank.
        const QString value = m_map && !m_snapshot.memory.isEmpty()
                                  ? m_watches[row].valueAt(m_snapshot.registers, m_snapshot.memory, *m_map)
                                  : QString();
        if (QTableWidgetItem *item = m_table->item(row, 2))
            item->setText(value);
    }
}

void WatchPane::expressionEdited(int row, int column)
{
    if (m_rebuilding || column != 0)
        return;
    // An edit in the empty row adds a Byte watch, clearing a watch's text removes it, and any
    // other edit replaces the expression but keeps its format.
    const QString text = m_table->item(row, 0)->text().trimmed();
    if (row == m_watches.size()) {
        if (!text.isEmpty())
            m_watches.append(WatchExpression(text, WatchExpression::Format::Byte));
    } else if (text.isEmpty()) {
        m_watches.removeAt(row);
    } else {
        m_watches[row] = WatchExpression(text, m_watches[row].format());
    }
    keep();
    // Rebuilt after the edit returns: the item being committed must outlive it.
    QMetaObject::invokeMethod(this, &WatchPane::rebuild, Qt::QueuedConnection);
}

void WatchPane::keep()
{
    // With no store or no program the list lives only in memory.
    if (!m_store || m_program.isEmpty())
        return;
    QStringList lines;
    for (const WatchExpression &watch : std::as_const(m_watches))
        lines << QString(QLatin1Char(FormatLetters[int(watch.format())])) + QLatin1Char(':') + watch.text();
    // A store that cannot be written loses only the list for the next session.
    m_store->setValue(WatchSection, storeKey(m_program), lines.join(QLatin1Char('\n')));
}
