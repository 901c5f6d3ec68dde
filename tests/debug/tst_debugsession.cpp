// The debugger as a user meets it: sequences of commands, not one call.
// Running a program again after each way of ending a run, at the
// calculator's speed; a watch list kept across programs and builds; the
// keys typed into the window's own boxes and its own shortcuts, which never
// reach the calculator.

#include "debugfixture.h"

#include "debug/breakpointbook.h"
#include "debug/breakpointspane.h"
#include "debug/disassemblypane.h"
#include "debug/hextext.h"
#include "debug/memoryview.h"
#include "debug/pckeys.h"
#include "debug/registerspane.h"
#include "debug/ti82keyrouter.h"
#include "debug/watchpane.h"
#include "documents/documenttable.h"
#include "documents/editorstate.h"
#include "files/filecommands.h"
#include "platform/clipboard.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolBar>

namespace {

constexpr int BuildTimeout = 30000;

// Waits for keys; a key read reaches the line marked "got a key".
const QByteArray KeyProgram = "#include \"crash82.inc\"\n"
                              "\t.db \"keys\",0\n"
                              "KeyLoop:\tcall GET_KEY\n"
                              "\tor a\n"
                              "\tjr z,KeyLoop\n"
                              "\tld (last),a ; got a key\n"
                              "\tjr KeyLoop\n"
                              "last:\t.db 0\n";

// Ends at once, with labels of its own.
const QByteArray EndProgram = "#include \"crash82.inc\"\n"
                              "\t.db \"end\",0\n"
                              "\tnop\n"
                              "\tnop\n"
                              "First:\tld a,1\n"
                              "Second:\tret\n";

qulonglong runningCycles(DebugSession &session)
{
    const QString text = session.cycleCounter()->text();
    static const QRegularExpression number(QStringLiteral("Cycles: (\\d+) \\(running\\)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1).toULongLong() : 0;
}

// Counts in a byte named by an equate of an equate of crash82.inc's.
const QByteArray NamesProgram = "#include \"crash82.inc\"\n"
                                "\t.db \"names\",0\n"
                                "COUNTER\t.equ\tGRAPH_MEM+2\n"
                                "\tdi\n"
                                "\txor a\n"
                                "\tld (COUNTER),a\n"
                                "loop:\tld hl,COUNTER\n"
                                "\tinc (hl) ; count\n"
                                "\tld a,(hl)\n"
                                "\tcp 5\n"
                                "\tjr nz,loop\n"
                                "\tei\n"
                                "\tret\n";

} // namespace

class tst_DebugSession : public QObject {
    Q_OBJECT

private slots:
    // However a run ended, F5 runs the program again at the calculator's
    // speed: a key reaches it and stops it at a breakpoint set meanwhile.
    void runsAgainAfterEveryWayOfStopping_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("otherProgram");
        QTest::newRow("stop") << QStringLiteral("stop") << false;
        QTest::newRow("pause, then stop") << QStringLiteral("pause stop") << false;
        QTest::newRow("reset while running") << QStringLiteral("reset") << false;
        QTest::newRow("stop, another program") << QStringLiteral("stop") << true;
    }
    void runsAgainAfterEveryWayOfStopping()
    {
        QFETCH(QString, ending);
        QFETCH(bool, otherProgram);
        DebugFixture f;
        f.installBatch();
        frmNotePad *first = f.open(QStringLiteral("keys.asm"), KeyProgram);
        frmNotePad *second = f.open(QStringLiteral("keys2.asm"), KeyProgram);
        QVERIFY(first && second);
        DebugSession &session = f.session();
        Ti82Window *window = session.window();
        // Many cycles at full speed, then the calculator's: its clock starts far into the run.
        window->speed()->setCurrentIndex(1);
        session.run(*first);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - running"), BuildTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(runningCycles(session) > 30'000'000, 20000);
        window->speed()->setCurrentIndex(0);
        const qulonglong before = runningCycles(session);
        QTRY_VERIFY_WITH_TIMEOUT(runningCycles(session) > before, 5000);

        if (ending.startsWith(QStringLiteral("pause"))) {
            session.pause();
            QTRY_COMPARE_WITH_TIMEOUT(session.state(), DebugSession::State::Paused, 5000);
        }
        if (ending.endsWith(QStringLiteral("stop"))) {
            QTest::keyClick(window, Qt::Key_F5, Qt::ShiftModifier);
            QTRY_COMPARE_WITH_TIMEOUT(session.state(), DebugSession::State::Stopped, 5000);
        }
        frmNotePad *next = otherProgram ? second : first;
        session.toggleBreakpointAt(*next, lineOf(KeyProgram, "got a key"));
        if (ending == QLatin1String("reset"))
            QTest::mouseClick(window->resetButton(), Qt::LeftButton);
        else if (otherProgram)
            session.run(*next);
        else
            QTest::keyClick(window, Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - running"), BuildTimeout);
        QTest::keyClick(window, Qt::Key_Return);
        const QString stop = QStringLiteral("TI-82 - stopped at %1 line %2")
                                 .arg(otherProgram ? QStringLiteral("keys2.asm") : QStringLiteral("keys.asm"))
                                 .arg(lineOf(KeyProgram, "got a key") + 1);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stop, 10000);
    }

    // A watch list shown against the map of a build since replaced: each
    // program's stop shows its values from its own build.
    void watchesFollowEachBuild()
    {
        DebugFixture f;
        f.installBatch();
        frmNotePad *keys = f.open(QStringLiteral("keys.asm"), KeyProgram);
        frmNotePad *end = f.open(QStringLiteral("end.asm"), EndProgram);
        QVERIFY(keys && end);
        DebugSession &session = f.session();
        WatchPane *watches = session.window()->watches();
        session.toggleBreakpointAt(*keys, lineOf(KeyProgram, "got a key"));
        session.run(*keys);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - running"), BuildTimeout);
        QTest::keyClick(session.window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(session.state(), DebugSession::State::Paused, 10000);
        watches->addWatch(QStringLiteral("KeyLoop"), WatchExpression::Format::Word);
        const QString keyLoop = watches->table()->item(0, 2)->text();
        QVERIFY2(!keyLoop.isEmpty(), "no value for a label");
        session.stop();
        QTRY_COMPARE_WITH_TIMEOUT(session.state(), DebugSession::State::Stopped, 5000);

        // Another program to its end: its own (empty) list, the first kept.
        session.run(*end);
        QTRY_COMPARE_WITH_TIMEOUT(session.state(), DebugSession::State::Ended, BuildTimeout);
        watches->addWatch(QStringLiteral("Second"), WatchExpression::Format::Word);
        QCOMPARE(watches->table()->item(0, 2)->text().isEmpty(), false);

        // Built again: the first program's list against its new map.
        keys->Text1->select(0, 0);
        keys->Text1->replaceSelection("; touched\n");
        session.run(*keys);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - running"), BuildTimeout);
        QTest::keyClick(session.window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(session.state(), DebugSession::State::Paused, 10000);
        QCOMPARE(watches->watches().size(), 1);
        QCOMPARE(watches->table()->item(0, 2)->text(), keyLoop);
    }

    // Every name the build knows (a label, the program's equate, one of
    // crash82.inc's) works in a condition, a watch, the memory box and a
    // data breakpoint.
    void namesOfTheBuildWorkEverywhere()
    {
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("names.asm"), NamesProgram);
        QVERIFY(document);
        DebugSession &session = f.session();
        Ti82Window *window = session.window();
        session.toggleBreakpointAt(*document, lineOf(NamesProgram, "count"));
        const QString file = SourceMap::fileKey(f.t.path(QStringLiteral("work/names.asm")));
        const int line = int(lineOf(NamesProgram, "count")) + 1;
        session.breakpoints().setCondition(file, line, QStringLiteral("(COUNTER) = 3 && HL = COUNTER"));
        session.run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(session.state(), DebugSession::State::Paused, BuildTimeout);
        const quint16 counter = 0x88B8 + 2;
        QCOMPARE(int(uchar(session.lastStop().memory.at(counter))), 3);
        QVERIFY2(window->breakpoints()->sourceBreakpoints().value(0).error.isEmpty(),
                 qPrintable(window->breakpoints()->sourceBreakpoints().value(0).error));

        WatchPane *watches = window->watches();
        watches->addWatch(QStringLiteral("(COUNTER)"), WatchExpression::Format::Byte);
        watches->addWatch(QStringLiteral("FREE_A1"), WatchExpression::Format::Word);
        watches->addWatch(QStringLiteral("loop"), WatchExpression::Format::Word);
        QCOMPARE(watches->table()->item(0, 2)->text(), QStringLiteral("03h"));
        QCOMPARE(watches->table()->item(1, 2)->text(), QStringLiteral("88B8h"));
        QCOMPARE(watches->table()->item(2, 2)->text(),
                 hexText(*session.sourceMap().label(QStringLiteral("loop"))) + QLatin1Char('h'));

        QVERIFY(window->memory()->showAt(QStringLiteral("COUNTER")));
        QCOMPARE(window->memory()->start(), counter);

        // The next write of the counter stops the run.
        session.breakpoints().setEnabled(file, line, false);
        QString error;
        QVERIFY2(window->breakpoints()->addDataBreakpoint(ti82::DataBreakpoint::Kind::Write, QStringLiteral("COUNTER"),
                                                          error),
                 qPrintable(error));
        QTest::keyClick(window, Qt::Key_F5);
        QTRY_VERIFY2_WITH_TIMEOUT(f.title().contains(QStringLiteral("wrote 04h to")), qPrintable(f.title()), 10000);
    }

    // The program's includes are known from its build, bytes or not: F5 in
    // an include of equates alone runs the program, not the include.
    void f5InAnIncludeOfEquatesRunsTheProgram()
    {
        DebugFixture f;
        f.installBatch();
        frmNotePad *include = f.open(QStringLiteral("names.inc"), "LIMIT .equ 5\n");
        frmNotePad *program = f.open(QStringLiteral("main.asm"), "#include \"crash82.inc\"\n"
                                                                 "#include \"names.inc\"\n"
                                                                 "\t.db \"main\",0\n"
                                                                 "Start:\tld a,LIMIT\n"
                                                                 "\tret\n");
        QVERIFY(include && program);
        DebugSession &session = f.session();
        session.run(*program);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - ended"), BuildTimeout);
        QSignalSpy states(&session, &DebugSession::stateChanged);
        session.run(*include);
        QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty() && f.title() == QLatin1String("TI-82 - ended"), BuildTimeout);
        QVERIFY(session.sourceMap().label(QStringLiteral("Start")));
        QVERIFY(!QFile::exists(f.t.path(QStringLiteral("work/names.82p"))));
    }

    // The program's document closed and opened again: F5 in the TI-82
    // window runs it; closed for good, F5 opens it and runs it.
    void f5InTheWindowAfterTheDocumentClosed()
    {
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("keys.asm"), KeyProgram);
        QVERIFY(document);
        DebugSession &session = f.session();
        session.run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - running"), BuildTimeout);
        session.stop();
        QTRY_COMPARE_WITH_TIMEOUT(session.state(), DebugSession::State::Stopped, 5000);
        const QString path = f.t.path(QStringLiteral("work/keys.asm"));
        document->subWindow()->close();
        QTRY_VERIFY(!windowOfFile(f.t.mdi(), path));
        QVERIFY(loadDocument(f.t.mdi(), path));
        QTest::keyClick(session.window(), Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - running"), BuildTimeout);

        session.stop();
        QTRY_COMPARE_WITH_TIMEOUT(session.state(), DebugSession::State::Stopped, 5000);
        windowOfFile(f.t.mdi(), path)->subWindow()->close();
        QTRY_VERIFY(!windowOfFile(f.t.mdi(), path));
        QTest::keyClick(session.window(), Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - running"), BuildTimeout);
        QVERIFY(windowOfFile(f.t.mdi(), path));
    }

    // What a stop says and marks: no register marked at the first stop of a
    // run; the source's note follows edits and Undo; a key wait in CrASH's
    // key handler names it and marks the line that called it.
    void whatAStopShows()
    {
        const QByteArray program = "#include \"crash82.inc\"\n"
                                   "\t.db \"wait\",0\n"
                                   "KeyLoop:\tcall CR_KHAND ; wait\n"
                                   "\tld b,a ; got\n"
                                   "\tjr KeyLoop\n";
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("wait.asm"), program);
        QVERIFY(document);
        DebugSession &session = f.session();
        session.toggleBreakpointAt(*document, lineOf(program, "got"));
        const QString atGot = QStringLiteral("TI-82 - stopped at wait.asm line %1").arg(lineOf(program, "got") + 1);
        const auto markedRegisters = [&session] {
            QTableWidget *table = session.window()->registers()->table();
            int marked = 0;
            for (int row = 0; row < table->rowCount(); ++row)
                marked += table->item(row, 1)->background() != QBrush();
            return marked;
        };
        for (int run = 0; run < 2; ++run) {
            session.run(*document);
            QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - running"), BuildTimeout);
            // In the key handler: a key already down when it starts waiting does not count.
            QTRY_VERIFY_WITH_TIMEOUT(runningCycles(session) > 0, 5000);
            QTest::keyClick(session.window(), Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(f.title(), atGot, 10000);
            QCOMPARE(markedRegisters(), 0);
            session.stop();
            QTRY_COMPARE_WITH_TIMEOUT(session.state(), DebugSession::State::Stopped, 5000);
        }

        session.run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - running"), BuildTimeout);
        session.pause();
        QTRY_COMPARE_WITH_TIMEOUT(f.title(),
                                  QStringLiteral("TI-82 - stopped in CR_KHAND (8D91h), called from wait.asm "
                                                 "line %1: waiting for a key")
                                      .arg(lineOf(program, "; wait") + 1),
                                  5000);
        QCOMPARE(document->Text1->currentLine(), lineOf(program, "; wait"));

        QTest::keyClick(session.window(), Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - running"), 5000);
        QTest::keyClick(session.window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), atGot, 10000);
        document->Text1->select(0, 0);
        document->Text1->replaceSelection("; a note\n");
        QTRY_VERIFY2(f.title().endsWith(QStringLiteral("(the source changed since this build)")),
                     qPrintable(f.title()));
        document->Text1->undo();
        QTRY_COMPARE(f.title(), atGot);
    }

    // The Disassembly starts at an instruction, not inside one: after calls
    // whose address bytes read as instructions of their own.
    void disassemblyStartsAtAnInstruction()
    {
        QByteArray program = "#include \"crash82.inc\"\n"
                             "\t.db \"dis\",0\n";
        for (int i = 0; i < 6; ++i)
            program += "\tcall Sub ; call\n";
        program += "\tnop ; after\n"
                   "\tret\n"
                   "Sub:\tret\n";
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("dis.asm"), program);
        QVERIFY(document);
        DebugSession &session = f.session();
        session.toggleBreakpointAt(*document, lineOf(program, "after"));
        session.run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(session.state(), DebugSession::State::Paused, BuildTimeout);
        QSet<quint16> starts;
        const QString path = SourceMap::fileKey(f.t.path(QStringLiteral("work/dis.asm")));
        for (int line = 1; line <= program.count('\n'); ++line) {
            if (const std::optional<quint16> address = session.sourceMap().codeAddress(path, line))
                starts.insert(*address);
        }
        DisassemblyPane *pane = session.window()->disassembly();
        QTRY_VERIFY(pane->pcRow() > 0);
        for (int row = 0; row <= pane->pcRow(); ++row) {
            const QString address = pane->table()->item(row, DisassemblyPane::AddressColumn)->text();
            QVERIFY2(starts.contains(quint16(address.toUInt(nullptr, 16))), qPrintable(address));
        }
    }

    // The window's toolbar drives the session; its tooltips name the keys.
    void debugToolBar()
    {
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("keys.asm"), KeyProgram);
        QVERIFY(document);
        DebugSession &session = f.session();
        Ti82Window *window = session.window();
        using Key = Ti82KeyRouter::DebugKey;
        QVERIFY(window->debugAction(Key::Run)->toolTip().contains(QLatin1String("(F5)")));
        QVERIFY(window->debugAction(Key::StepOut)->toolTip().contains(QLatin1String("(Shift+F11)")));
        QVERIFY(window->debugToolBar()->actions().contains(window->pauseAction()));
        session.toggleBreakpointAt(*document, lineOf(KeyProgram, "got a key"));
        session.run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - running"), BuildTimeout);
        QVERIFY(!window->debugAction(Key::StepInto)->isEnabled());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(session.state(), DebugSession::State::Paused, 10000);
        QVERIFY(window->debugAction(Key::StepOver)->isEnabled());
        window->debugAction(Key::StepOver)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(
            f.title(), QStringLiteral("TI-82 - stopped at keys.asm line %1").arg(lineOf(KeyProgram, "got a key") + 2),
            5000);
        window->debugAction(Key::Run)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - running"), 5000);
        window->pauseAction()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(session.state(), DebugSession::State::Paused, 5000);
        window->debugAction(Key::Stop)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(session.state(), DebugSession::State::Stopped, 5000);
    }

