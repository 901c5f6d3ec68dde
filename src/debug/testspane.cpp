/*
 * Builds the Tests dock as a summary label above a five-column list. begin clears the list and
 * shows the pane, add appends one row per outcome, and finish sets the summary and its colour.
 * Each row keeps its outcome's path and line as item data on the Name column. Activating a row
 * reads them back and asks for that location only when both are present.
 */
#include "testspane.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels set in the constructor.
enum Column { Name, Result, Time, Cycles, Message };
// Both roles are stored on the Name column, whichever column the user activates.
constexpr int PathRole = Qt::UserRole;
constexpr int LineRole = Qt::UserRole + 1;

} // namespace

TestsPane::TestsPane(QWidget *parent)
    : QDockWidget(tr("Tests"), parent)
    , m_summary(new QLabel)
    , m_list(new QTreeWidget)
{
    setObjectName(QStringLiteral("testsPane"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({tr("Test"), tr("Result"), tr("Time"), tr("T-states"), tr("Message")});
    m_list->header()->setStretchLastSection(true);
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_summary);
    layout->addWidget(m_list);
    setWidget(box);
    connect(m_list, &QTreeWidget::itemActivated, this, &TestsPane::activated);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &TestsPane::activated);
}

void TestsPane::begin(const QString &source)
{
    m_list->clear();
    m_summary->setText(tr("Running the tests of %1...").arg(source));
    show();
    raise();
}

void TestsPane::add(const TestOutcome &outcome)
{
    auto *item = new QTreeWidgetItem(m_list);
    item->setText(Name, outcome.name);
    item->setText(Result, outcome.kind == TestOutcome::Kind::Passed   ? tr("passed")
                          : outcome.kind == TestOutcome::Kind::Failed ? tr("failed")
                                                                      : tr("fault"));
    // One decimal: 12.5 milliseconds shows as "12.5 ms".
    item->setText(Time, tr("%1 ms").arg(outcome.milliseconds, 0, 'f', 1));
    item->setText(Cycles, QString::number(outcome.cycles));
    item->setTextAlignment(Cycles, Qt::AlignRight | Qt::AlignVCenter);
    QString message = outcome.message;
    if (outcome.kind != TestOutcome::Kind::Passed && outcome.line > 0)
        message = tr("%1 line %2: %3").arg(outcome.shownFile).arg(outcome.line).arg(outcome.message);
    item->setText(Message, message);
    item->setData(Name, PathRole, outcome.path);
    item->setData(Name, LineRole, outcome.line);
    if (outcome.kind != TestOutcome::Kind::Passed)
        item->setForeground(Result, QColor(Qt::red));
    // The newest row stays in view while the run goes on.
    m_list->scrollToItem(item);
}

void TestsPane::finish(const QString &summary, bool allPassed)
{
    m_summary->setText(summary);
    // An empty style sheet brings back the default colour after a failed run.
    m_summary->setStyleSheet(allPassed ? QString() : QStringLiteral("color: #b00000"));
}

QString TestsPane::summary() const
{
    return m_summary->text();
}

void TestsPane::activated(QTreeWidgetItem *item)
{
    const QString path = item->data(Name, PathRole).toString();
    const int line = item->data(Name, LineRole).toInt();
    if (!path.isEmpty() && line > 0)
        emit locationActivated(path, line);
}
