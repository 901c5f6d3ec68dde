// The Build pane: the batch's output as it comes, the outcome, and messages
// that take the user to the line they name, in the user's own files.

#include "buildfixture.h"

#include "build/buildcommands.h"
#include "build/buildpane.h"
#include "documents/textbox.h"

#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QTimer>

namespace {

// Collects the text of every row of the Build pane's list in order, so a test can compare the
// whole output, from the "Building ..." header through to the outcome line.
QStringList paneLines(BuildFixture &f)
{
    QStringList lines;
    QListWidget *list = f.t.mdi().buildPane().lines();
    for (int row = 0; row < list->count(); ++row)
        lines << list->item(row)->text();
    return lines;
}

// Returns the first row whose text begins with the given prefix, or -1 if none does; row 0 holds
// the "Building ..." header, so a found message is always at row 1 or later.
int rowStartingWith(BuildFixture &f, const QString &start)
{
    QListWidget *list = f.t.mdi().buildPane().lines();
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text().startsWith(start))
            return row;
    }
    return -1;
}

void doubleClickRow(BuildFixture &f, int row)
{
    QListWidget *list = f.t.mdi().buildPane().lines();
    // The row's rectangle is in viewport coordinates, and the viewport, not the list widget, is
    // what receives an item view's mouse events.
    const QRect rect = list->visualItemRect(list->item(row));
    // As a person double-clicks: a click, then the second click of the pair
    // (QTest's double-click alone skips the press that item views wait for).
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

class tst_BuildPane : public QObject {
    Q_OBJECT

private slots:
    void parseMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("file"); // empty: no message
        QTest::addColumn<int>("line");
        QTest::newRow("assembler") << "hello.asm line 0013: unknown instruction: LB"
                                   << "hello.asm" << 13;
        QTest::newRow("assembler, name with spaces and colon") << "my prog: 2.asm line 0004: duplicate label: a"
                                                               << "my prog: 2.asm" << 4;
        QTest::newRow("file:line:") << "defs.inc:7: warning: shadowed"
                                    << "defs.inc" << 7;
        QTest::newRow("file:line:column:") << "sub/defs.inc:12:5: error"
                                           << "sub/defs.inc" << 12;
        QTest::newRow("progress") << "crasm: assembling hello.asm"
                                  << "" << 0;
        QTest::newRow("count") << "Number of errors = 1"
                               << "" << 0;
        QTest::newRow("line 0 names no line") << "big.asm line 0000: the program is too big"
                                              << "" << 0;
    }

    void parseMessage()
    {
        QFETCH(QString, text);
        QFETCH(QString, file);
        QFETCH(int, line);
        // has_value() must match whether a file is expected; file and line are compared only when
        // a place was found.
        const std::optional<BuildPane::Location> place = BuildPane::parseMessage(text);
        QCOMPARE(place.has_value(), !file.isEmpty());
        if (place) {
            QCOMPARE(place->file, file);
            QCOMPARE(place->line, line);
        }
    }

    // The fake batch prints "first", sleeps one second, then prints the rest. A timer set for 500
    // ms can only fire inside compileSave if the event loop runs while the batch is waited on, so
    // it sees the pane already shown and holding just the header and "first".
    void outputComesLiveThenTheOutcome()
    {
        BuildFixture f;
        f.installFakeBatch("echo first\nsleep 1\necho second\nprintf 'program' > \"$1.82p\"\nprintf 'no line end'\n");
        frmNotePad *document = f.open("DEMO.ASM", " ret\n");
        QVERIFY(document);
        QVERIFY(f.t.mdi().buildPane().isHidden());

        QStringList duringTheWait;
        bool shownDuringTheWait = false;
        // The document is the timer's context object, so the lambda is dropped if the document is
        // destroyed first.
        QTimer::singleShot(500, document, [&] {
            duringTheWait = paneLines(f);
            shownDuringTheWait = f.t.mdi().buildPane().isVisible();
        });
        compileSave(*document);

        QCOMPARE(duringTheWait, QStringList({"Building " + f.workPath("DEMO.ASM") + " ...", "first"}));
        QVERIFY(shownDuringTheWait);
        const QStringList lines = paneLines(f);
        QCOMPARE(lines.mid(0, 4),
                 QStringList({"Building " + f.workPath("DEMO.ASM") + " ...", "first", "second", "no line end"}));
        // Five lines: the header, the three output lines (the unterminated "no line end" still
        // gets its own row), and the outcome.
        QCOMPARE(lines.size(), 5);
        // The 7 bytes are the seven letters of "program" that the batch wrote to "$1.82p"; the
        // elapsed time follows in parentheses and ends with " s).".
        const QString outcome = "Build succeeded: DEMO.82p, 7 bytes, copied to " + f.workPath("DEMO.82p") + " (";
        QVERIFY2(lines.last().startsWith(outcome) && lines.last().endsWith(" s)."), qPrintable(lines.last()));
        QVERIFY(f.t.dialogs().messages().isEmpty());
    }

    void failureOutcome()
    {
        BuildFixture f;
        f.installFakeBatch("echo 'DEMO.ASM line 0001: unknown instruction: RETT'\nexit 1\n");
        frmNotePad *document = f.open("DEMO.ASM", " rett\n");
        QVERIFY(document);
        compileSave(*document);
        // The batch's exit status 1 is reported, and its one echoed line, at row 1 just under the
        // header, is recognised as a message.
        QVERIFY(paneLines(f).last().startsWith("Build failed: exit status 1 ("));
        QVERIFY(f.t.mdi().buildPane().isMessage(1));
        // The message box stays; the pane adds the detail.
        QCOMPARE(f.t.dialogs().messages().size(), 1);
    }

    void doubleClickShowsTheLine_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("include");
        QTest::addColumn<QString>("opened"); // which files are open when the message is double-clicked
        QTest::addColumn<QString>("file");   // the file the message names
        QTest::addColumn<QByteArray>("line");
        const QByteArray source = "; demo\r\n#include \"defs.inc\"\r\n .org 9104h\r\nstart ld a,VALUE\r\n"
                                  " ldd a,1\r\n ret\r\n";
        // A lone CR, CR LF and LF each end a line, for the assembler and the text box alike.
        const QByteArray include = "VALUE .equ 1\rOTHER .equ 2\r\n\n\tjp nowhere\n";
        const QByteArray fine = "VALUE .equ 1\n";
        QTest::newRow("source, open") << source << fine << "source"
                                      << "demo.asm" << QByteArray(" ldd a,1");
        QTest::newRow("source, closed since") << source << fine << ""
                                              << "demo.asm" << QByteArray(" ldd a,1");
        QTest::newRow("include beside the source, not open")
            << QByteArray(source).replace(" ldd a,1", " nop") << include << "source"
            << "defs.inc" << QByteArray("\tjp nowhere");
        QTest::newRow("include beside the source, open")
            << QByteArray(source).replace(" ldd a,1", " nop") << include << "source include"
            << "defs.inc" << QByteArray("\tjp nowhere");
    }

    void doubleClickShowsTheLine()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, include);
        QFETCH(QString, opened);
        QFETCH(QString, file);
        QFETCH(QByteArray, line);
        BuildFixture f;
        // The real batch is used so that the message text and line number come from the assembler
        // itself.
        f.installRealBatch();
        writeFile(f.workPath("defs.inc"), include);
        frmNotePad *document = f.open("demo.asm", source);
        QVERIFY(document);
        compileSave(*document);
        // The failed build shows exactly one message box; the double-click later must not add
        // another.
        QCOMPARE(f.t.dialogs().messages().size(), 1);

        frmNotePad *includeWindow = nullptr;
        if (opened.contains("include")) {
            includeWindow = loadDocument(f.t.mdi(), f.workPath("defs.inc"));
            QVERIFY(includeWindow);
        }
        if (!opened.contains("source"))
            document->closeAnswered();
        // Activating the untitled first document makes sure the window found active afterwards was
        // brought up by the double-click.
        f.t.mdi().activateDocument(f.t.document(1)); // the empty first document
        const int openBefore = int(f.t.state().documents().openWindows().size());

        // The assembler's form "file line NNNN:" is searched for by the file's name.
        const int row = rowStartingWith(f, file + " line ");
        QVERIFY2(row > 0, qPrintable(paneLines(f).join('\n')));
        QVERIFY(f.t.mdi().buildPane().isMessage(row));
        doubleClickRow(f, row);

        frmNotePad *shown = f.t.activeDocument();
        QVERIFY(shown);
        QCOMPARE(shown->caption(), f.workPath(file));
        QCOMPARE(shown->Text1->selectedBytes(), line);
        if (includeWindow)
            QCOMPARE(shown, includeWindow);
        // A new window is expected only when the named file was not already open; an open one is
        // reused.
        const bool wasOpen = file == "demo.asm" ? opened.contains("source") : opened.contains("include");
        QCOMPARE(int(f.t.state().documents().openWindows().size()), openBefore + (wasOpen ? 0 : 1));
        QCOMPARE(f.t.dialogs().messages().size(), 1);
    }

    void f4StepsThroughTheMessages()
    {
        BuildFixture f;
        f.installFakeBatch("echo 'DEMO.ASM:2: first'\necho 'not a message'\necho 'defs.inc:1: second'\n"
                           "echo 'gone.inc:1: names no file'\necho 'DEMO.ASM line 0003: third'\nexit 1\n");
        writeFile(f.workPath("defs.inc"), "one\n");
        frmNotePad *document = f.open("DEMO.ASM", "a\nb\nc\n");
        QVERIFY(document);
        compileSave(*document);
        // The key clicks below need the main window to be active before they are sent.
        f.t.mdi().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.t.mdi()));

        // Sends F4 to the active text box and returns the caption's file name with the selected
        // line, so one string shows both where F4 went and what it selected.
        const auto press = [&](Qt::KeyboardModifiers modifiers) {
            QTest::keyClick(f.t.activeDocument()->Text1, Qt::Key_F4, modifiers);
            return f.t.activeDocument()->caption().section('/', -1) + ":"
                   + f.t.activeDocument()->Text1->selectedBytes();
        };
        QCOMPARE(press(Qt::NoModifier), QStringLiteral("DEMO.ASM:b"));
        QCOMPARE(press(Qt::NoModifier), QStringLiteral("defs.inc:one"));
        QCOMPARE(press(Qt::NoModifier), QStringLiteral("DEMO.ASM:c"));
        // The fourth F4 wraps around to the first message; Shift+F4 then goes backwards from it,
        // wrapping to the last one, "c", and then to "one".
        QCOMPARE(press(Qt::NoModifier), QStringLiteral("DEMO.ASM:b"));
        QCOMPARE(press(Qt::ShiftModifier), QStringLiteral("DEMO.ASM:c"));
        QCOMPARE(press(Qt::ShiftModifier), QStringLiteral("defs.inc:one"));
        // The row naming a file that does not exist is not a message, which is why F4 skipped it.
        QVERIFY(!f.t.mdi().buildPane().isMessage(rowStartingWith(f, "gone.inc")));
    }

    void buildMessagesItemShowsAndHidesThePane()
    {
        BuildFixture f;
        // The item is looked up in the last menu by its text, accelerator ampersand included.
        QMenu *compile = f.t.activeDocument()->menus().last();
        QAction *item = nullptr;
        for (QAction *action : compile->actions()) {
            if (action->text() == "Build &Messages")
                item = action;
        }
        QVERIFY(item);
        // It starts unchecked because the pane starts hidden; each trigger toggles both the check
        // mark and the pane.
        QVERIFY(item->isCheckable() && !item->isChecked());
        item->trigger();
        QVERIFY(f.t.mdi().buildPane().isVisible());
        QVERIFY(item->isChecked());
        item->trigger();
        QVERIFY(f.t.mdi().buildPane().isHidden());
    }
};

// The moc output is included here because the Q_OBJECT class is declared in this .cpp file and not
// in a header.
QTEST_MAIN(tst_BuildPane)
#include "tst_buildpane.moc"
