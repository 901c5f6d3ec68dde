/*
 * Two read-only tables are filled from a LineProfile: the hottest lines with their T-states, share
 * and executions, and the called routines with their T-states, share and call count. setProfile
 * keeps a copy of the profile, and the double-click handlers use it to turn a row back into a
 * source location. Rows are filled in list order and capped at MaxRows. The constructor ends by
 * clearing, so both tables start empty.
 */
#include "debug/profilepane.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

// The tables and labels are created without a parent; adding them to the layouts below gives them
// one.
ProfilePane::ProfilePane(QWidget *parent)
    : QWidget(parent)
    , m_table(new QTableWidget(0, 4))
    , m_calls(new QTableWidget(0, 4))
    , m_total(new QLabel)
    , m_callsTitle(new QLabel(tr("Calls: each routine with what it calls")))
{
    m_table->setHorizontalHeaderLabels({tr("Line"), tr("T-states"), tr("Share"), tr("Executions")});
    m_calls->setHorizontalHeaderLabels({tr("Routine"), tr("T-states"), tr("Share"), tr("Calls")});
    // Both tables are set up alike: whole-row selection, no editing, no keyboard focus, and a
    // first column that takes the spare width for the file:line or routine name.
    for (QTableWidget *table : {m_table, m_calls}) {
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setFocusPolicy(Qt::NoFocus);
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    // Row i shows lines().at(i), because setProfile fills rows from index 0 in list order; the
    // bound check ignores a row with no entry.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row < m_profile.lines().size())
            emit lineActivated(m_profile.lines().at(row).location);
    });
    connect(m_calls, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // A routine with no source line (hasLine false) asks for nothing when double-clicked.
        if (row < m_profile.calls().size() && m_profile.calls().at(row).hasLine)
            emit lineActivated(m_profile.calls().at(row).location);
    });
    // The two lists share the height as the user likes.
    auto *lines = new QWidget;
    auto *linesLayout = new QVBoxLayout(lines);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->addWidget(m_total);
    linesLayout->addWidget(m_table);
    auto *calls = new QWidget;
    auto *callsLayout = new QVBoxLayout(calls);
    callsLayout->setContentsMargins(0, 0, 0, 0);
    callsLayout->addWidget(m_callsTitle);
    callsLayout->addWidget(m_calls);
    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(lines);
    splitter->addWidget(calls);
    // A 2:1 stretch gives the lines list about two thirds of the height at first.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    clear();
}

void ProfilePane::clear()
{
    // An empty profile empties both tables and sets the label to its "no run yet" text.
    setProfile(LineProfile());
}

void ProfilePane::setProfile(const LineProfile &profile)
{
    // Kept so that the double-click handlers can map a row back to its location after this call
    // returns.
    m_profile = profile;
    const QList<LineProfile::Line> &lines = profile.lines();
    // Example: 250 profiled lines give 100 rows, while the label below still counts all 250.
    const int rows = int(qMin<qsizetype>(lines.size(), MaxRows));
    m_table->setRowCount(rows);
    // Number cells are right-aligned so their digits line up; text cells keep the default
    // alignment.
    const auto cellOf = [](QTableWidget *table, int row, int column, const QString &text, bool number) {
        auto *item = new QTableWidgetItem(text);
        if (number)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, column, item);
    };
    const auto cell = [this, &cellOf](int row, int column, const QString &text, bool number) {
        cellOf(m_table, row, column, text, number);
    };
    for (int row = 0; row < rows; ++row) {
        const LineProfile::Line &line = lines.at(row);
        // The share is taken of the lines' own total. Example: a line with 500 of 2000 T-states
        // shows 25.0%. A zero total shows 0 rather than dividing by zero.
        const double share = profile.total() ? 100.0 * double(line.tstates) / double(profile.total()) : 0;
        cell(row, 0, QStringLiteral("%1:%2").arg(QFileInfo(line.location.path).fileName()).arg(line.location.line),
             false);
        cell(row, 1, QString::number(line.tstates), true);
        cell(row, 2, QStringLiteral("%1%").arg(share, 0, 'f', 1), true);
        cell(row, 3, QString::number(line.executions), true);
    }
    m_total->setText(lines.isEmpty()
                         ? tr("Hottest lines: no run yet")
                         : tr("Hottest lines: %1 T-states on %2 lines").arg(profile.total()).arg(lines.size()));

    const QList<LineProfile::Call> &calls = profile.calls();
    // The calls list is capped the same way.
    const int callRows = int(qMin<qsizetype>(calls.size(), MaxRows));
    m_calls->setRowCount(callRows);
    for (int row = 0; row < callRows; ++row) {
        const LineProfile::Call &call = calls.at(row);
        // Inclusive: the shares of routines that call each other add to more
        // than all. A share of the whole run, code without a line and
        // interrupts included, as the call's own figure is.
        const double share = profile.runTotal() ? 100.0 * double(call.tstates) / double(profile.runTotal()) : 0;
        // Example: a routine with 4000 T-states in a run of 10000 shows 40.0%, even when its lines
        // appear with other shares above.
        cellOf(m_calls, row, 0, call.name, false);
        cellOf(m_calls, row, 1, QString::number(call.tstates), true);
        cellOf(m_calls, row, 2, QStringLiteral("%1%").arg(share, 0, 'f', 1), true);
        cellOf(m_calls, row, 3, QString::number(call.calls), true);
    }
}
