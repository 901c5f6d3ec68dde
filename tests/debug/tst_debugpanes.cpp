// The TI-82 window's panes on their own: registers and memory edited while
// the program stands still (and only then), what changed since the last
// stop marked, the disassembly around the PC, the breakpoints pane's rows
// and what its edits send, and the watches kept per program file from one
// session to the next.

#include "debug/breakpointspane.h"
#include "debug/disassemblypane.h"
#include "debug/memoryview.h"
#include "debug/registerspane.h"
#include "debug/ti82window.h"
#include "debug/watchpane.h"
#include "platform/settingsstore.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

// Drives each debug pane directly, with no emulator behind it. Fixed registers and a 64 KiB memory
// image go in through the setters. User input is made through the panes' edit helpers or by
// writing into their table cells, and QSignalSpy records what each pane sends out. The tests check
// the gate that setEditable opens and closes, the marks that compare each stop with the one
// before, and how typed values, ranges and labels are read. The watch test points QSettings at a
// temporary directory, so the SettingsStore writes nowhere else.
Q_DECLARE_METATYPE(ti82::Registers)
Q_DECLARE_METATYPE(ti82::DataBreakpoint::Kind)

namespace {

// Every register test starts from this set. AF is 0x1200, so A is 0x12 and F is 0 with every flag
// clear. That is why setting carry (bit 0) gives AF 1201, setting zero (bit 6) gives 1240, and
// typing AF 1280 turns on sign (bit 7). Registers not set here, such as R, are expected to read
// 00.
ti82::Registers someRegisters()
{
    ti82::Registers r;
    r.af = 0x1200;
    r.bc = 0x3456;
    r.hl = 0x9D95;
    r.pc = 0x9104;
    r.sp = 0xFFF0;
    r.im = 1;
    return r;
}

// A full 64 KiB image: 0xFF below 0x8000, and from 0x8000 up each byte is the low seven bits of
// its own address. So 0x9104 holds 0x04, 0x9113 holds 0x13, and 0x9100 to 0x910F hold 00 to 0F.
QByteArray someMemory()
{
    QByteArray memory(0x10000, '\0');
    for (int i = 0; i < 0x10000; ++i)
        memory[i] = char(i < 0x8000 ? 0xFF : i & 0x7F);
    return memory;
}

} // namespace

class tst_DebugPanes : public QObject {
    Q_OBJECT

private slots:
    // QSignalSpy stores the registersEdited argument in a QVariant, so Registers is registered
    // before any test runs.
    void initTestCase() { qRegisterMetaType<ti82::Registers>(); }

    // Each row types text into one named row of the pane, then reads back a row that may differ: a
    // flag edit shows up in AF, and an AF edit shows up in the flags. Refused input leaves the
    // value from someRegisters; for example, BC stays 3456 after 10000, which needs 17 bits.
    void registerEdits_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("shownRow");
        QTest::addColumn<QString>("shown");

