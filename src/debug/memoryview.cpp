/*
 * Shows the 64 KB memory image as a hex table of Rows rows of BytesPerRow bytes plus a text
 * column. Its own scroll bar stands in for the table's, so only Rows table rows ever exist.
 * setMemory takes each new image and, through m_previous, marks bytes that differ from the last
 * stop's image; refresh rebuilds every item from m_memory and m_start. The address field resolves
 * registers, then labels, then hex, and a register typed there is followed at each later
 * setMemory. A cell edit goes through itemChanged and edit, which check the text, patch m_memory
 * and emit bytesEdited for the owner to write into the machine.
 */
#include "debug/memoryview.h"

#include "debug/hextext.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The text column sits right after the byte columns: indices 0 to BytesPerRow-1 are bytes and
// BytesPerRow is the text.
constexpr int TextColumn = MemoryView::BytesPerRow;

// Printable ASCII (20h to 7Eh) shows as itself and every other byte as a dot, so edit cannot tell
// a dot left standing from a typed dot over a dot and writes neither.
QChar shownCharacter(uchar byte)
{
    return byte >= 0x20 && byte < 0x7F ? QChar(byte) : QChar(u'.');
}

} // namespace

MemoryView::MemoryView(QWidget *parent)
    : QWidget(parent)
    , m_address(new QLineEdit(this))
    , m_table(new QTableWidget(Rows, BytesPerRow + 1, this))
    , m_scroll(new QScrollBar(Qt::Vertical, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_address);
    auto *rows = new QHBoxLayout;
    rows->setSpacing(0);
    rows->addWidget(m_table, 1);
    rows->addWidget(m_scroll);
    layout->addLayout(rows);
    // The rows shown are the view's own: the scroll bar walks them through memory.
    m_scroll->setRange(0, 0x10000 / BytesPerRow - Rows);
    // A page is Rows rows; the range set just above counts rows, so the furthest view holds the
    // last Rows rows of memory.
    m_scroll->setPageStep(Rows);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int row) {
        // refresh sets the scroll value itself with m_filling set; only the user's move changes
        // m_start, and it drops any followed register so the next stop does not jump back.
        if (m_filling)
            return;
        m_start = quint16(row * BytesPerRow);
        m_where.clear();
        refresh();
    });
    // Wheel events over the cells go to the view's scroll bar, since the table's own vertical
    // scroll bar is off and it holds only Rows rows.
    m_table->viewport()->installEventFilter(this);
    m_address->setPlaceholderText(tr("Address (hex), label or register"));
    const QFont mono(QStringLiteral("DejaVu Sans Mono"));
    m_table->setFont(mono);
    m_table->verticalHeader()->setFont(mono);
    m_table->horizontalHeader()->setFont(mono);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setWordWrap(false);
    QStringList headers;
    for (int column = 0; column < BytesPerRow; ++column)
        headers << QString::number(column, 16).toUpper();
    headers << tr("Text");
    m_table->setHorizontalHeaderLabels(headers);
    m_table->verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_table->horizontalHeader()->setMinimumSectionSize(1);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(QFontMetrics(mono).height() + 6);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every column fits: the view asks for the width of all of them, so the
    // window opens wide enough that nothing hides behind a scroll bar; made
    // narrower by the user, it scrolls.
    const QFontMetrics metrics(mono);
    // Room for the focus frame on both sides of a cell plus a few pixels, added to each column's
    // text width.
    const int padding = 2 * (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 4;
    const int byteWidth = metrics.horizontalAdvance(QStringLiteral("00")) + padding;
    for (int column = 0; column < BytesPerRow; ++column)
        m_table->setColumnWidth(column, byteWidth);
    // The text column is BytesPerRow wide 'W' characters wide, so a full row of characters fits.
    m_table->setColumnWidth(TextColumn, metrics.horizontalAdvance(QString(BytesPerRow, QLatin1Char('W'))) + padding);
    m_table->verticalHeader()->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("0000")) + padding);
    int width = m_table->verticalHeader()->minimumWidth() + 2 * m_table->frameWidth();
    for (int column = 0; column <= TextColumn; ++column)
        width += m_table->columnWidth(column);
    // m_width, the table's whole width, is what sizeHint asks for.
    m_width = width;
    // Room for the horizontal scroll bar too: narrowed, the view keeps its last row in sight.
    m_table->setMinimumHeight(m_table->horizontalHeader()->sizeHint().height()
                              + Rows * m_table->verticalHeader()->defaultSectionSize() + 2 * m_table->frameWidth()
                              + m_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // A minimum width of 0 lets the user narrow the pane; the table then scrolls sideways.
    m_table->setMinimumWidth(0);
    connect(m_address, &QLineEdit::returnPressed, this, [this] { showAt(m_address->text()); });
    connect(m_table, &QTableWidget::itemChanged, this, &MemoryView::itemChanged);
    refresh();
}

