#pragma once

#include <QByteArray>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

// Memory in hex and as text, 8 bytes a row, from an address typed in hex, a
// label of the program or a register's name (then it follows the register
// at every stop). Bytes that changed since the previous stop are shown in
// brackets. Owns its widgets; asks its owner for label values.
class MemoryView : public QWidget {
    Q_OBJECT

public:
    static constexpr int Rows = 16;
    static constexpr int BytesPerRow = 8;

    explicit MemoryView(QWidget *parent = nullptr);

    // Looks a label up for the address box.
    void setLabelLookup(std::function<std::optional<quint16>(const QString &)> lookup);
    // A new stop: all 64 KB and the registers by name ("HL", "SP", ...).
    // atStop false: a look while the program runs, which leaves the
    // changes marked against the previous stop. Empty memory: no values.
    void setMemory(const QByteArray &memory, const std::function<std::optional<quint16>(const QString &)> &registers,
                   bool atStop = true);
    // Shows from what the text names (hex address, label or register).
    bool showAt(const QString &where);

    quint16 start() const { return m_start; }
    // The text of a shown row.
    QString rowText(int row) const;
    // Whether the byte at address changed since the previous stop.
    bool changed(quint16 address) const;

private:
    void refresh();
    std::optional<quint16> resolve(const QString &where) const;

    QLineEdit *m_address;
    QPlainTextEdit *m_text;
    QByteArray m_memory;
    QByteArray m_previous; // what the changes are marked against
    QByteArray m_lastStop;
    quint16 m_start = 0x9104;
    QString m_where;
    std::function<std::optional<quint16>(const QString &)> m_labels;
    std::function<std::optional<quint16>(const QString &)> m_registers;
};
