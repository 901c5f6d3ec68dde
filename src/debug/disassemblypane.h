#pragma once

#include "debug/machinesnapshot.h"
#include "debug/sourcemap.h"

#include <QWidget>

class QTableWidget;

// The Disassembly tab of the TI-82 window: the instructions around the PC
// as the machine decodes them, for code with no source line (the sandbox's
// call entries, data run as code, code the program patched): the label of
// each address that has one, the bytes, the instruction and the source line
// where one is known; the PC's row marked. Double-clicking a row with a
// source line announces it. Owns its table.
class DisassemblyPane : public QWidget {
    Q_OBJECT

public:
    enum Column { LabelColumn, AddressColumn, BytesColumn, InstructionColumn, SourceColumn };

    explicit DisassemblyPane(QWidget *parent = nullptr);

    void show(const MachineSnapshot &snapshot, const SourceMap &map);
    void clear();
    // The row of the instruction at the PC; -1 when none is shown.
    int pcRow() const { return m_pcRow; }
    QTableWidget *table() const { return m_table; }

signals:
    void lineActivated(const SourceLocation &location);

private:
    QTableWidget *m_table;
    QList<std::optional<SourceLocation>> m_locations;
    int m_pcRow = -1;
};