QSize MemoryView::sizeHint() const
{
    // A little more than the columns: the pane's frame and the splitter beside it take a few pixels.
    return {m_width + m_scroll->sizeHint().width() + 8, QWidget::sizeHint().height()};
}

bool MemoryView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Wheel) {
        QCoreApplication::sendEvent(m_scroll, event);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MemoryView::setLabelLookup(std::function<std::optional<quint16>(const QString &)> lookup)
{
    m_labels = std::move(lookup);
}

void MemoryView::setMemory(const QByteArray &memory,
                           const std::function<std::optional<quint16>(const QString &)> &registers, bool atStop)
{
    // m_previous is taken before this call's image can replace m_lastStop, so at a stop the marks
    // show what the run changed since the stop before, and while running, what changed since the
    // last stop. With no earlier image of the same size, previous is the image itself and nothing
    // is marked.
    m_previous = m_lastStop.size() == memory.size() ? m_lastStop : memory;
    if (atStop)
        m_lastStop = memory;
    m_memory = memory;
    m_registers = registers;
    // A followed register moves the view to its new value; one that no longer resolves leaves the
    // view where it was.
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
    // Registers are tried first (uppercased), then labels as typed, then hex, so a label spelled
    // in hex digits goes to the label.
    if (m_registers) {
        if (const std::optional<quint16> value = m_registers(text.toUpper()))
            return value;
    }
    if (m_labels) {
        if (const std::optional<quint16> value = m_labels(text))
            return value;
    }
    return parseHexAddress(text);
}

bool MemoryView::showAt(const QString &where)
{
    const std::optional<quint16> address = resolve(where);
    if (!address)
        return false;
    m_start = *address;
    // A register or a label is followed at each stop; an address stays put.
    const QString text = where.trimmed();
    // Only text that resolves as a register is kept in m_where; anything else clears it, so later
    // setMemory calls leave m_start where it is.
    m_where = (m_registers && m_registers(text.toUpper())) ? text : QString();
    // The field is rewritten only when its text differs, leaving it untouched when the user
    // pressed Return in it.
    if (m_address->text() != where)
        m_address->setText(where);
    refresh();
    return true;
}

void MemoryView::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    refresh();
}

bool MemoryView::changed(quint16 address) const
{
    // False whenever either image is not the full 64 KB, as before the first setMemory.
    return m_memory.size() == 0x10000 && m_previous.size() == 0x10000 && m_memory.at(address) != m_previous.at(address);
}

QString MemoryView::characters(quint16 base) const
{
    QString text;
    for (int i = 0; i < BytesPerRow; ++i) {
        const quint16 address = quint16(base + i);
        text += shownCharacter(m_memory.size() == 0x10000 ? uchar(m_memory.at(address)) : 0);
    }
    return text;
}

// The row as one line: its address, each byte's cell text, bracketed where changed and padded with
// spaces otherwise so the columns line up, then the characters.
QString MemoryView::rowText(int row) const
{
    const quint16 base = quint16(m_start + row * BytesPerRow);
    QString line = hexText(base) + QLatin1Char(':');
    for (int i = 0; i < BytesPerRow; ++i) {
        const QString hex = m_table->item(row, i)->text();
        line += changed(quint16(base + i)) ? QStringLiteral("[%1]").arg(hex) : QStringLiteral(" %1 ").arg(hex);
    }
    return line + QStringLiteral("  ") + m_table->item(row, TextColumn)->text();
}

