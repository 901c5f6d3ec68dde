// Compile > Listing and the BASE.lst it writes beside the source: what it
// may replace without asking, and the window that shows it.

#include "testeditor.h"

#include "build/listingcommand.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Each test assembles this into game.lst and looks for the listing line of its ld instruction,
// "9104  3E 05", as proof that a listing was written.
const QByteArray Source = " .org 9104h\r\n ld a,5\r\n ret\r\n";

// Counts the editor's open document windows, so a test can tell whether the listing opened a new
// window or reused one.
int windowCount(TestEditor &t)
{
    return int(t.state().documents().openWindows().size());
}

} // namespace

class tst_ListingCommand : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the earlier content of game.lst, whether a Yes/No question must appear, the
    // scripted answer, and whether the file must end up replaced; a file that starts with the
    // listing header is replaced without asking, and anything else needs a Yes.
    void anExistingFileIsReplacedOnlyWhenItIsAListingOrTheUserSaysSo_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<MessageAnswer>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("an earlier listing")
            << QByteArray("; Quillon 82 listing of game.asm\n0001 old\n") << false << MessageAnswer::Yes << true;
        QTest::newRow("a file of the user's, Yes") << QByteArray("my notes\n") << true << MessageAnswer::Yes << true;
        QTest::newRow("a file of the user's, No") << QByteArray("my notes\n") << true << MessageAnswer::No << false;
        // An empty file has no listing header, so it counts as the user's and still needs the
        // question.
        QTest::newRow("an empty file, No") << QByteArray() << true << MessageAnswer::No << false;
    }

    void anExistingFileIsReplacedOnlyWhenItIsAListingOrTheUserSaysSo()
    {
        QFETCH(QByteArray, existing);
        QFETCH(bool, asked);
        QFETCH(MessageAnswer, answer);
        QFETCH(bool, replaced);
        TestEditor t;
        writeFile(t.path("game.asm"), Source);
        writeFile(t.path("game.lst"), existing);
        frmNotePad *window = loadDocument(t.mdi(), t.path("game.asm"));
        QVERIFY(window);
        const int windows = windowCount(t);
        // The answer is queued before makeListing runs, so the recorded dialogs can give it as
        // soon as the question is asked.
        t.dialogs().answerMessage(answer);

        makeListing(*window);

        // Only a file without the header raises a question: exactly one message then, none
        // otherwise.
        QCOMPARE(t.dialogs().messages().size(), asked ? 1 : 0);
        if (asked) {
            const MessageRequest question = t.dialogs().messages().constFirst();
            QCOMPARE(question.text, t.path("game.lst")
                                        + " already exists and is not a listing this program wrote. Replace it "
                                          "with the listing of game.asm?");
            QCOMPARE(question.buttons, MessageButtons::YesNo);
        }
        if (replaced) // the listing is written once the document is assembled, off the GUI thread
            QTRY_VERIFY_WITH_TIMEOUT(readFile(t.path("game.lst")).contains("9104  3E 05"), 60000);
        const QByteArray written = readFile(t.path("game.lst"));
        if (replaced) {
            QVERIFY2(written.startsWith("; Quillon 82 listing of game.asm\n0001 "), written.constData());
            QVERIFY(written.contains("9104  3E 05"));
            // A replaced listing opens one more window, which becomes the active one and shows
            // exactly the bytes on disk.
            QCOMPARE(windowCount(t), windows + 1);
            QCOMPARE(t.mdi().activeDocument()->Text1->bytes(), written);
        } else {
            // A refusal leaves the file byte for byte as it was and opens no window.
            QCOMPARE(written, existing);
            QCOMPARE(windowCount(t), windows);
        }
    }

    // However the window's path is spelt, the listing shows in the window
    // that has the file; its unsaved changes are never replaced.
    void theWindowOfTheListingIsFoundAndItsChangesKept_data()
    {
        QTest::addColumn<QString>("openedAs"); // relative to the test's folder
        QTest::addColumn<bool>("changed");
        // The rows open the same game.lst under three spellings; link and sub are made in the
        // test's folder below.
        QTest::newRow("same path") << "game.lst" << false;
        QTest::newRow("through a linked folder") << "link/game.lst" << false;
        QTest::newRow("with ..") << "sub/../game.lst" << false;
        QTest::newRow("unsaved changes, through a linked folder") << "link/game.lst" << true;
    }

    void theWindowOfTheListingIsFoundAndItsChangesKept()
    {
        QFETCH(QString, openedAs);
        QFETCH(bool, changed);
        TestEditor t;
        // sub must exist so that sub/../game.lst names a real path.
        QVERIFY(QDir(t.folder()).mkdir("sub"));
        // link points back at the test's folder, so link/game.lst is the same file under another
        // path.
        QVERIFY(QFile::link(t.folder(), t.path("link")));
        writeFile(t.path("game.asm"), Source);
        // This content starts with the listing header, so without unsaved changes it is replaced
        // without a question.
        const QByteArray earlier = "; Quillon 82 listing of game.asm\n0001 old\n";
        writeFile(t.path("game.lst"), earlier);
        frmNotePad *listingWindow = loadDocument(t.mdi(), t.path(openedAs));
        QVERIFY(listingWindow);
        if (changed)
            listingWindow->Text1->replaceSelection("my note ");
        // Snapshot of what the window shows, to prove afterwards that it was left alone.
        const QByteArray shownBefore = listingWindow->Text1->bytes();
        frmNotePad *window = loadDocument(t.mdi(), t.path("game.asm"));
        QVERIFY(window);
        // Counted with both windows open; the listing must reuse the first window, so this count
        // must not grow.
        const int windows = windowCount(t);

        makeListing(*window);

        // In both cases the existing listing window is brought to the front, found despite its
        // differently spelt path.
        QTRY_COMPARE_WITH_TIMEOUT(t.mdi().activeDocument(), listingWindow, 60000);
        QCOMPARE(windowCount(t), windows);
        if (changed) {
            QCOMPARE(t.dialogs().messages().size(), 1);
            QCOMPARE(t.dialogs().messages().constFirst().text,
                     t.path("game.lst")
                         + " is open with changes that are not saved. Save or close it, then ask for the listing "
                           "again.");
            // On refusal the file on disk, the window's text and its changed mark all stay as they
            // were.
            QCOMPARE(readFile(t.path("game.lst")), earlier);
            QCOMPARE(listingWindow->Text1->bytes(), shownBefore);
            QVERIFY(t.state().documents().state(listingWindow->slot()).changed);
        } else {
            QCOMPARE(t.dialogs().messages().size(), 0);
            const QByteArray written = readFile(t.path("game.lst"));
            QVERIFY(written.contains("9104  3E 05"));
            // Without changes the window is reloaded from the new file and is no longer marked
            // changed.
            QCOMPARE(listingWindow->Text1->bytes(), written);
            QVERIFY(!t.state().documents().state(listingWindow->slot()).changed);
        }
    }
};

QTEST_MAIN(tst_ListingCommand)
#include "tst_listingcommand.moc"
