/*
 * Shows the source breakpoints handed in through setSourceBreakpoints and owns the list of memory
 * and port breakpoints, parsing new ones from the range box. Source edits are not kept here: the
 * pane emits them with the path and line taken from m_rows, which stays parallel to the table's
 * rows. Data breakpoints change in m_data, are redrawn by showData and are sent whole through
 * dataBreakpointsChanged. m_filling is set while a table is filled, so its own itemChanged signals
 * are not taken for user edits.
 */
#include "debug/breakpointspane.h"

#include "debug/hextext.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using Kind = ti82::DataBreakpoint::Kind;

// This order is the combo box's order; the names are only marked for translation here and are
// translated with tr in BreakpointsPane's context where they are shown.
const struct {
    Kind kind;
    const char *name;
} Kinds[] = {
    {Kind::Read, QT_TRANSLATE_NOOP("BreakpointsPane", "Read")},
    {Kind::Write, QT_TRANSLATE_NOOP("BreakpointsPane", "Write")},
    {Kind::Access, QT_TRANSLATE_NOOP("BreakpointsPane", "Read or write")},
    {Kind::PortIn, QT_TRANSLATE_NOOP("BreakpointsPane", "Port IN")},
    {Kind::PortOut, QT_TRANSLATE_NOOP("BreakpointsPane", "Port OUT")},
};

QString kindName(Kind kind)
{
    for (const auto &entry : Kinds) {
        if (entry.kind == kind)
            return BreakpointsPane::tr(entry.name);
    }
    // A kind missing from Kinds shows as an empty name.
    return {};
}

bool isPort(Kind kind)
{
    return kind == Kind::PortIn || kind == Kind::PortOut;
}

// Without ItemIsEditable the cell cannot be edited, even under the source table's edit triggers.
QTableWidgetItem *fixedItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// Ticking the box fires itemChanged, which the slots read as turning a breakpoint on or off.
QTableWidgetItem *checkItem(bool checked)
{
    auto *item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

} // namespace

BreakpointsPane::BreakpointsPane(QWidget *parent)
    : QWidget(parent)
    , m_sourceTable(new QTableWidget(0, 6, this))
    , m_dataTable(new QTableWidget(0, 3, this))
    , m_kind(new QComboBox(this))
    , m_range(new QLineEdit(this))
    , m_add(new QPushButton(tr("Add"), this))
    , m_remove(new QPushButton(tr("Remove"), this))
{
    m_sourceTable->setHorizontalHeaderLabels(
        {tr("On"), tr("File"), tr("Line"), tr("Condition"), tr("Hit count"), tr("Problem")});
    m_sourceTable->verticalHeader()->hide();
    m_sourceTable->horizontalHeader()->setStretchLastSection(true);
    m_sourceTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_sourceTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_dataTable->setHorizontalHeaderLabels({tr("On"), tr("Stops on"), tr("Addresses or ports")});
    m_dataTable->verticalHeader()->hide();
    m_dataTable->horizontalHeader()->setStretchLastSection(true);
    m_dataTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The data table takes no text edits: its only change is the check box.
    m_dataTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (const auto &entry : Kinds)
        m_kind->addItem(tr(entry.name), int(entry.kind));
    m_range->setPlaceholderText(tr("Range: 8000-80FF, a label, label+2; a port: 10"));
    for (QWidget *control :
         {static_cast<QWidget *>(m_kind), static_cast<QWidget *>(m_add), static_cast<QWidget *>(m_remove)})
        control->setFocusPolicy(Qt::NoFocus);

    auto *add = new QHBoxLayout;
    add->addWidget(m_kind);
    add->addWidget(m_range, 1);
    add->addWidget(m_add);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Wrapped: the pane narrows with the window.
    auto *sourceHelp = new QLabel(tr("Source lines (F9 sets one; double-click a condition or hit count to edit)"),
                                  this);
    sourceHelp->setWordWrap(true);
    layout->addWidget(sourceHelp);
    layout->addWidget(m_sourceTable, 2);
    layout->addWidget(new QLabel(tr("Memory and ports"), this));
    layout->addWidget(m_dataTable, 1);
    layout->addLayout(add);
    layout->addWidget(m_remove, 0, Qt::AlignRight);

    connect(m_sourceTable, &QTableWidget::itemChanged, this, &BreakpointsPane::sourceItemChanged);
    connect(m_dataTable, &QTableWidget::itemChanged, this, &BreakpointsPane::dataItemChanged);
    // A double-click on the file or line asks to show that line; on the condition or hit count it
    // opens the editor instead.
    connect(m_sourceTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if ((column == FileColumn || column == LineColumn) && row < m_rows.size())
            emit lineActivated({m_rows.at(row).path, m_rows.at(row).line});
    });
    m_sourceTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dataTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Selecting in one table clears the other, so at most one row is selected across both, as
    // removeClicked expects.
    connect(m_sourceTable, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!m_sourceTable->selectedItems().isEmpty())
            m_dataTable->clearSelection();
    });
    connect(m_dataTable, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!m_dataTable->selectedItems().isEmpty())
            m_sourceTable->clearSelection();
    });
    connect(m_add, &QPushButton::clicked, this, &BreakpointsPane::addClicked);
    connect(m_range, &QLineEdit::returnPressed, this, &BreakpointsPane::addClicked);
    connect(m_remove, &QPushButton::clicked, this, &BreakpointsPane::removeClicked);
}

