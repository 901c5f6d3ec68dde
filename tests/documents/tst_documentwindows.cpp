/*
 * Drives the MDI editor through TestEditor to check document windows. It covers how untitled slots
 * are numbered and reused, per-window fonts, Z80 highlighting chosen by the caption's file
 * extension, the menus and edit buttons once the last document closes, the Window menu, tiling,
 * and the scroll bars however a document got its text. Each test builds its own TestEditor, so no
 * state crosses tests. Documents are reached by slot through t.document, and dialogs are answered
 * through t.dialogs before the call that would show them.
 */
#include "testeditor.h"

#include "app/imagebutton.h"
#include "app/toolbar.h"
#include "documents/frmnotepad.h"
#include "documents/newdocument.h"
#include "documents/textbox.h"
#include "files/filecommands.h"
#include "recovery/recoveryfile.h"
#include "recovery/recoverykeeper.h"

#include <Qsci/qscilexer.h>

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns the top-level menu titles of the main window's menu bar, in order, for comparison with
// documentMenus or the smaller set shown when no document is open.
QStringList menuBarTitles(frmMDI &mdi)
{
    QStringList titles;
    for (QAction *item : mdi.menuBar()->actions())
        titles << item->text();
    return titles;
}

// Returns the texts of the given actions in order, so a menu's contents can be compared with an
// expected list.
QStringList captions(const QList<QAction *> &items)
{
    QStringList result;
    for (QAction *item : items)
        result << item->text();
    return result;
}

// Closes a window through closeAnswered, as if any close prompt had been answered, then checks
// that the table marks the slot closed. A failed QVERIFY returns from this helper only, not from
// the calling test.
void closeDocument(TestEditor &t, int slot)
{
    frmNotePad *window = t.document(slot);
    QVERIFY(window);
    window->closeAnswered();
    QVERIFY(t.state().documents().state(slot).closed);
}

// Menu bar titles while a document window is active; with no document open, only File, Options and
// Help remain.
const QStringList documentMenus = {"&File", "&Edit", "&Search", "&Options", "&Window", "&Compile", "&Help"};

} // namespace

class tst_DocumentWindows : public QObject {
    Q_OBJECT

private slots:
    void startUp()
    {
        TestEditor t;
        QVERIFY(t.mdi().windowState() & Qt::WindowMaximized);
        QCOMPARE(t.mdi().windowTitle(), QString("Quillon 82"));
        QCOMPARE(t.state().documents().count(), 1);
        frmNotePad *first = t.activeDocument();
        QVERIFY(first);
        // Tag holds the window's slot number as text.
        QCOMPARE(first->Tag, QString("1"));
        QCOMPARE(first->caption(), QString("Untitled"));
        QVERIFY(!t.state().documents().state(1).changed);
        QCOMPARE(menuBarTitles(t.mdi()), documentMenus);
        Toolbar &toolbar = t.mdi().picToolbar();
        for (ImageButton *button : {toolbar.imgFileNewButton, toolbar.imgFileOpenButton, toolbar.imgCutButton,
                                    toolbar.imgCopyButton, toolbar.imgPasteButton})
            QVERIFY2(button->isVisibleTo(&toolbar), qPrintable(button->objectName()));
        // The common dialog starts with a TXT default extension and a pipe-separated filter
        // pairing each description with its pattern.
        QCOMPARE(t.mdi().CMDialog1().defaultExt, QString("TXT"));
        QCOMPARE(t.mdi().CMDialog1().filter, QString("Text Files (*.txt)|*.txt|All Files (*.*)|*.*"));
        QCOMPARE(t.state().search().searchDirection, 1);
    }

    void newDocumentsAreNumbered()
    {
        TestEditor t;
        newDocument(t.mdi());
        newDocument(t.mdi());
        // The first window is plain Untitled; each later slot adds ":n" to the caption, where n is
        // the slot.
        QCOMPARE(t.document(2)->caption(), QString("Untitled:2"));
        QCOMPARE(t.document(3)->caption(), QString("Untitled:3"));
        QCOMPARE(t.document(3)->Tag, QString("3"));
        QCOMPARE(t.activeDocument(), t.document(3));
    }