        QTest::newRow("word in hex") << "BC"
                                     << "beef" << true << "BC"
                                     << "BEEF";
        QTest::newRow("word with h") << "HL"
                                     << "12h" << true << "HL"
                                     << "0012";
        QTest::newRow("too big") << "BC"
                                 << "10000" << false << "BC"
                                 << "3456";
        QTest::newRow("not hex") << "PC"
                                 << "xyz" << false << "PC"
                                 << "9104";
        QTest::newRow("empty") << "SP"
                               << "" << false << "SP"
                               << "FFF0";
        QTest::newRow("carry set shows in AF") << "C carry"
                                               << "1" << true << "AF"
                                               << "1201";
        QTest::newRow("zero set shows in AF") << "Z zero"
                                              << "1" << true << "AF"
                                              << "1240";
        QTest::newRow("F from AF shows in the flags") << "AF"
                                                      << "1280" << true << "S sign"
                                                      << "1";
        // Z stays 0 because F starts at 00 and the 2 is refused.
        QTest::newRow("flag takes 0 or 1 only") << "Z zero"
                                                << "2" << false << "Z zero"
                                                << "0";
        QTest::newRow("byte register") << "I"
                                       << "ff" << true << "I"
                                       << "FF";
        // R holds one byte, so 100 (0x100) is refused and R keeps its 00.
        QTest::newRow("byte register too big") << "R"
                                               << "100" << false << "R"
                                               << "00";
        QTest::newRow("interrupt mode") << "IM"
                                        << "2" << true << "IM"
                                        << "2";
        // Modes 0 to 2 are accepted; 3 is refused, and IM keeps the 1 from someRegisters.
        QTest::newRow("no interrupt mode 3") << "IM"
                                             << "3" << false << "IM"
                                             << "1";
        QTest::newRow("interrupts on") << "IFF1"
                                       << "1" << true << "IFF1"
                                       << "1";
    }

    void registerEdits()
    {
        QFETCH(QString, row);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(QString, shownRow);
        QFETCH(QString, shown);
        // setEditable(true) stands in for a stopped program. Without it every edit is refused, as
        // the next test shows.
        RegistersPane pane;
        pane.setRegisters(someRegisters());
        pane.setEditable(true);
        QSignalSpy edited(&pane, &RegistersPane::registersEdited);
        QCOMPARE(pane.edit(row, text), taken);
        QCOMPARE(pane.value(shownRow), shown);
        // Each accepted edit sends exactly one registersEdited; a refused one sends none.
        QCOMPARE(edited.size(), taken ? 1 : 0);
        if (taken) {
            // The whole set goes out, the other registers as they were.
            const auto sent = edited.first().first().value<ti82::Registers>();
            // When PC is the edited row, PC is compared with itself, so only the untouched
            // registers are pinned to their someRegisters values.
            QCOMPARE(sent.pc, row == "PC" ? sent.pc : quint16(0x9104));
            QCOMPARE(sent.sp, quint16(0xFFF0));
        }
    }

    // The edit gate is closed and read-only before setEditable(true), open after it, and closed
    // again by clear() and by setEditable(false). Row 1 column 1 is BC's value cell, as the typed
    // beef check below shows.
    void registersEditOnlyWhileStopped()
    {
        RegistersPane pane;
        pane.setRegisters(someRegisters());
        QSignalSpy edited(&pane, &RegistersPane::registersEdited);
        QVERIFY(!pane.edit("BC", "1"));
        QVERIFY(!(pane.table()->item(1, 1)->flags() & Qt::ItemIsEditable));
        pane.setEditable(true);
        QVERIFY(pane.table()->item(1, 1)->flags() & Qt::ItemIsEditable);
        // A flag is a check box, not a text to type.
        const int carry = pane.table()->findItems("C carry", Qt::MatchExactly).first()->row();
        QTableWidgetItem *flag = pane.table()->item(carry, 1);
        QVERIFY(flag->flags() & Qt::ItemIsUserCheckable);
        QVERIFY(!(flag->flags() & Qt::ItemIsEditable));
        // Ticking the box is the edit itself: it emits at once and sets bit 0 of F, so AF reads
        // 1201.
        flag->setCheckState(Qt::Checked);
        QCOMPARE(edited.size(), 1);
        QCOMPARE(pane.value("AF"), QStringLiteral("1201"));
        // Typed into the cell as the user would.
        pane.table()->item(1, 1)->setText("beef");
        QCOMPARE(edited.size(), 2);
        QCOMPARE(edited.last().first().value<ti82::Registers>().bc, quint16(0xBEEF));
        // clear() drops the registers, so edits are refused even though the pane is still
        // editable.
        pane.clear();
        QVERIFY(!pane.edit("BC", "1"));
        pane.setEditable(false);
        // Setting new registers after setEditable(false) must not make the cells editable again.
        pane.setRegisters(someRegisters());
        QVERIFY(!(pane.table()->item(1, 1)->flags() & Qt::ItemIsEditable));
    }

    // Marks compare each stop with the stop before it. AF going from 0x1200 to 0x1201 marks both
    // AF and its carry row but not Z. A marked value cell takes the palette's Highlight brush.
    void changedRegistersMarked()
    {
        RegistersPane pane;
        ti82::Registers r = someRegisters();
        pane.setRegisters(r);
        QVERIFY(!pane.changed("BC"));
        r.bc = 0x1111;
        r.af |= 0x01;
        pane.setRegisters(r);
        QVERIFY(pane.changed("BC"));
        QVERIFY(pane.changed("AF"));
        QVERIFY(pane.changed("C carry"));
        QVERIFY(!pane.changed("Z zero"));
        QVERIFY(!pane.changed("HL"));
        const int bc = 1;
        QCOMPARE(pane.table()->item(bc, 1)->background(), pane.palette().brush(QPalette::Highlight));
        // An unmarked value cell keeps the default, empty brush.
        QCOMPARE(pane.table()->item(3, 1)->background(), QBrush());
        // A look while running keeps the marks against the last stop.
        r.hl = 0;
        // The false argument is a look while running. HL differs from the last stop and is marked.
        // BC equals that stop's 0x1111 and loses its mark, so marks are measured against the stop,
        // not against the previous look.
        pane.setRegisters(r, false);
        QVERIFY(pane.changed("HL"));
        QVERIFY(!pane.changed("BC"));
        // The next stop with nothing new: nothing marked.
        pane.setRegisters(r);
        pane.setRegisters(r);
        QVERIFY(!pane.changed("HL"));
    }

    // The memory pane is shown inside the real window at its size hint. The test waits for
    // exposure so the columns are laid out before their widths are measured.
    void memoryShowsSixteenColumns()
    {
        Ti82Window window;
        window.resize(window.sizeHint());
        window.show();
        MemoryView *view = window.memory();
        window.showPane(view);
        view->setMemory(someMemory(), {});
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableWidget *table = view->table();
        // Sixteen byte columns plus the text column at index 16.
        QCOMPARE(table->columnCount(), 17);
        // Every column inside the view: none cut at the window's own size.
        const int right = table->columnViewportPosition(16) + table->columnWidth(16);
        QVERIFY2(right <= table->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(right).arg(table->viewport()->width())));
        // The first row starts at 0x9104: 0x9104 & 0x7F gives 04, the sixteenth byte at 0x9113
        // gives 13, and the next row's header is 9114.
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("04"));
        QCOMPARE(table->item(0, 15)->text(), QStringLiteral("13"));
        QCOMPARE(table->verticalHeaderItem(1)->text(), QStringLiteral("9114"));
    }

    // showAt moves the view's start to the given address, then each edit goes to row 0. Column 16
    // is the text column; the others are byte columns. address is where the single bytesEdited
    // write begins, and bytes is the whole block it carries.
    void memoryEdits_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("address"); // of the first byte written; -1 none
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("hex byte") << "9100" << 3 << "a5" << 0x9103 << QByteArray("\xA5");
        QTest::newRow("hex with h") << "9100" << 0 << "7h" << 0x9100 << QByteArray("\x07");
        QTest::newRow("not hex") << "9100" << 3 << "zz" << -1 << QByteArray();
        // Three hex digits need more than a byte, so 100 is refused.
        QTest::newRow("three digits") << "9100" << 3 << "100" << -1 << QByteArray();
        QTest::newRow("empty") << "9100" << 3 << "" << -1 << QByteArray();
        // 9100h holds 00..0F: all shown as dots; only typed-over dots change.
        QTest::newRow("text over dots") << "9100" << 16 << "..AB............" << 0x9102 << QByteArray("AB");
        // X at 9100 and Y at 9102 are typed, while the dot between them is the unchanged 01 at
        // 9101. The result is one three-byte write from the first changed byte to the last,
        // carrying that 01 as it stood.
        QTest::newRow("text with a kept dot between")
            << "9100" << 16 << "X.Y............." << 0x9100 << QByteArray("X\x01Y", 3);
        QTest::newRow("text unchanged") << "9100" << 16 << "................" << -1 << QByteArray();
        // The byte at 0x9120 is 0x20. A one-character text changes only that first byte.
        QTest::newRow("text shorter") << "9120" << 16 << "Q" << 0x9120 << QByteArray("Q");
        // Address 0000 lies in the 0xFF fill below 0x8000, and an edit there is refused even while
        // the view is editable.
        QTest::newRow("ROM is not written") << "0000" << 0 << "12" << -1 << QByteArray();
    }

    void memoryEdits()
    {
        QFETCH(QString, at);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(int, address);
        QFETCH(QByteArray, bytes);
        MemoryView view;
        view.setMemory(someMemory(), {});
        view.setEditable(true);
        QVERIFY(view.showAt(at));
        QSignalSpy edited(&view, &MemoryView::bytesEdited);
        // edit returns true only when a write goes out, so both its result and the spy count
        // follow address.
        QCOMPARE(view.edit(0, column, text), address >= 0);
        QCOMPARE(edited.size(), address >= 0 ? 1 : 0);
        if (address < 0)
            return;
        QCOMPARE(edited.first().at(0).value<quint16>(), quint16(address));
        QCOMPARE(edited.first().at(1).toByteArray(), bytes);
        // Shown at once, and marked as changed.
        const int offset = address - int(view.start());
        QCOMPARE(view.table()->item(0, offset)->text(),
                 QString::number(uchar(bytes.at(0)), 16).toUpper().rightJustified(2, '0'));
        QVERIFY(view.changed(quint16(address)));
    }

    void memoryEditOnlyWhileStopped()
    {
        // With no showAt, row 0 begins at 0x9104, so column 1 below is 0x9105.
        MemoryView view;
        view.setMemory(someMemory(), {});
        QSignalSpy edited(&view, &MemoryView::bytesEdited);
        QVERIFY(!(view.table()->item(0, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(!view.edit(0, 0, "12"));
        view.setEditable(true);
        QVERIFY(view.table()->item(0, 0)->flags() & Qt::ItemIsEditable);
        // Typed into the cell as the user would.
        view.table()->item(0, 1)->setText("AB");
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.first().at(0).value<quint16>(), quint16(0x9105));
        // rowText puts brackets around a byte changed by an edit.
        QVERIFY(view.rowText(0).contains("[AB]"));
        // Refused typing sends nothing and puts the cell back to the last accepted value.
        view.table()->item(0, 1)->setText("nonsense");
        QCOMPARE(edited.size(), 1);
        QCOMPARE(view.table()->item(0, 1)->text(), QStringLiteral("AB"));
        // No memory known (a run starting): nothing to edit.
        view.setMemory({}, {});
        QVERIFY(!view.edit(0, 0, "12"));
    }

    // QSettings is pointed at a temporary directory before the store is made, so the kept watches
    // land there. Both program files are created empty so that they exist on disk.
    void watchesKeptPerProgramAcrossSessions()
    {
        QTemporaryDir settings, work;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        SettingsStore store(QStringLiteral("Vellane"));
        const QString game = work.filePath(QStringLiteral("game.asm"));
        const QString other = work.filePath(QStringLiteral("other.asm"));
        QFile(game).open(QIODevice::WriteOnly);
        QFile(other).open(QIODevice::WriteOnly);
        {
            // This pane lives only inside the block. Whatever the second pane finds must therefore
            // come from the store, not from this pane.
            WatchPane pane;
            pane.setStore(&store);
            pane.setProgram(game);
            pane.addWatch(QStringLiteral("(HL)"), WatchExpression::Format::Byte);
            pane.addWatch(QStringLiteral("text+2"), WatchExpression::Format::String);
            // Switching program swaps in that file's own list, which is empty for other.asm.
            pane.setProgram(other);
            QCOMPARE(pane.watches().size(), 0);
            pane.addWatch(QStringLiteral("BC"), WatchExpression::Format::Word);
            // Cleared in the table: gone from the kept list too.
            pane.table()->item(0, 0)->setText(QString());
        }
        WatchPane next;
        next.setStore(&store);
        // The same file by another spelling of its path.
        next.setProgram(work.path() + QStringLiteral("/./game.asm"));
        // game.asm keeps both watches in the order they were added, along with their formats.
        QCOMPARE(next.watches().size(), 2);
        QCOMPARE(next.watches().at(0).text(), QStringLiteral("(HL)"));
        QCOMPARE(next.watches().at(1).text(), QStringLiteral("text+2"));
        QCOMPARE(next.watches().at(1).format(), WatchExpression::Format::String);
        // The BC watch was cleared in the table, so other.asm's list stays empty.
        next.setProgram(other);
        QCOMPARE(next.watches().size(), 0);
    }

    // Each row is built from path, line, enabled, condition, hit count and error, in that order.
    // The file column shows only the file name, while every signal carries the full path and the
    // line.
    void sourceBreakpointRows()
    {
        BreakpointsPane pane;
        pane.setSourceBreakpoints(
            {{"/w/game.asm", 12, true, "A = 3", 0, {}}, {"/w/game.asm", 20, false, "(CURSOR_ROW > 7", 4, "missing )"}});
        QTableWidget *table = pane.sourceTable();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, BreakpointsPane::FileColumn)->text(), QStringLiteral("game.asm"));
        QCOMPARE(table->item(0, BreakpointsPane::LineColumn)->text(), QStringLiteral("12"));
        QCOMPARE(table->item(0, BreakpointsPane::EnabledColumn)->checkState(), Qt::Checked);
        QCOMPARE(table->item(1, BreakpointsPane::EnabledColumn)->checkState(), Qt::Unchecked);
        QCOMPARE(table->item(1, BreakpointsPane::HitCountColumn)->text(), QStringLiteral("4"));
        // A condition that does not compile says so on its own row.
        QCOMPARE(table->item(1, BreakpointsPane::ErrorColumn)->text(), QStringLiteral("missing )"));
        QCOMPARE(table->item(0, BreakpointsPane::ErrorColumn)->text(), QString());

        QSignalSpy enabled(&pane, &BreakpointsPane::sourceEnabledChanged);
        QSignalSpy condition(&pane, &BreakpointsPane::sourceConditionEdited);
        QSignalSpy hitCount(&pane, &BreakpointsPane::sourceHitCountEdited);
        QSignalSpy removed(&pane, &BreakpointsPane::sourceRemoved);
        QSignalSpy activated(&pane, &BreakpointsPane::lineActivated);
        // Each cell edit sends one signal. The check box sends path, line and the new state.
        table->item(1, BreakpointsPane::EnabledColumn)->setCheckState(Qt::Checked);
        QCOMPARE(enabled.size(), 1);
        QCOMPARE(enabled.first(), QVariantList({"/w/game.asm", 20, true}));
        // Spaces around the condition are trimmed before it is sent.
        table->item(0, BreakpointsPane::ConditionColumn)->setText(" B > 2 ");
        QCOMPARE(condition.first(), QVariantList({"/w/game.asm", 12, "B > 2"}));
        table->item(0, BreakpointsPane::HitCountColumn)->setText("3");
        // The hit count goes out as an unsigned number.
        QCOMPARE(hitCount.first(), QVariantList({"/w/game.asm", 12, 3u}));
        // Not a count: nothing sent, the row shows what holds.
        table->item(1, BreakpointsPane::HitCountColumn)->setText("many");
        QCOMPARE(hitCount.size(), 1);
        QCOMPARE(table->item(1, BreakpointsPane::HitCountColumn)->text(), QStringLiteral("4"));
        // Double-clicking the line cell asks for that source line, carried as a SourceLocation.
        emit table->cellDoubleClicked(1, BreakpointsPane::LineColumn);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().value<SourceLocation>().line, 20);
        // Remove acts on the selected row and sends its path and line.
        table->selectRow(1);
        pane.removeButton()->click();
        QCOMPARE(removed.first(), QVariantList({"/w/game.asm", 20}));
    }

    // first and last are the inclusive bounds expected in the added breakpoint. -1 in both means
    // addDataBreakpoint must refuse the range.
    void dataBreakpointRanges_data()
    {
        QTest::addColumn<ti82::DataBreakpoint::Kind>("kind");
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("first"); // -1: refused
        QTest::addColumn<int>("last");

        using K = ti82::DataBreakpoint::Kind;
        QTest::newRow("one address") << K::Write << "9D95" << 0x9D95 << 0x9D95;
        QTest::newRow("a range") << K::Read << "8000-80FF" << 0x8000 << 0x80FF;
        // A $ prefix and an h suffix both mark hex, and spaces around the dash are allowed.
        QTest::newRow("h and $") << K::Access << "$8000 - 8010h" << 0x8000 << 0x8010;
        QTest::newRow("a label") << K::Write << "score" << 0x9200 << 0x9200;
        // A name that is itself a known label is taken whole, even though its dash could otherwise
        // split a range.
        QTest::newRow("a label with a dash") << K::Write << "K_Y-VARS" << 0x9300 << 0x9300;
        QTest::newRow("label plus") << K::Write << "score+2" << 0x9202 << 0x9202;
        // Here the dash after score is the range dash, giving score (0x9200) to K_Y-VARS (0x9300).
        QTest::newRow("label to label") << K::Access << "score-K_Y-VARS" << 0x9200 << 0x9300;
        QTest::newRow("a port") << K::PortOut << "10" << 0x10 << 0x10;
        QTest::newRow("a port range") << K::PortIn << "0-1" << 0 << 1;
        // 100 read as hex is 0x100, more than one byte, so no port has that number.
        QTest::newRow("no port that high") << K::PortOut << "100" << -1 << -1;
        // A start above its end is refused, not swapped.
        QTest::newRow("backwards") << K::Read << "9000-8000" << -1 << -1;
        QTest::newRow("unknown name") << K::Read << "nowhere" << -1 << -1;
        QTest::newRow("empty") << K::Read << "" << -1 << -1;
    }

    void dataBreakpointRanges()
    {
        QFETCH(ti82::DataBreakpoint::Kind, kind);
        QFETCH(QString, range);
        QFETCH(int, first);
        QFETCH(int, last);
        BreakpointsPane pane;
        // Only score and K_Y-VARS resolve; any other name, such as nowhere, gets no address.
        pane.setLabelLookup([](const QString &name) -> std::optional<quint16> {
            if (name == "score")
                return 0x9200;
            if (name == "K_Y-VARS")
                return 0x9300;
            return std::nullopt;
        });
        QSignalSpy changed(&pane, &BreakpointsPane::dataBreakpointsChanged);
        QString error;
        // On refusal the error text must be filled in, no row is added and dataBreakpointsChanged
        // is not sent.
        QCOMPARE(pane.addDataBreakpoint(kind, range, error), first >= 0);
        QCOMPARE(changed.size(), first >= 0 ? 1 : 0);
        if (first < 0) {
            QVERIFY(!error.isEmpty());
            QCOMPARE(pane.dataTable()->rowCount(), 0);
            return;
        }
        QCOMPARE(int(pane.dataBreakpoints().size()), 1);
        QCOMPARE(pane.dataBreakpoints()[0].kind, kind);
        QCOMPARE(int(pane.dataBreakpoints()[0].first), first);
        QCOMPARE(int(pane.dataBreakpoints()[0].last), last);
    }

    // Breakpoints are added through the kind box, the range box and the Add button, as a user
    // would add them.
    void dataBreakpointsEnabledAndRemoved()
    {
        BreakpointsPane pane;
        pane.setSourceBreakpoints({{"/w/game.asm", 12, true, {}, 0, {}}});
        QSignalSpy changed(&pane, &BreakpointsPane::dataBreakpointsChanged);
        QSignalSpy sourceRemoved(&pane, &BreakpointsPane::sourceRemoved);
        // Through the boxes, as the user adds one; a bad range stays to be mended.
        pane.kindBox()->setCurrentIndex(pane.kindBox()->findText("Port OUT"));
        pane.rangeBox()->setText("11");
        pane.addButton()->click();
        // An accepted range empties the box. A refused one stays in it with a reason in the
        // tooltip and adds no row.
        QCOMPARE(pane.rangeBox()->text(), QString());
        pane.rangeBox()->setText("zz");
        pane.addButton()->click();
        QCOMPARE(pane.rangeBox()->text(), QStringLiteral("zz"));
        QVERIFY(!pane.rangeBox()->toolTip().isEmpty());
        QString error;
        // A direct add lands as the second row, after the Port OUT one. That makes two changes so
        // far, one per accepted add.
        QVERIFY(pane.addDataBreakpoint(ti82::DataBreakpoint::Kind::Write, "9000-9003", error));
        QTableWidget *table = pane.dataTable();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, BreakpointsPane::KindColumn)->text(), QStringLiteral("Port OUT"));
        QCOMPARE(table->item(0, BreakpointsPane::RangeColumn)->text(), QStringLiteral("11"));
        QCOMPARE(table->item(1, BreakpointsPane::RangeColumn)->text(), QStringLiteral("9000-9003"));
        QCOMPARE(changed.size(), 2);
        // Unchecking a row's enabled box sends a third change and clears enabled on that
        // breakpoint.
        table->item(0, BreakpointsPane::DataEnabledColumn)->setCheckState(Qt::Unchecked);
        QCOMPARE(changed.size(), 3);
        QVERIFY(!pane.dataBreakpoints()[0].enabled);
        // Remove takes the selected data row, not the source breakpoint.
        pane.sourceTable()->selectRow(0);
        table->selectRow(0);
        // With a row selected in both tables, Remove takes the data row. No sourceRemoved is sent,
        // a fourth change goes out, and only the 9000-9003 breakpoint is left.
        pane.removeButton()->click();
        QCOMPARE(sourceRemoved.size(), 0);
        QCOMPARE(changed.size(), 4);
        QCOMPARE(int(pane.dataBreakpoints().size()), 1);
        QCOMPARE(pane.dataBreakpoints()[0].first, quint16(0x9000));
    }

    // The pane puts the PC on the row whose address equals it. 0x9106 is the second entry, so
    // pcRow is 1 and that row's first cell takes the Highlight brush.
    void disassemblyAroundThePc()
    {
        MachineSnapshot snapshot;
        snapshot.registers.pc = 0x9106;
        snapshot.disassembly = {{0x9104, QByteArray("\x3E\x05", 2), "ld a,5"},
                                {0x9106, QByteArray("\xC9", 1), "ret"},
                                {0x9107, QByteArray("\x00", 1), "nop"}};
        SourceMap empty;
        DisassemblyPane pane;
        pane.show(snapshot, empty);
        QCOMPARE(pane.pcRow(), 1);
        QTableWidget *table = pane.table();
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->item(0, DisassemblyPane::AddressColumn)->text(), QStringLiteral("9104"));
        // Instruction bytes show as upper-case hex pairs separated by spaces.
        QCOMPARE(table->item(0, DisassemblyPane::BytesColumn)->text(), QStringLiteral("3E 05"));
        QCOMPARE(table->item(1, DisassemblyPane::InstructionColumn)->text(), QStringLiteral("ret"));
        // With an empty SourceMap, no address has a label.
        QCOMPARE(table->item(0, DisassemblyPane::LabelColumn)->text(), QString());
        QCOMPARE(table->item(1, 0)->background(), pane.palette().brush(QPalette::Highlight));
    }
};

// Creates the QApplication that the widgets need and runs every slot above.
QTEST_MAIN(tst_DebugPanes)
#include "tst_debugpanes.moc"
