#include "debug/registerspane.h"

#include "debug/hextext.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

RegistersPane::RegistersPane(QWidget *parent)
    : QWidget(parent)
    , m_table(new QTableWidget(0, 2, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    m_table->setHorizontalHeaderLabels({tr("Register"), tr("Value")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    setRegisters(ti82::Registers{});
}

void RegistersPane::setRow(int row, const QString &name, const QString &value)
{
    if (m_table->rowCount() <= row)
        m_table->setRowCount(row + 1);
    if (!m_table->item(row, 0)) {
        m_table->setItem(row, 0, new QTableWidgetItem(name));
        m_table->setItem(row, 1, new QTableWidgetItem);
    }
    m_table->item(row, 1)->setText(value);
}

void RegistersPane::setRegisters(const ti82::Registers &r)
{
    int row = 0;
    const struct {
        const char *name;
        quint16 value;
    } pairs[] = {{"AF", r.af}, {"BC", r.bc}, {"DE", r.de},   {"HL", r.hl},   {"IX", r.ix},   {"IY", r.iy},
                 {"SP", r.sp}, {"PC", r.pc}, {"AF'", r.af2}, {"BC'", r.bc2}, {"DE'", r.de2}, {"HL'", r.hl2}};
    for (const auto &pair : pairs)
        setRow(row++, QString::fromLatin1(pair.name), hexText(pair.value));
    const quint8 f = quint8(r.af);
    const struct {
        const char *name;
        int bit;
    } flags[] = {{"S sign", 7},     {"Z zero", 6}, {"H half carry", 4}, {"P/V parity/overflow", 2},
                 {"N subtract", 1}, {"C carry", 0}};
    for (const auto &flag : flags)
        setRow(row++, QString::fromLatin1(flag.name), QString::number((f >> flag.bit) & 1));
    setRow(row++, QStringLiteral("I"), hexText(r.i, 2));
    setRow(row++, QStringLiteral("R"), hexText(r.r, 2));
    setRow(row++, QStringLiteral("IFF1"), QString::number(r.iff1 ? 1 : 0));
    setRow(row++, QStringLiteral("IFF2"), QString::number(r.iff2 ? 1 : 0));
    setRow(row++, QStringLiteral("IM"), QString::number(r.im));
}

void RegistersPane::clear()
{
    for (int row = 0; row < m_table->rowCount(); ++row)
        m_table->item(row, 1)->setText(QString());
}

QString RegistersPane::value(const QString &name) const
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, 0)->text() == name)
            return m_table->item(row, 1)->text();
    }
    return {};
}