    void closedSlotIsReusedUnchanged()
    {
        TestEditor t;
        newDocument(t.mdi());
        newDocument(t.mdi());
        frmNotePad *third = t.document(3);
        // Typing into slot 2 sets its changed flag.
        t.document(2)->Text1->replaceSelection("typed");
        QVERIFY(t.state().documents().state(2).changed);
        closeDocument(t, 2);
        QVERIFY2(t.state().documents().state(2).changed, "a closed slot keeps its flag until reused");

        // Slot 2 is the lowest closed slot, so it is reused with an empty text and a cleared flag,
        // while slot 3 keeps its window and the count stays at 3.
        newDocument(t.mdi());
        frmNotePad *reused = t.document(2);
        QCOMPARE(reused->caption(), QString("Untitled:2"));
        QVERIFY(reused->Text1->bytes().isEmpty());
        QVERIFY(!t.state().documents().state(2).changed);
        QCOMPARE(t.document(3), third);
        QCOMPARE(t.state().documents().count(), 3);
    }

    void lowestClosedSlotWins()
    {
        TestEditor t;
        newDocument(t.mdi());
        newDocument(t.mdi());
        closeDocument(t, 2);
        // Slots 1 and 2 are now closed, so the next document takes slot 1, and a reused slot 1
        // gets the ":1" suffix that the first window lacked.
        closeDocument(t, 1);
        newDocument(t.mdi());
        QCOMPARE(t.document(1)->caption(), QString("Untitled:1"));
    }

    void fontMenuListsEveryFontInOrder()
    {
        QStringList fonts;
        // The names run from Font 39 down to Font 0, so the menu must keep the given order rather
        // than sort it.
        for (int i = 0; i < 40; ++i)
            fonts << QStringLiteral("Font %1").arg(39 - i);
        TestEditor::Options options;
        options.fonts = fonts;
        TestEditor t(options);
        frmNotePad *first = t.activeDocument();
        QCOMPARE(captions(first->fontMenu()->actions()), fonts);
    }

    void fontChangesOnlyItsOwnWindow()
    {
        TestEditor::Options options;
        options.fonts = {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono")};
        TestEditor t(options);
        newDocument(t.mdi());
        frmNotePad *first = t.document(1);
        frmNotePad *second = t.document(2);
        const QFont before = second->Text1->font();
        // Picks the second font in the first window only. The point size is kept and the font
        // turns bold, while the second window's font is unchanged.
        first->fontMenu()->actions().at(1)->trigger();
        QCOMPARE(first->Text1->fontName(), QString("DejaVu Sans Mono"));
        QCOMPARE(first->Text1->font().pointSizeF(), before.pointSizeF());
        QVERIFY(first->Text1->font().bold());
        QCOMPARE(second->Text1->font(), before);
    }

    void highlightingFollowsTheFileName_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("highlighted");
        // An untitled document counts as Z80 source, as do .asm, .z80 in any case, .inc and .h.
        QTest::newRow("untitled") << "Untitled:2" << true;
        QTest::newRow("asm") << "/work/demo.asm" << true;
        QTest::newRow("upper-case Z80") << "/work/DEMO.Z80" << true;
        QTest::newRow("include") << "/work/ti82.inc" << true;
        QTest::newRow("header") << "/work/ti82.h" << true;
        QTest::newRow("text") << "/work/notes.txt" << false;
        QTest::newRow("no extension") << "/work/Makefile" << false;
    }

    void highlightingFollowsTheFileName()
    {
        QFETCH(QString, caption);
        QFETCH(bool, highlighted);
        TestEditor t;
        frmNotePad *window = t.activeDocument();
        window->Text1->loadBytes("start: ld a,5 ; five");
        window->setCaption(caption);
        QCOMPARE(window->Text1->hasZ80Highlighting(), highlighted);
        // Switching the highlighting on or off leaves the text byte for byte as loaded.
        QCOMPARE(window->Text1->bytes(), QByteArray("start: ld a,5 ; five"));
    }

