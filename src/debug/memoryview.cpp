#include "debug/memoryview.h"

#include "debug/hextext.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

MemoryView::MemoryView(QWidget *parent)
    : QWidget(parent)
    , m_address(new QLineEdit(this))
    , m_text(new QPlainTextEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_address);
    layout->addWidget(m_text);
    m_address->setPlaceholderText(tr("Address (hex), label or register"));
    m_text->setReadOnly(true);
    m_text->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(m_address, &QLineEdit::returnPressed, this, [this] { showAt(m_address->text()); });
    refresh();
}

void MemoryView::setLabelLookup(std::function<std::optional<quint16>(const QString &)> lookup)
{
    m_labels = std::move(lookup);
}

void MemoryView::setMemory(const QByteArray &memory,
                           const std::function<std::optional<quint16>(const QString &)> &registers, bool atStop)
{
    m_previous = m_lastStop.size() == memory.size() ? m_lastStop : memory;
    if (atStop)
        m_lastStop = memory;
    m_memory = memory;
    m_registers = registers;
    if (!m_where.isEmpty()) {
        if (const std::optional<quint16> address = resolve(m_where))
            m_start = *address;
    }
    refresh();
}

std::optional<quint16> MemoryView::resolve(const QString &where) const
{
    const QString text = where.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (m_registers) {
        if (const std::optional<quint16> value = m_registers(text.toUpper()))
            return value;
    }
    if (m_labels) {
        if (const std::optional<quint16> value = m_labels(text))
            return value;
    }
    QString digits = text;
    if (digits.endsWith(QLatin1Char('h'), Qt::CaseInsensitive))
        digits.chop(1);
    else if (digits.startsWith(QLatin1Char('$')))
        digits.remove(0, 1);
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok || value > 0xFFFF)
        return std::nullopt;
    return quint16(value);
}

bool MemoryView::showAt(const QString &where)
{
    const std::optional<quint16> address = resolve(where);
    if (!address)
        return false;
    m_start = *address;
    // A register or a label is followed at each stop; an address stays put.
    const QString text = where.trimmed();
    m_where = (m_registers && m_registers(text.toUpper())) ? text : QString();
    if (m_address->text() != where)
        m_address->setText(where);
    refresh();
    return true;
}

bool MemoryView::changed(quint16 address) const
{
    return m_memory.size() == 0x10000 && m_previous.size() == 0x10000 && m_memory.at(address) != m_previous.at(address);
}

QString MemoryView::rowText(int row) const
{
    return m_text->document()->findBlockByNumber(row).text();
}

void MemoryView::refresh()
{
    QStringList lines;
    for (int row = 0; row < Rows; ++row) {
        const quint16 base = quint16(m_start + row * BytesPerRow);
        QString line = hexText(base) + QLatin1Char(':');
        QString text;
        for (int i = 0; i < BytesPerRow; ++i) {
            const quint16 address = quint16(base + i);
            const bool known = m_memory.size() == 0x10000;
            const uchar byte = known ? uchar(m_memory.at(address)) : 0;
            const QString hex = known ? hexText(byte, 2) : QStringLiteral("--");
            line += changed(address) ? QStringLiteral("[%1]").arg(hex) : QStringLiteral(" %1 ").arg(hex);
            text += byte >= 0x20 && byte < 0x7F ? QChar(byte) : QChar(u'.');
        }
        lines << line + QStringLiteral("  ") + text;
    }
    m_text->setPlainText(lines.join(QLatin1Char('\n')));
}