    // Half a 1366-pixel screen: the window narrows to 683 pixels with its
    // keypad folded away, and the memory view scrolls through memory.
    void windowFitsHalfALaptopScreen()
    {
        TestEditor t;
        Ti82Window *window = t.mdi().debugger().window();
        window->setKeypadShown(false);
        QVERIFY2(window->minimumSizeHint().width() <= 683,
                 qPrintable(QString::number(window->minimumSizeHint().width())));
        window->show();
        window->resize(683, 700);
        QTRY_COMPARE(window->width(), 683);
        window->showPane(window->memory());
        MemoryView *memory = window->memory();
        QVERIFY(memory->showAt(QStringLiteral("8000")));
        memory->scrollBar()->setValue(0x900);
        QCOMPARE(memory->start(), quint16(0x9000));
        // The text column can be scrolled to.
        QTableWidget *table = memory->table();
        table->scrollToItem(table->item(0, MemoryView::BytesPerRow));
        QTRY_VERIFY(table->visualItemRect(table->item(0, MemoryView::BytesPerRow)).right()
                    <= table->viewport()->width());
        QVERIFY(table->visualItemRect(table->item(0, MemoryView::BytesPerRow)).left() >= 0);
    }

    // The boxes of the window keep every key typed into them; none reaches
    // the calculator, nor does a key the box passes on to its parents.
    void keysTypedInABoxStayThere_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        for (const char *box : {"memory address", "data breakpoint", "watch"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1: Enter").arg(QLatin1String(box))))
                << QString::fromLatin1(box) << int(Qt::Key_Return) << int(Qt::NoModifier);
            QTest::newRow(qPrintable(QStringLiteral("%1: Shift").arg(QLatin1String(box))))
                << QString::fromLatin1(box) << int(Qt::Key_Shift) << int(Qt::NoModifier);
            QTest::newRow(qPrintable(QStringLiteral("%1: Ctrl+A").arg(QLatin1String(box))))
                << QString::fromLatin1(box) << int(Qt::Key_A) << int(Qt::ControlModifier);
        }
    }
    void keysTypedInABoxStayThere()
    {
        QFETCH(QString, box);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TestEditor t;
        Ti82Window *window = t.mdi().debugger().window();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget *typing = nullptr;
        if (box == QLatin1String("memory address")) {
            window->showPane(window->memory());
            typing = window->memory()->findChild<QLineEdit *>();
        } else if (box == QLatin1String("data breakpoint")) {
            window->showPane(window->breakpoints());
            typing = window->breakpoints()->rangeBox();
        } else {
            window->showPane(window->watches());
            QTableWidget *table = window->watches()->table();
            table->setCurrentCell(0, 0);
            table->editItem(table->item(0, 0));
            QTRY_VERIFY(qobject_cast<QLineEdit *>(window->focusWidget()));
            typing = window->focusWidget();
        }
        QVERIFY(typing);
        // Committed once: a second commit of a closed editor is a warning.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QAbstractItemView")));
        typing->setFocus();
        QTRY_COMPARE(window->focusWidget(), typing);
        QTest::keyClicks(typing, QStringLiteral("8000"));
        QSignalSpy pressed(window->keyRouter(), &Ti82KeyRouter::calculatorKeyPressed);
        QSignalSpy released(window->keyRouter(), &Ti82KeyRouter::calculatorKeyReleased);
        QTest::keyClick(typing, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(pressed.count(), 0);
        QCOMPARE(released.count(), 0);
        // The keys go back to the calculator once Enter ended the typing.
        if (key == Qt::Key_Return) {
            QTRY_VERIFY(!qobject_cast<QLineEdit *>(window->focusWidget()));
            QTest::keyClick(window, Qt::Key_Return);
            QCOMPARE(pressed.count(), 1);
            QCOMPARE(released.count(), 1);
        }
    }

    // Ctrl+C in the window copies the screen (its File menu's shortcut) and
    // types nothing on the calculator.
    void windowShortcutsWinOverCalculatorKeys()
    {
        TestEditor t;
        Ti82Window *window = t.mdi().debugger().window();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        t.state().clipboard().setText("text");
        QSignalSpy pressed(window->keyRouter(), &Ti82KeyRouter::calculatorKeyPressed);
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(!t.state().clipboard().image().isNull());
        for (const QList<QVariant> &press : std::as_const(pressed))
            QVERIFY(press.at(0).toInt() != scanCodeOfPcKey(Qt::Key_C));
        // A calculator key still is one.
        QTest::keyClick(window, Qt::Key_C);
        QCOMPARE(pressed.last().at(0).toInt(), scanCodeOfPcKey(Qt::Key_C));
    }
};

QTEST_MAIN(tst_DebugSession)
#include "tst_debugsession.moc"
