#pragma once

#include <QByteArray>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollBar;
class QTableWidget;
class QTableWidgetItem;

// Memory in hex and as text, 16 bytes a row, from an address typed in hex,
// a label of the program or a register's name (then it follows the register
// at every stop). Bytes that changed since the previous stop are
// highlighted. While the program stands still a byte can be edited in hex,
// or characters typed over the text column; each edit is announced. Owns
// its widgets; asks its owner for label values.
class MemoryView : public QWidget {
    Q_OBJECT

public:
    static constexpr int Rows = 16;
    static constexpr int BytesPerRow = 16;

    explicit MemoryView(QWidget *parent = nullptr);
    // Wide enough for every column.
    QSize sizeHint() const override;

    // Looks a label up for the address box.
    void setLabelLookup(std::function<std::optional<quint16>(const QString &)> lookup);
    // A new stop: all 64 KB and the registers by name ("HL", "SP", ...).
    // atStop false: a look while the program runs, which leaves the
    // changes marked against the previous stop. Empty memory: no values.
    void setMemory(const QByteArray &memory, const std::function<std::optional<quint16>(const QString &)> &registers,
                   bool atStop = true);
    // Shows from what the text names (hex address, label or register).
    bool showAt(const QString &where);
    // Whether bytes can be edited (the program stands still).
    void setEditable(bool editable);

    quint16 start() const { return m_start; }
    // The text of a shown row: address, bytes (changed ones in brackets), characters.
    QString rowText(int row) const;
    // Whether the byte at address changed since the previous stop.
    bool changed(quint16 address) const;
    // Edits a cell as the user would: column 0-15 a byte in hex, 16 the
    // row's characters. False when the text is no value (nothing changes).
    bool edit(int row, int column, const QString &text);
    QTableWidget *table() const { return m_table; }
    // Scrolls through all 64 KB, a row of 16 bytes a step (the wheel turns it too).
    QScrollBar *scrollBar() const { return m_scroll; }

signals:
    // The user wrote bytes from address on.
    void bytesEdited(quint16 address, const QByteArray &bytes);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void itemChanged(QTableWidgetItem *item);
    std::optional<quint16> resolve(const QString &where) const;
    QString characters(quint16 base) const;

    QLineEdit *m_address;
    QTableWidget *m_table;
    QScrollBar *m_scroll;
    QByteArray m_memory;
    QByteArray m_previous; // what the changes are marked against
    QByteArray m_lastStop;
    quint16 m_start = 0x9104;
    QString m_where;
    bool m_editable = false;
    bool m_filling = false;
    int m_width = 0;
    std::function<std::optional<quint16>(const QString &)> m_labels;
    std::function<std::optional<quint16>(const QString &)> m_registers;
};