    void fontReachesEveryStyleOfTheHighlighting()
    {
        TestEditor t;
        frmNotePad *window = t.activeDocument();
        QVERIFY(window->Text1->hasZ80Highlighting());
        window->fontMenu()->actions().at(1)->trigger();
        // Each of styles 0 to 7 of the lexer takes the chosen family. After the caption turns into
        // a .txt file, the plain box still shows that font.
        for (int style = 0; style < 8; ++style)
            QCOMPARE(window->Text1->lexer()->font(style).family(), QString("DejaVu Sans Mono"));
        window->setCaption("/work/notes.txt");
        QCOMPARE(window->Text1->fontName(), QString("DejaVu Sans Mono"));
        QCOMPARE(window->Text1->font().family(), QString("DejaVu Sans Mono"));
    }

    void lastCloseHidesEditButtonsAndShowsOwnMenus()
    {
        TestEditor t;
        newDocument(t.mdi());
        // Closing one of two documents leaves the full menus and the edit buttons as they were.
        closeDocument(t, 1);
        QCOMPARE(menuBarTitles(t.mdi()), documentMenus);
        Toolbar &toolbar = t.mdi().picToolbar();
        QVERIFY(toolbar.imgCutButton->isVisibleTo(&toolbar));
        QVERIFY(!t.state().editButtons().editButtonsHidden());

        closeDocument(t, 2);
        // With no document left, the main window shows its own three menus, and the edit buttons
        // hide behind a flag.
        QCOMPARE(menuBarTitles(t.mdi()), (QStringList{"&File", "&Options", "&Help"}));
        QVERIFY(t.state().editButtons().editButtonsHidden());
        QVERIFY(toolbar.imgFileNewButton->isVisibleTo(&toolbar));
        QVERIFY(toolbar.imgFileOpenButton->isVisibleTo(&toolbar));
        for (ImageButton *button : {toolbar.imgCutButton, toolbar.imgCopyButton, toolbar.imgPasteButton})
            QVERIFY(!button->isVisibleTo(&toolbar));

        // New shows them again without touching the flag.
        newDocument(t.mdi());
        QVERIFY(toolbar.imgCutButton->isVisibleTo(&toolbar));
        QVERIFY(t.state().editButtons().editButtonsHidden());
        QCOMPARE(menuBarTitles(t.mdi()), documentMenus);
    }

    void mainWindowsSeparatorShowsWithoutRecentFiles()
    {
        TestEditor t;
        closeDocument(t, 1);
        // Once no document is open, the main window's File menu comes first in the menu bar.
        QMenu *file = t.mdi().menuBar()->actions().first()->menu();
        QVERIFY(file);
        const QList<QAction *> items = file->actions();
        // New, Open and Exit come first, followed by a separator that sits before the recent file
        // entries, all of which are hidden here.
        QCOMPARE(captions(items.mid(0, 3)), (QStringList{"&New", "&Open", "E&xit"}));
        QAction *separator = items.at(3);
        QVERIFY(separator->isSeparator());
        for (QAction *entry : t.mdi().mnuRecentFile)
            QVERIFY(!entry->isVisible());
        // Laid out as the menu shows it: a collapsed separator gets no room.
        file->adjustSize();
        QVERIFY(file->actionGeometry(separator).height() > 0);
        // The separator is placed below Exit rather than overlapping it.
        QVERIFY(file->actionGeometry(separator).top() >= file->actionGeometry(items.at(2)).bottom());
    }

    void activeDocumentsMenusFollowActivation()
    {
        TestEditor t;
        newDocument(t.mdi());
        // Activating a window puts that window's own menus into the menu bar.
        t.mdi().activateDocument(t.document(1));
        QCOMPARE(t.activeDocument(), t.document(1));
        QCOMPARE(t.mdi().menuBar()->actions().first(), t.document(1)->menus().first()->menuAction());
    }

