/*
 * Fills a five-column table with one row per instruction in a snapshot's disassembly, taking
 * labels and source lines from the SourceMap. It keeps m_locations, one entry per row in the same
 * order, so that a double-click can announce the row's line. show() always clears first, so the
 * table, the location list and the PC row describe only the last snapshot given.
 */
#include "debug/disassemblypane.h"

#include "debug/hextext.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

DisassemblyPane::DisassemblyPane(QWidget *parent)
    : QWidget(parent)
    , m_table(new QTableWidget(0, 5, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    m_table->setHorizontalHeaderLabels({tr("Label"), tr("Address"), tr("Bytes"), tr("Instruction"), tr("Line")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    // The row number indexes m_locations. Rows without a source line hold none there, and
    // double-clicking them does nothing.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row >= 0 && row < m_locations.size() && m_locations.at(row))
            emit lineActivated(*m_locations.at(row));
    });
}

void DisassemblyPane::clear()
{
    m_table->setRowCount(0);
    m_locations.clear();
    m_pcRow = -1;
}

void DisassemblyPane::show(const MachineSnapshot &snapshot, const SourceMap &map)
{
    clear();
    const quint16 pc = snapshot.registers.pc;
    m_table->setRowCount(int(snapshot.disassembly.size()));
    int row = 0;
    for (const DisassembledInstruction &instruction : snapshot.disassembly) {
        const QString name = map.nameOf(instruction.address);
        // Only a label that names this very address; "label+3" says nothing the address does not.
        const bool label = name != hexAddress(instruction.address) && !name.contains(QLatin1Char('+'));
        // Each byte is written as two hex digits, so the bytes CD, 3A and 44 read "CD 3A 44".
        QStringList bytes;
        for (char byte : instruction.bytes)
            bytes << hexText(uchar(byte), 2);
        // The source cell holds only the file name and the line, such as "main.z80:12"; an address
        // with no location leaves the cell empty.
        const std::optional<SourceLocation> location = map.location(instruction.address);
        const QString source =
            location ? QStringLiteral("%1:%2").arg(QFileInfo(location->path).fileName()).arg(location->line)
                     : QString();
        const QStringList cells = {label ? name : QString(), hexText(instruction.address), bytes.join(QLatin1Char(' ')),
                                   instruction.text, source};
        for (int column = 0; column < cells.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
        m_locations << location;
        // When no instruction sits at the PC, m_pcRow stays -1 from clear(), so no row is
        // highlighted or scrolled to.
        if (instruction.address == pc) {
            m_pcRow = row;
            for (int column = 0; column < cells.size(); ++column) {
                QTableWidgetItem *item = m_table->item(row, column);
                item->setBackground(palette().brush(QPalette::Highlight));
                item->setForeground(palette().brush(QPalette::HighlightedText));
            }
        }
        ++row;
    }
    m_table->resizeColumnsToContents();
    if (m_pcRow >= 0)
        m_table->scrollToItem(m_table->item(m_pcRow, 0), QAbstractItemView::PositionAtCenter);
}
