/*
 * Each register row is described by a Field that reads its value from ti82::Registers and writes
 * it back, and a single static list of Fields, in row order, drives display, parsing and editing.
 * setRegisters keeps the last stop so that changed values can be highlighted against it. While the
 * pane is editable and holds values, a cell edit is parsed, written into the held registers, shown
 * again and announced through registersEdited. m_filling stops the pane's own cell updates from
 * being taken as user edits.
 */
#include "debug/registerspane.h"

#include "debug/hextext.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace {

// One row of the pane: how its value is read from the set and written back.
struct Field {
    QString name;
    int digits; // hex digits; 0 for a value shown in decimal (a flag, IFF, IM)
    bool flag;  // shown as a check box
    // Largest value an edit accepts: 0xFFFF for a word, 1 for a flag, 2 for IM.
    uint maximum;
    std::function<uint(const ti82::Registers &)> get;
    std::function<void(ti82::Registers &, uint)> set;
};

// The member pointer lets one function build all twelve 16-bit pairs, each shown as four hex
// digits.
Field word(const char *name, uint16_t ti82::Registers::*member)
{
    return {QString::fromLatin1(name),
            4,
            false,
            0xFFFF,
            [member](const ti82::Registers &r) { return uint(r.*member); },
            [member](ti82::Registers &r, uint value) { r.*member = uint16_t(value); }};
}

// A flag is one bit of AF's low byte, so setting it keeps A and the other bits. Example: AF 0x0041
// reads Z (bit 6) and C (bit 0) as 1.
Field flag(const char *name, int bit)
{
    return {QString::fromLatin1(name),
            0,
            true,
            1,
            [bit](const ti82::Registers &r) { return uint(r.af >> bit) & 1; },
            [bit](ti82::Registers &r, uint value) { r.af = uint16_t(value ? r.af | (1 << bit) : r.af & ~(1 << bit)); }};
}

// Row numbers are indexes into this vector: itemChanged picks the Field by item->row(), so the
// table and this list must keep the same order.
const std::vector<Field> &fields()
{
    static const std::vector<Field> all = [] {
        using R = ti82::Registers;
        std::vector<Field> list = {
            word("AF", &R::af),    word("BC", &R::bc),   word("DE", &R::de),      word("HL", &R::hl),
            word("IX", &R::ix),    word("IY", &R::iy),   word("SP", &R::sp),      word("PC", &R::pc),
            word("AF'", &R::af2),  word("BC'", &R::bc2), word("DE'", &R::de2),    word("HL'", &R::hl2),
            flag("S sign", 7),     flag("Z zero", 6),    flag("H half carry", 4), flag("P/V parity/overflow", 2),
            flag("N subtract", 1), flag("C carry", 0)};
        list.push_back({QStringLiteral("I"), 2, false, 0xFF, [](const R &r) { return uint(r.i); },
                        [](R &r, uint v) { r.i = uint8_t(v); }});
        list.push_back({QStringLiteral("R"), 2, false, 0xFF, [](const R &r) { return uint(r.r); },
                        [](R &r, uint v) { r.r = uint8_t(v); }});
        list.push_back({QStringLiteral("IFF1"), 0, true, 1, [](const R &r) { return uint(r.iff1); },
                        [](R &r, uint v) { r.iff1 = v != 0; }});
        list.push_back({QStringLiteral("IFF2"), 0, true, 1, [](const R &r) { return uint(r.iff2); },
                        [](R &r, uint v) { r.iff2 = v != 0; }});
        // IM is shown and entered in decimal, 0 to 2.
        list.push_back({QStringLiteral("IM"), 0, false, 2, [](const R &r) { return uint(r.im); },
                        [](R &r, uint v) { r.im = uint8_t(v); }});
        return list;
    }();
    return all;
}

QString shown(const Field &field, uint value)
{
    return field.digits ? hexText(value, field.digits) : QString::number(value);
}

// Accepts a trailing h or a leading $, but not both. Example: "12ABh" gives 0x12AB for a word,
// while "$12h" loses only the h and then fails. Empty text, or a value over maximum such as IM
// "3", gives nullopt.
std::optional<uint> parse(const Field &field, const QString &text)
{
    QString digits = text.trimmed();
    if (digits.endsWith(QLatin1Char('h'), Qt::CaseInsensitive))
        digits.chop(1);
    else if (digits.startsWith(QLatin1Char('$')))
        digits.remove(0, 1);
    bool ok = false;
    const uint value = digits.toUInt(&ok, field.digits ? 16 : 10);
    if (!ok || value > field.maximum)
        return std::nullopt;
    return value;
}

} // namespace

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
    // Typing over a selected value starts an edit at once, as does double-clicking it.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    m_table->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    connect(m_table, &QTableWidget::itemChanged, this, &RegistersPane::itemChanged);
    showValues();
}