    void windowMenuListsOpenWindows()
    {
        TestEditor t;
        newDocument(t.mdi());
        newDocument(t.mdi());
        // Slot 2 is closed, so the list holds slots 1 and 3, numbered by their position in the
        // list: &1 and &2.
        closeDocument(t, 2);
        frmNotePad *first = t.document(1);
        t.mdi().activateDocument(first);
        // Index 4 is the Window menu, following the order of documentMenus.
        QMenu *windowMenu = first->menus().at(4);
        // The window list is built on aboutToShow, so the test emits that signal by hand.
        emit windowMenu->aboutToShow();
        const QList<QAction *> items = windowMenu->actions();
        QCOMPARE(items.at(0)->text(), QString("&Cascade"));
        QCOMPARE(items.at(1)->text(), QString("&Tile"));
        QCOMPARE(items.at(2)->text(), QString("&Arrange Icons"));
        QVERIFY(items.at(3)->isSeparator());
        // Cascade, Tile, Arrange Icons, a separator and the two open windows make six items.
        QCOMPARE(items.size(), 6);
        QCOMPARE(items.at(4)->text(), QString("&1 Untitled"));
        QVERIFY(items.at(4)->isChecked());
        QCOMPARE(items.at(5)->text(), QString("&2 Untitled:3"));
        // A checkable item draws an empty box even while clear: only the
        // active window has a mark.
        QVERIFY(!items.at(5)->isCheckable());
        // Triggering a window's entry makes that window the active one.
        items.at(5)->trigger();
        QCOMPARE(t.activeDocument(), t.document(3));
        // Shown again, the list is rebuilt rather than appended to.
        emit windowMenu->aboutToShow();
        QCOMPARE(windowMenu->actions().size(), 6);
    }

    void tileStacksWindowsFullWidth()
    {
        TestEditor t;
        newDocument(t.mdi());
        // Horizontal tiling stacks the windows from top to bottom, each as wide as the viewport.
        t.mdi().arrange(frmMDI::Arrangement::TileHorizontal);
        const QRect area = t.mdi().mdiArea()->viewport()->rect();
        const QRect first = t.document(1)->subWindow()->geometry();
        const QRect second = t.document(2)->subWindow()->geometry();
        QCOMPARE(first.width(), area.width());
        QCOMPARE(second.width(), area.width());
        QCOMPARE(first.top(), 0);
        // The second window starts on the row after the first and ends on the viewport's last row,
        // leaving no gap.
        QCOMPARE(second.top(), first.bottom() + 1);
        QCOMPARE(second.bottom(), area.height() - 1);
    }

    void textFillsTheWindow()
    {
        TestEditor t;
        frmNotePad *window = t.activeDocument();
        window->subWindow()->resize(500, 300);
        // The box is resized through events after the window resizes, so the check retries until
        // the geometries match.
        QTRY_COMPARE(window->Text1->geometry(), window->rect());
        window->subWindow()->showMaximized();
        QTRY_COMPARE(window->Text1->geometry(), window->rect());
    }

