#pragma once

#include "ti82/machine.h"

#include <QWidget>

#include <optional>

class QTableWidget;
class QTableWidgetItem;

// The Z80's registers where the run stopped: the main and the shadow set,
// index registers, SP and PC, each flag of F by name, I, R and the interrupt
// state. While the program stands still each value can be edited (registers
// in hex, flags as check boxes); an edit is announced with the whole set.
// Registers that changed since the previous stop are highlighted. Owns its
// table.
class RegistersPane : public QWidget {
    Q_OBJECT

public:
    explicit RegistersPane(QWidget *parent = nullptr);

    // atStop false: a look while the program runs, changes marked against the previous stop.
    void setRegisters(const ti82::Registers &registers, bool atStop = true);
    // No values: a run is starting.
    void clear();
    // Whether the values can be edited (the program stands still).
    void setEditable(bool editable);
    bool editable() const { return m_editable; }
    // The text shown for a row ("HL", "Z zero", "IM", ...); empty for no such row.
    QString value(const QString &name) const;
    // Whether the row's value differs from the previous stop's.
    bool changed(const QString &name) const;
    // Edits a row as the user would: hex for a register, 0/1 for a flag;
    // false when the text is no value for it (the row keeps its old one).
    bool edit(const QString &name, const QString &text);
    QTableWidget *table() const { return m_table; }

signals:
    // The user changed a value: all registers as they now read.
    void registersEdited(const ti82::Registers &registers);

private:
    void setRow(int row, const QString &name, const QString &value, bool changed, bool flag);
    void showValues();
    void itemChanged(QTableWidgetItem *item);
    int rowOf(const QString &name) const;
    QTableWidget *m_table;
    ti82::Registers m_registers;
    std::optional<ti82::Registers> m_previous; // what changes are marked against
    std::optional<ti82::Registers> m_lastStop;
    bool m_known = false;
    bool m_editable = false;
    bool m_filling = false;
};