void BreakpointsPane::setLabelLookup(std::function<std::optional<quint16>(const QString &)> lookup)
{
    m_labels = std::move(lookup);
}

void BreakpointsPane::setSourceBreakpoints(const QList<SourceRow> &rows)
{
    m_rows = rows;
    m_filling = true;
    // setRowCount keeps or drops rows, and each setItem replaces the item before it; a hit count
    // of 0 shows as an empty cell.
    m_sourceTable->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const SourceRow &entry = rows.at(row);
        m_sourceTable->setItem(row, EnabledColumn, checkItem(entry.enabled));
        QTableWidgetItem *file = fixedItem(QFileInfo(entry.path).fileName());
        file->setToolTip(entry.path);
        m_sourceTable->setItem(row, FileColumn, file);
        m_sourceTable->setItem(row, LineColumn, fixedItem(QString::number(entry.line)));
        const QString hitCount = entry.hitCount ? QString::number(entry.hitCount) : QString();
        // The condition and hit count are plain items, so they are the editable cells.
        m_sourceTable->setItem(row, ConditionColumn, new QTableWidgetItem(entry.condition));
        m_sourceTable->setItem(row, HitCountColumn, new QTableWidgetItem(hitCount));
        QTableWidgetItem *problem = fixedItem(entry.error);
        problem->setForeground(QBrush(Qt::red));
        problem->setToolTip(entry.error);
        m_sourceTable->setItem(row, ErrorColumn, problem);
    }
    m_sourceTable->resizeColumnToContents(EnabledColumn);
    m_sourceTable->resizeColumnToContents(LineColumn);
    m_filling = false;
}

void BreakpointsPane::sourceItemChanged(QTableWidgetItem *item)
{
    // Changes made while filling, and rows past m_rows, are not user edits.
    if (m_filling || item->row() >= m_rows.size())
        return;
    const SourceRow entry = m_rows.at(item->row());
    switch (item->column()) {
    case EnabledColumn: emit sourceEnabledChanged(entry.path, entry.line, item->checkState() == Qt::Checked); break;
    case ConditionColumn: emit sourceConditionEdited(entry.path, entry.line, item->text().trimmed()); break;
    case HitCountColumn: {
        bool ok = false;
        const QString text = item->text().trimmed();
        // An empty box is 0, every hit; "12" reads as decimal 12 through toUInt; "x" fails and the
        // row's old count is put back.
        const quint32 count = text.isEmpty() ? 0 : text.toUInt(&ok);
        if (text.isEmpty() || ok) {
            emit sourceHitCountEdited(entry.path, entry.line, count);
        } else {
            // Not a count: the row shows what holds.
            m_filling = true;
            item->setText(entry.hitCount ? QString::number(entry.hitCount) : QString());
            m_filling = false;
        }
        break;
    }
    default: break;
    }
}

std::optional<quint16> BreakpointsPane::value(const QString &where) const
{
    const QString text = where.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Without a label lookup only parseHexAddress is tried.
    if (m_labels) {
        if (const std::optional<quint16> label = m_labels(text))
            return label;
        // label+N, label-N (N in hex, as every number here).
        for (int at = int(text.size()) - 1; at > 0; --at) {
            const QChar sign = text.at(at);
            if (sign != QLatin1Char('+') && sign != QLatin1Char('-'))
                continue;
            const std::optional<quint16> base = m_labels(text.left(at).trimmed());
            const std::optional<quint16> offset = base ? value(text.mid(at + 1)) : std::nullopt;
            // An offset that itself names a label is refused, so label+label gives no value.
            if (base && offset && !m_labels(text.mid(at + 1).trimmed()))
                return quint16(sign == QLatin1Char('+') ? *base + *offset : *base - *offset);
        }
    }
    return parseHexAddress(text);
}