    // However a document got its text, its box shows the vertical scroll bar
    // even for one line (switching wrapping off and on hides it in
    // Scintilla), and never a horizontal one.
    void scrollBarsHoweverTheTextCame_data()
    {
        QTest::addColumn<QString>("how");
        // Each row names one way a document gets its text, and the test branches on that name.
        for (const char *how : {"File > New", "File > Open", "command line", "recent file", "Save As of a new document",
                                "recovery after a crash", "Line Numbers on", "Line Numbers on and off"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }

    void scrollBarsHoweverTheTextCame()
    {
        QFETCH(QString, how);
        // XDG_STATE_HOME points at a temporary folder, so recovery files are read and written
        // there. The guard puts the old value back when the test returns, whether it passes or
        // fails.
        QTemporaryDir stateHome;
        const QByteArray oldStateHome = qgetenv("XDG_STATE_HOME");
        const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", oldStateHome); });
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome.path()));
        const QByteArray line = "ld a,1\n";
        // The recovery file must exist before TestEditor is built, because offerRecovery below
        // reads it.
        if (how == QLatin1String("recovery after a crash")) {
            const QString folder = stateHome.filePath(QStringLiteral("quillon82/recovery"));
            QVERIFY(QDir().mkpath(folder));
            RecoveryFile file;
            file.editor = QStringLiteral("999999_dead");
            file.caption = QStringLiteral("Untitled:1");
            file.text = line;
            writeFile(folder + QStringLiteral("/999999_dead-1") + RecoveryFile::suffix(), file.encode());
        }

        TestEditor t;
        // The file is written for every row, though only some rows open it.
        const QString path = t.path(QStringLiteral("short.asm"));
        writeFile(path, line);
        if (how == QLatin1String("File > New")) {
            newDocument(t.mdi());
            t.activeDocument()->Text1->replaceSelection(line);
        } else if (how == QLatin1String("File > Open")) {
            t.dialogs().answerFileDialog(path);
            openWithDialog(t.mdi());
        } else if (how == QLatin1String("command line")) {
            openFiles(t.mdi(), {path});
        } else if (how == QLatin1String("recent file")) {
            openRecentFile(t.mdi(), path);
        } else if (how == QLatin1String("Save As of a new document")) {
            newDocument(t.mdi());
            t.activeDocument()->Text1->replaceSelection(line);
            t.dialogs().answerFileDialog(t.path(QStringLiteral("saved.txt")));
            QVERIFY(saveDocumentAs(*t.activeDocument()));
        } else if (how == QLatin1String("recovery after a crash")) {
            // The Yes answer is queued before offerRecovery asks whether to restore.
            t.dialogs().answerMessage(MessageAnswer::Yes);
            t.mdi().recovery().offerRecovery();
        } else {
            // The line-number rows open the file, then switch the margin on, and the last row
            // switches it off again.
            openFiles(t.mdi(), {path});
            t.state().view().setLineNumbers(true);
            if (how.endsWith(QLatin1String("off")))
                t.state().view().setLineNumbers(false);
        }
        // Every row ends with the first untitled window plus one new window holding the line.
        QCOMPARE(t.state().documents().count(), 2);
        frmNotePad *window = t.activeDocument();
        QVERIFY(window != t.document(1));
        QCOMPARE(window->Text1->bytes(), line);
        QCOMPARE(window->Text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(window->Text1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // The vertical bar must actually appear, not just be set by policy; showing it can wait on
        // events, so the check retries.
        QTRY_VERIFY(window->Text1->verticalScrollBar()->isVisible());
        QVERIFY(!window->Text1->horizontalScrollBar()->isVisible());
        // Lets pending recovery writes finish before the test ends and its temporary state folder
        // is removed.
        t.mdi().recovery().waitForWrites();
    }

    void typingMarksChanged()
    {
        TestEditor t;
        frmNotePad *window = t.activeDocument();
        // Key clicks reach the box only once the main window is active and the box has focus.
        t.mdi().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&t.mdi()));
        window->Text1->setFocus();
        QTest::keyClicks(window->Text1, "ld a,5");
        QCOMPARE(window->Text1->bytes(), QByteArray("ld a,5"));
        QVERIFY(t.state().documents().state(1).changed);
    }

    void mainWindowExitEndsWithoutPrompt()
    {
        TestEditor t;
        closeDocument(t, 1);
        QMenu *file = t.mdi().menuBar()->actions().first()->menu();
        QAction *exit = nullptr;
        // Exit is found by its caption rather than by its position in the menu.
        for (QAction *item : file->actions()) {
            if (item->text() == QLatin1String("E&xit"))
                exit = item;
        }
        QVERIFY(exit);
        exit->trigger();
        // With no document open, Exit hides the main window without showing any message.
        QVERIFY(!t.mdi().isVisible());
        QCOMPARE(t.dialogs().messages().size(), 0);
    }

    void closingTheMainWindowClosesEveryDocument()
    {
        TestEditor t;
        newDocument(t.mdi());
        // Closing the main window succeeds, and it closes every document slot on the way.
        QVERIFY(t.mdi().close());
        QVERIFY(!t.state().documents().anyDocumentOpen());
    }
};

QTEST_MAIN(tst_DocumentWindows)
#include "tst_documentwindows.moc"
