#include "debug/profilepane.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

ProfilePane::ProfilePane(QWidget *parent)
    : QWidget(parent)
    , m_table(new QTableWidget(0, 4, this))
    , m_total(new QLabel(this))
{
    m_table->setHorizontalHeaderLabels({tr("Line"), tr("T-states"), tr("Share"), tr("Executions")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row < m_profile.lines().size())
            emit lineActivated(m_profile.lines().at(row).location);
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_total);
    layout->addWidget(m_table);
    clear();
}

void ProfilePane::clear()
{
    setProfile(LineProfile());
}

void ProfilePane::setProfile(const LineProfile &profile)
{
    m_profile = profile;
    const QList<LineProfile::Line> &lines = profile.lines();
    const int rows = int(qMin<qsizetype>(lines.size(), MaxRows));
    m_table->setRowCount(rows);
    const auto cell = [this](int row, int column, const QString &text, bool number) {
        auto *item = new QTableWidgetItem(text);
        if (number)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(row, column, item);
    };
    for (int row = 0; row < rows; ++row) {
        const LineProfile::Line &line = lines.at(row);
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
}