bool BreakpointsPane::addDataBreakpoint(ti82::DataBreakpoint::Kind kind, const QString &range, QString &error)
{
    const QString text = range.trimmed();
    std::optional<quint16> first = value(text), last = first;
    // A range, unless the whole text is one value (a label may hold a '-').
    for (int at = 1; !first && at < text.size(); ++at) {
        if (text.at(at) != QLatin1Char('-'))
            continue;
        first = value(text.left(at));
        last = value(text.mid(at + 1));
        if (!first || !last)
            first = last = std::nullopt;
    }
    if (!first) {
        error = tr("\"%1\" is no address, label or range").arg(text);
        return false;
    }
    // A single value leaves first equal to last: one address.
    if (*last < *first) {
        error = tr("the range ends before it starts");
        return false;
    }
    // first is at most last here, so checking last keeps both within a port's byte.
    if (isPort(kind) && *last > 0xFF) {
        error = tr("a port is a number from 0 to FF");
        return false;
    }
    ti82::DataBreakpoint breakpoint;
    breakpoint.kind = kind;
    breakpoint.first = *first;
    breakpoint.last = *last;
    breakpoint.enabled = true;
    m_data.push_back(breakpoint);
    // The table is redrawn and the whole list is sent, not just the new breakpoint.
    showData();
    emit dataBreakpointsChanged(m_data);
    return true;
}

void BreakpointsPane::addClicked()
{
    QString error;
    // The combo's data holds the kind's number, put there from Kinds in the constructor.
    if (addDataBreakpoint(Kind(m_kind->currentData().toInt()), m_range->text(), error)) {
        m_range->clear();
        m_range->setToolTip(QString());
        m_range->setStyleSheet(QString());
    } else {
        // Said at the box it is about; the text stays to be mended.
        m_range->setToolTip(error);
        m_range->setStyleSheet(QStringLiteral("color: red"));
    }
}

void BreakpointsPane::showData()
{
    m_filling = true;
    m_dataTable->setRowCount(int(m_data.size()));
    for (int row = 0; row < int(m_data.size()); ++row) {
        const ti82::DataBreakpoint &entry = m_data[size_t(row)];
        // Ports pass 2 digits to hexText and addresses 4; a range of one value shows one number, a
        // range such as 8000-80FF two.
        const int digits = isPort(entry.kind) ? 2 : 4;
        const QString range = entry.first == entry.last
                                  ? hexText(entry.first, digits)
                                  : hexText(entry.first, digits) + QLatin1Char('-') + hexText(entry.last, digits);
        m_dataTable->setItem(row, DataEnabledColumn, checkItem(entry.enabled));
        m_dataTable->setItem(row, KindColumn, fixedItem(kindName(entry.kind)));
        m_dataTable->setItem(row, RangeColumn, fixedItem(range));
    }
    m_dataTable->resizeColumnToContents(DataEnabledColumn);
    m_dataTable->resizeColumnToContents(KindColumn);
    m_filling = false;
}

void BreakpointsPane::dataItemChanged(QTableWidgetItem *item)
{
    // Only the check box column can change in this table, and changes made while filling are not
    // edits.
    if (m_filling || item->column() != DataEnabledColumn || item->row() >= int(m_data.size()))
        return;
    m_data[size_t(item->row())].enabled = item->checkState() == Qt::Checked;
    emit dataBreakpointsChanged(m_data);
}

void BreakpointsPane::removeClicked()
{
    // One row is selected in the two tables at most: the one Remove takes.
    const QList<QTableWidgetItem *> dataRows = m_dataTable->selectedItems();
    if (!dataRows.isEmpty()) {
        const int row = dataRows.first()->row();
        if (row >= int(m_data.size()))
            return;
        // A data breakpoint is removed here; a source breakpoint is not: sourceRemoved only
        // carries its path and line.
        m_data.erase(m_data.begin() + row);
        showData();
        emit dataBreakpointsChanged(m_data);
        return;
    }
    const QList<QTableWidgetItem *> source = m_sourceTable->selectedItems();
    if (!source.isEmpty() && source.first()->row() < m_rows.size())
        emit sourceRemoved(m_rows.at(source.first()->row()).path, m_rows.at(source.first()->row()).line);
}
