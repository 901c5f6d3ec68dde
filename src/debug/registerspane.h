#pragma once

#include "ti82/machine.h"

#include <QWidget>

class QTableWidget;

// The Z80's registers where the run stopped: the main and the shadow set,
// index registers, SP and PC, each flag of F by name, I, R and the interrupt
// state. Owns its table.
class RegistersPane : public QWidget {
    Q_OBJECT

public:
    explicit RegistersPane(QWidget *parent = nullptr);

    void setRegisters(const ti82::Registers &registers);
    // No values: a run is starting.
    void clear();
    // The text shown for a row ("HL", "Z zero", "IM", ...); empty for no such row.
    QString value(const QString &name) const;
    QTableWidget *table() const { return m_table; }

private:
    void setRow(int row, const QString &name, const QString &value);
    QTableWidget *m_table;
};
