/*
 * Drives the debugger through random sequences of user commands, and after each one checks what
 * the window and the session show. After each command it checks three things: the title matches
 * the session's state, a running program's cycle counter moves, and a stop named by file and line
 * matches the source map's location for the PC. The model holds the fixture, a generator seeded
 * once, the two programs' file names with the text each is believed to hold, which one is current,
 * and a log of the command names run so far. setUp must succeed first. Each step then draws one
 * command, runs it, and checks only if the run did not already fail. A failure message carries its
 * reason followed by that log.
 */
#pragma once

// A model of a user at the debugger: random, seeded sequences of what a
// user does (F5 in a document or in the TI-82 window, Shift+F5, Reset,
// Pause, Continue, the steps, step back, reverse continue, run to cursor,
// set next statement, breakpoints with conditions, watches, a data
// breakpoint, edits of the source, switching programs, closing and opening
// the program's document, calculator keys, typing in a box), each followed
// by the checks of what a user relies on: the title says the state the
// session is in; a running program advances; a stop on a line stands where
// the PC's code is; a key typed in a box never reaches the calculator.

#include "debugfixture.h"

#include "debug/breakpointbook.h"
#include "debug/breakpointspane.h"
#include "debug/memoryview.h"
#include "debug/ti82keyrouter.h"
#include "debug/watchpane.h"
#include "documents/documenttable.h"
#include "documents/editorstate.h"
#include "files/filecommands.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>

#include <functional>

class SessionModel {
public:
    // Milliseconds that check waits for a build to end; shorter waits in this model use 5000.
    static constexpr int BuildTimeout = 30000;

    // Only a reference to the fixture is kept, so the fixture must outlive the model; every
    // command and every random argument is drawn from the generator started with this seed.
    SessionModel(DebugFixture &fixture, quint32 seed)
        : m_f(fixture)
        , m_random(seed)
    {
    }

    // The two programs opened, the machine as fast as it goes.
    bool setUp()
    {
        // m_files and m_texts are parallel by index. m_texts holds the text the model believes
        // each file has, and Edit keeps it current.
        m_files = {QStringLiteral("keys.asm"), QStringLiteral("ends.asm")};
        m_texts = {KeyProgram, EndProgram};
        for (int i = 0; i < 2; ++i) {
            // A null document from open ends setUp with the file's name as the reason.
            if (!m_f.open(m_files[i], m_texts[i]))
                return fail(QStringLiteral("cannot open ") + m_files[i]);
        }
        m_f.session().window()->speed()->setCurrentIndex(1);
        return true;
    }

    // One command and the checks after it; false with failure() set.
    bool step()
    {
        // bounded(Commands) yields 0 to Commands - 1, so the sentinel itself is never drawn and
        // each real command is equally likely.
        const int command = int(m_random.bounded(Commands));
        // A command that fails has already set m_failure, so its checks are skipped.
        if (!run(command))
            return false;
        return check();
    }

    const QString &failure() const { return m_failure; }
    const QStringList &log() const { return m_log; }

private:
    // The order here must match the names array in run, which is indexed by the command's value;
    // Commands comes last and counts the rest.
    enum Command {
        F5InDocument,
        F5InWindow,
        Stop,
        Reset,
        Pause,
        Continue,
        Step,
        StepBack,
        ReverseContinue,
        RunToCursor,
        SetNext,
        Breakpoint,
        Watch,
        DataBreakpoint,
        Edit,
        SwitchProgram,
        CloseAndOpen,
        CalculatorKey,
        TypeInABox,
        Commands
    };

    // Loops on GET_KEY until a key is nonzero, stores it in last and increments count through
    // Count, so it never ends by itself; its labels are what the watches and the breakpoint
    // condition refer to.
    inline static const QByteArray KeyProgram = "#include \"crash82.inc\"\n"
                                                "\t.db \"keys\",0\n"
                                                "KeyLoop:\tcall GET_KEY\n"
                                                "\tor a\n"
                                                "\tjr z,KeyLoop\n"
                                                "\tld (last),a\n"
                                                "\tcall Count\n"
                                                "\tjr KeyLoop\n"
                                                "Count:\tld hl,count\n"
                                                "\tinc (hl)\n"
                                                "\tret\n"
                                                "last:\t.db 0\n"
                                                "count:\t.db 0\n";
    // Stores B into GRAPH_MEM for B from 20 down to 1, then returns, so this program ends on its
    // own and writes where the data breakpoint watches.
    inline static const QByteArray EndProgram = "#include \"crash82.inc\"\n"
                                                "\t.db \"ends\",0\n"
                                                "\tld b,20\n"
                                                "Again:\tld a,b\n"
                                                "\tld (GRAPH_MEM),a\n"
                                                "\tdjnz Again\n"
                                                "\tret\n";