int RegistersPane::rowOf(const QString &name) const
{
    const std::vector<Field> &all = fields();
    for (size_t row = 0; row < all.size(); ++row) {
        if (all[row].name == name)
            return int(row);
    }
    return -1;
}

void RegistersPane::setRow(int row, const QString &name, const QString &value, bool changed, bool flag)
{
    // Rows are added as they are first set, so the constructor's first fill creates them all.
    if (m_table->rowCount() <= row)
        m_table->setRowCount(row + 1);
    // Both items of a row are made once; later calls change only the value item, and the name
    // stays read-only.
    if (!m_table->item(row, 0)) {
        auto *label = new QTableWidgetItem(name);
        label->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_table->setItem(row, 0, label);
        m_table->setItem(row, 1, new QTableWidgetItem);
    }
    QTableWidgetItem *item = m_table->item(row, 1);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A value is open to edits only while the pane is editable and holds values: a flag gets a
    // check box, any other value an editor.
    if (m_editable && m_known)
        flags |= flag ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    item->setFlags(flags);
    item->setText(value);
    if (flag) {
        // An empty value, as clear() sets, takes the check box away rather than showing it
        // unchecked.
        if (value.isEmpty())
            item->setData(Qt::CheckStateRole, QVariant());
        else
            item->setCheckState(value == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
    }
    const QBrush mark = changed ? palette().brush(QPalette::Highlight) : QBrush();
    const QBrush markText = changed ? palette().brush(QPalette::HighlightedText) : QBrush();
    for (int column = 0; column < 2; ++column) {
        m_table->item(row, column)->setBackground(mark);
        m_table->item(row, column)->setForeground(markText);
    }
}

void RegistersPane::setRegisters(const ti82::Registers &registers, bool atStop)
{
    // Trace: at stop A, m_previous becomes the stop before A; a look while running then compares
    // against A, and the next stop B compares against A as well. After clear() the first stop has
    // no previous, so nothing is marked.
    m_previous = m_lastStop;
    if (atStop)
        m_lastStop = registers;
    m_registers = registers;
    m_known = true;
    showValues();
}

void RegistersPane::showValues()
{
    m_filling = true;
    const std::vector<Field> &all = fields();
    for (size_t row = 0; row < all.size(); ++row) {
        const Field &field = all[row];
        const uint value = field.get(m_registers);
        // Nothing is marked before values are known or when there is no earlier stop to compare
        // against.
        const bool changed = m_known && m_previous && field.get(*m_previous) != value;
        setRow(int(row), field.name, shown(field, value), changed, field.flag);
    }
    m_filling = false;
}

void RegistersPane::clear()
{
    // A new run: its first stop has nothing to be marked against.
    m_previous.reset();
    m_lastStop.reset();
    // With nothing known, setRow makes no cell editable and leaves every value blank.
    m_known = false;
    m_filling = true;
    const std::vector<Field> &all = fields();
    for (size_t row = 0; row < all.size(); ++row)
        setRow(int(row), all[row].name, QString(), false, all[row].flag);
    m_filling = false;
}

void RegistersPane::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    // Shown again so that the item flags follow the new state.
    if (m_known)
        showValues();
    else
        clear();
}

void RegistersPane::itemChanged(QTableWidgetItem *item)
{
    // Guarded because setRow's setText and setCheckState also emit itemChanged.
    if (m_filling || item->column() != 1)
        return;
    const Field &field = fields()[size_t(item->row())];
    // A check box becomes "1" or "0", so flags go through the same parse and edit path as typed
    // text.
    const QString text = field.flag ? QString::number(item->checkState() == Qt::Checked ? 1 : 0) : item->text();
    edit(field.name, text);
}

bool RegistersPane::edit(const QString &name, const QString &text)
{
    const int row = rowOf(name);
    // Refused while running, before any values are known, or for a name no row has.
    if (row < 0 || !m_editable || !m_known)
        return false;
    const Field &field = fields()[size_t(row)];
    const std::optional<uint> value = parse(field, text);
    if (value)
        field.set(m_registers, *value);
    // Shown again either way: a bad text goes back to the value, a good one
    // takes its own spelling, and editing a flag shows in AF (and AF in the flags).
    showValues();
    if (!value)
        return false;
    // Announced only after the new values are shown, and only for a text that parsed.
    emit registersEdited(m_registers);
    return true;
}

QString RegistersPane::value(const QString &name) const
{
    const int row = rowOf(name);
    // Gives the text as shown, which is empty before any values are known.
    return row < 0 || !m_table->item(row, 1) ? QString() : m_table->item(row, 1)->text();
}

bool RegistersPane::changed(const QString &name) const
{
    const int row = rowOf(name);
    if (row < 0 || !m_known || !m_previous)
        return false;
    // Follows the same rule as the highlight in showValues.
    return fields()[size_t(row)].get(*m_previous) != fields()[size_t(row)].get(m_registers);
}
