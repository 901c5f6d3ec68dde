// Compile > Run Tests in the editor, as a user meets it: the document's
// tests run as the window holds them (saved or not), the Tests pane fills,
// a double-click shows the failing assertion's line, and a second run after
// an edit reflects the edit.

#include "debugfixture.h"

#include "debug/testspane.h"

#include <QMenu>
#include <QTreeWidget>

namespace {

const QByteArray Tests = "#include \"q82test.inc\"\n"
                         "test_adds:\n"
                         " ld a,2\n"
                         " add a,2\n"
                         " EXPECT_A(4)\n"
                         " ret\n"
                         "test_fails:\n"
                         " ld a,2\n"
                         " add a,3\n"
                         " EXPECT_A(4) ; the failing assertion\n"
                         " ret\n";

QAction *runTestsItem(frmNotePad *document)
{
    for (QMenu *menu : document->menus())
        for (QAction *item : menu->actions())
            if (item->text() == QLatin1String("Run T&ests"))
                return item;
    return nullptr;
}

} // namespace

class tst_RunTests : public QObject {
    Q_OBJECT

private slots:
    void runEditRunAgain()
    {
        DebugFixture f;
        f.installBatch();
        const QString exec = qEnvironmentVariable("QUILLON_EXEC_DIR");
        QVERIFY(QFile::copy(exec + "/q82test.inc", f.t.path("exec/q82test.inc")));
        frmNotePad *document = f.open(QStringLiteral("t.asm"), Tests);
        QVERIFY(document);
        QAction *item = runTestsItem(document);
        QVERIFY(item);
        QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));

        TestsPane &pane = f.t.mdi().testsPane();
        QVERIFY(pane.isHidden());
        item->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(pane.summary(), QStringLiteral("2 tests, 1 passed, 1 failed"), 30000);
        QVERIFY(!pane.isHidden());
        QTreeWidget *list = pane.list();
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(1)->text(4), QStringLiteral("t.asm line 10: A expected 04h (4), got 05h (5)"));

        document->Text1->goToLine(0);
        emit list->itemDoubleClicked(list->topLevelItem(1), 0);
        QCOMPARE(f.t.mdi().activeDocument(), document);
        QCOMPARE(document->Text1->caretLine(), lineOf(Tests, "the failing assertion"));

        // Mended in the window, not saved: the run takes the window's text.
        const qint64 at = Tests.indexOf("add a,3") + 6;
        document->Text1->select(at, 1);
        document->Text1->replaceSelection("2");
        item->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(pane.summary(), QStringLiteral("2 tests, 2 passed, 0 failed"), 30000);
        QCOMPARE(list->topLevelItemCount(), 2);
    }
};

QTEST_MAIN(tst_RunTests)
#include "tst_runtests.moc"