    // Looks the window up by its path under work/; null while the document is closed, which
    // CloseAndOpen waits for.
    frmNotePad *document(int index) const
    {
        return windowOfFile(m_f.t.mdi(), m_f.t.path(QStringLiteral("work/") + m_files[index]));
    }
    frmNotePad *current() const { return document(m_current); }
    // Draws from 0 to one less than the newline count of the current text; KeyProgram's 13 lines
    // give 0 to 12, and after one Edit 0 to 13.
    int randomLine() { return int(m_random.bounded(quint32(m_texts[m_current].count('\n')))); }

    bool fail(const QString &why)
    {
        // The log joined with commas names the whole sequence that led here; returning false lets
        // callers return fail(...) directly.
        m_failure = why + QStringLiteral("\nafter: ") + m_log.join(QStringLiteral(", "));
        return false;
    }

    // Commands whose target is missing, such as no current document or a disabled button, do
    // nothing but still count as run and are still checked.
    bool run(int command)
    {
        DebugSession &session = m_f.session();
        Ti82Window *window = session.window();
        frmNotePad *doc = current();
        static const char *const names[] = {"F5",
                                            "F5 in the window",
                                            "Shift+F5",
                                            "Reset",
                                            "Pause",
                                            "Continue",
                                            "step",
                                            "step back",
                                            "reverse continue",
                                            "run to cursor",
                                            "set next",
                                            "breakpoint",
                                            "watch",
                                            "data breakpoint",
                                            "edit",
                                            "switch program",
                                            "close and open",
                                            "calculator key",
                                            "type in a box"};
        // Logged before acting, so a failure raised inside this command already lists it.
        m_log << QString::fromLatin1(names[command]);
        switch (Command(command)) {
        // Every command that needs a document skips when current() finds no window for the current
        // file.
        case F5InDocument:
            if (doc)
                session.run(*doc);
            break;
        // Sent as keys to the window, so which program F5 runs, and what Shift+F5 stops, is the
        // window's own choice.
        case F5InWindow: QTest::keyClick(window, Qt::Key_F5); break;
        case Stop: QTest::keyClick(window, Qt::Key_F5, Qt::ShiftModifier); break;
        case Reset:
            // Reset and Continue are clicked only while enabled, as a user could.
            if (window->resetButton()->isEnabled())
                QTest::mouseClick(window->resetButton(), Qt::LeftButton);
            break;
        case Pause: session.pause(); break;
        case Continue:
            if (window->continueButton()->isEnabled())
                QTest::mouseClick(window->continueButton(), Qt::LeftButton);
            break;
        case Step:
            // bounded(3) picks evenly among step into, step over and step out.
            switch (m_random.bounded(3)) {
            case 0: session.stepInto(); break;
            case 1: session.stepOver(); break;
            default: session.stepOut(); break;
            }
            break;
        case StepBack: session.stepBack(); break;
        case ReverseContinue: session.reverseContinue(); break;
        case RunToCursor:
        case SetNext:
            if (doc) {
                // The drawn line may hold no code (a label-only or data line), so these commands
                // also meet their no-code path.
                doc->Text1->setCursorPosition(randomLine(), 0);
                if (command == RunToCursor)
                    session.runToCursor(*doc);
                else
                    session.setNextStatement(*doc);
            }
            break;
        case Breakpoint:
            if (doc) {
                const int line = randomLine();
                // Toggling a line that already has a breakpoint removes it. The condition goes to
                // the book at line + 1, matching the one-based line the breakpoints table shows.
                // On ends.asm there is no count label for the condition to read.
                session.toggleBreakpointAt(*doc, line);
                if (m_random.bounded(2))
                    session.breakpoints().setCondition(BreakpointBook::fileOf(*doc), line + 1,
                                                       QStringLiteral("(count) < 3 || HL <> 0"));
            }
            break;
        case Watch: {
            static const char *const watches[] = {"KeyLoop", "(last)", "HL", "GRAPH_MEM", "(count)", "Again"};
            // The six expressions mix labels of both programs, so some watches name nothing in the
            // program that is running; the format is one of the first four values of
            // WatchExpression::Format.
            window->watches()->addWatch(QString::fromLatin1(watches[m_random.bounded(6)]),
                                        WatchExpression::Format(m_random.bounded(4)));
            break;
        }
        case DataBreakpoint: {
            QString error;
            // Neither the returned result nor error is read; the command may be drawn again and
            // add the same breakpoint on GRAPH_MEM.
            window->breakpoints()->addDataBreakpoint(ti82::DataBreakpoint::Kind::Write, QStringLiteral("GRAPH_MEM"),
                                                     error);
            break;
        }
        case Edit:
            if (doc) {
                // A comment line inserted at the very start shifts every source line down by one.
                // The document is then unsaved, which keeps CloseAndOpen from closing it.
                doc->Text1->setCursorPosition(0, 0);
                doc->Text1->select(0, 0);
                doc->Text1->replaceSelection("; an edit\n");
                // Refreshed from the editor so randomLine draws over the edited line count.
                m_texts[m_current] = doc->Text1->bytes();
            }
            break;
        case SwitchProgram: m_current = 1 - m_current; break;
        case CloseAndOpen:
            // Only saved text: closing asks about the rest.
            if (doc && !m_f.t.state().documents().state(doc->slot()).changed) {
                doc->subWindow()->close();
                // Waits up to 5 s for windowOfFile to stop finding the window.
                if (!QTest::qWaitFor([this] { return !current(); }, 5000))
                    return fail(QStringLiteral("the document did not close"));
                // Loads from disk, which is the saved text and therefore still equals m_texts for
                // this file.
                if (!loadDocument(m_f.t.mdi(), m_f.t.path(QStringLiteral("work/") + m_files[m_current])))
                    return fail(QStringLiteral("the document did not open again"));
            }
            break;
        case CalculatorKey: {
            // Keys clicked on the window itself, which is where calculator keys are expected to
            // arrive.
            static const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_5, Qt::Key_Up};
            QTest::keyClick(window, keys[m_random.bounded(3)]);
            break;
        }
        case TypeInABox: {
            window->showPane(window->memory());
            // The memory pane's first line edit is the box typed into.
            auto *box = window->memory()->findChild<QLineEdit *>();
            box->setFocus();
            // Records every key the router forwards to the calculator while the box has focus. A
            // label typed, Ctrl+A and Return must leave it empty.
            QSignalSpy pressed(window->keyRouter(), &Ti82KeyRouter::calculatorKeyPressed);
            QTest::keyClicks(box, QStringLiteral("KeyLoop"));
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(box, Qt::Key_Return);
            if (!pressed.isEmpty())
                return fail(QStringLiteral("a key typed in the memory box reached the calculator"));
            // Focus returns to the window so later CalculatorKey commands reach the calculator.
            window->setFocus();
            break;
        }
        // Never drawn; listed so the switch names every enumerator.
        case Commands: break;
        }
        return true;
    }

    bool check()
    {
        DebugSession &session = m_f.session();
        // First waits out any build the command started, since the title and state mean little
        // until it ends.
        if (!QTest::qWaitFor([&session] { return session.state() != DebugSession::State::Building; }, BuildTimeout))
            return fail(QStringLiteral("the build did not end"));
        session.settle();
        const QString title = session.window()->windowTitle();
        // Building keeps the empty prefix, which any title starts with.
        const char *expected = "";
        switch (session.state()) {
        case DebugSession::State::Idle: expected = "TI-82"; break;
        case DebugSession::State::Building: break;
        case DebugSession::State::Running: expected = "TI-82 - running"; break;
        // Paused expects "stopped " with a space and Stopped expects "stopped: ". The prefix for
        // Paused would also accept a Stopped title, hence the second test in the condition below.
        case DebugSession::State::Paused: expected = "TI-82 - stopped "; break;
        case DebugSession::State::Ended: expected = "TI-82 - ended"; break;
        case DebugSession::State::Stopped: expected = "TI-82 - stopped: "; break;
        }
        if (!title.startsWith(QLatin1String(expected))
            || (session.state() == DebugSession::State::Paused && title.startsWith(QLatin1String("TI-82 - stopped: "))))
            return fail(
                QStringLiteral("the title \"%1\" does not say the state (%2)").arg(title).arg(int(session.state())));
        if (session.state() == DebugSession::State::Running) {
            // Waits up to 5 s for the counter text to change and end in "(running)", or for the
            // program to leave Running, such as by ending or hitting a breakpoint.
            const QString before = session.cycleCounter()->text();
            if (!QTest::qWaitFor(
                    [&session, &before] {
                        return session.state() != DebugSession::State::Running
                               || (session.cycleCounter()->text() != before
                                   && session.cycleCounter()->text().endsWith(QLatin1String("(running)")));
                    },
                    5000))
                return fail(QStringLiteral("a running program does not advance: ") + title);
        }
        if (session.state() == DebugSession::State::Paused) {
            static const QRegularExpression atLine(QStringLiteral("^TI-82 - stopped at (\\S+) line (\\d+)$"));
            const QRegularExpressionMatch match = atLine.match(title);
            if (match.hasMatch()) {
                const std::optional<SourceLocation> where = session.sourceMap().location(
                    session.lastStop().registers.pc);
                // A PC with no source location fails. Otherwise only the file name, not its
                // folder, and the captured line, taken as is, must match the map.
                if (!where || QFileInfo(where->path).fileName() != match.captured(1)
                    || where->line != match.captured(2).toInt())
                    return fail(QStringLiteral("the stop \"%1\" is not where the PC's code is").arg(title));
            }
        }
        return true;
    }

    DebugFixture &m_f;
    QRandomGenerator m_random;
    QStringList m_files;
    QList<QByteArray> m_texts;
    // 0 or 1, flipped by SwitchProgram; indexes m_files and m_texts.
    int m_current = 0;
    QStringList m_log;
    QString m_failure;
};