void MemoryView::refresh()
{
    // m_filling tells itemChanged and the scroll bar's handler that the changes below are the
    // view's own.
    m_filling = true;
    const bool known = m_memory.size() == 0x10000;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                | (m_editable && known ? Qt::ItemIsEditable : Qt::NoItemFlags);
    const QBrush mark = palette().brush(QPalette::Highlight);
    const QBrush markText = palette().brush(QPalette::HighlightedText);
    QStringList addresses;
    for (int row = 0; row < Rows; ++row) {
        // Addresses wrap in 16 bits, so a start near FFFFh shows rows that go on from 0000h.
        const quint16 base = quint16(m_start + row * BytesPerRow);
        addresses << hexText(base);
        for (int column = 0; column <= TextColumn; ++column) {
            QTableWidgetItem *item = m_table->item(row, column);
            // Items are made on the first refresh and reused after.
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(column == TextColumn ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
                m_table->setItem(row, column, item);
            }
            item->setFlags(flags);
            if (column == TextColumn) {
                item->setText(characters(base));
                continue;
            }
            const quint16 address = quint16(base + column);
            // Memory not received yet shows as -- in every byte cell, and its cells are not
            // editable.
            item->setText(known ? hexText(uchar(m_memory.at(address)), 2) : QStringLiteral("--"));
            const bool change = changed(address);
            item->setBackground(change ? mark : QBrush());
            item->setForeground(change ? markText : QBrush());
            item->setToolTip(hexAddress(address));
        }
    }
    m_table->setVerticalHeaderLabels(addresses);
    // m_start need not be a multiple of BytesPerRow, since a register or label can point anywhere;
    // the scroll bar gets the row it falls in, clamped to the range's maximum.
    m_scroll->setValue(qMin(int(m_start) / BytesPerRow, m_scroll->maximum()));
    m_filling = false;
}

void MemoryView::itemChanged(QTableWidgetItem *item)
{
    if (m_filling)
        return;
    const QString text = item->text();
    // Shown as the memory stands until the edit is taken.
    refresh();
    // The refresh just before puts the cell back to memory's value, so a rejected edit leaves no
    // stray text; edit refreshes again once it has patched m_memory.
    edit(item->row(), item->column(), text);
}

bool MemoryView::edit(int row, int column, const QString &text)
{
    if (!m_editable || m_memory.size() != 0x10000 || row < 0 || row >= Rows || column < 0 || column > TextColumn)
        return false;
    const quint16 base = quint16(m_start + row * BytesPerRow);
    QByteArray bytes;
    quint16 first = base;
    if (column == TextColumn) {
        // Only the characters typed over are written: a '.' left standing
        // keeps the byte it stood for, printable or not.
        const QString before = characters(base);
        // Example: before "AB.." and typed "AXY." give from 1 and to 2 and write 'X' then 'Y' from
        // base+1; a character above FFh never counts as typed.
        int from = -1, to = -1;
        // Text past BytesPerRow is ignored, and a shorter text leaves the rest of the row as it
        // is.
        for (int i = 0; i < std::min<qsizetype>(text.size(), BytesPerRow); ++i) {
            if (text.at(i) != before.at(i) && text.at(i).unicode() <= 0xFF) {
                if (from < 0)
                    from = i;
                to = i;
            }
        }
        if (from < 0)
            return false;
        first = quint16(base + from);
        for (int i = from; i <= to; ++i) {
            const bool typed = text.at(i) != before.at(i) && text.at(i).unicode() <= 0xFF;
            // Untyped positions between the first and last typed characters rewrite memory's own
            // byte, so one contiguous write covers the run.
            bytes += typed ? char(text.at(i).unicode()) : m_memory.at(quint16(base + i));
        }
    } else {
        // A byte cell takes one or two hex digits with an optional trailing h, such as "3Eh" or
        // "7"; anything else returns false and changes nothing.
        QString digits = text.trimmed();
        if (digits.endsWith(QLatin1Char('h'), Qt::CaseInsensitive))
            digits.chop(1);
        bool ok = false;
        const uint value = digits.toUInt(&ok, 16);
        if (!ok || digits.isEmpty() || digits.size() > 2 || value > 0xFF)
            return false;
        first = quint16(base + column);
        bytes += char(value);
    }
    // Below 8000h is the ROM, which no write changes.
    if (first < 0x8000)
        return false;
    // m_memory is patched here so the view shows the edit at once; bytesEdited carries first and
    // the bytes for the owner to write into the machine.
    for (int i = 0; i < bytes.size(); ++i)
        m_memory[quint16(first + i)] = bytes.at(i);
    refresh();
    emit bytesEdited(first, bytes);
    return true;
}
