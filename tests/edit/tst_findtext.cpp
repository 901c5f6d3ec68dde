/*
 * Tests text search at three levels: findText on the MDI window, driven by the shared search state
 * (text, match-case flag, direction, restart flag and searchCaret); findNext on a document window,
 * which restarts from a caret the user moved and opens the find dialog when there is nothing to
 * find; and the byte functions findForward, findBackward and upperLatin1 beneath them. The
 * findText rows list, press by press, where each match must start, or -1 where a "Cannot find"
 * message must appear, and each press is checked for selection, message count, searchCaret and a
 * cleared restart flag. A seeded random test compares findForward and findBackward with a
 * one-start-at-a-time comparison.
 */
#include "editfixture.h"

#include "edit/findcommands.h"
#include "edit/textsearch.h"
#include "platform/programtitle.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

// -1 in a list of expected finds: the search reports that it cannot find.
using Finds = QList<qint64>;

class tst_FindText : public QObject {
    Q_OBJECT

private slots:
    void findText_data();
    void findText();
    void notFoundMessage();
    void findNextRestartsAfterCaretMoves();
    void findNextWithNothingToFindOpensDialog();
    void withoutDocumentDoesNothing();
    void latin1UpperCase_data();
    void latin1UpperCase();
    void searchesAgreeWithPlainComparison();
};

void tst_FindText::findText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<QByteArray>("needle");
    QTest::addColumn<int>("matchCase");
    QTest::addColumn<int>("direction");
    QTest::addColumn<Finds>("finds");

    const int up = 0;
    const int down = 1;
    // Searching down from a fresh caret c tries starts at c and after, so caret 0 finds the abc at
    // 0; after a match at s the next press tries from s+1, which gives 3 and then nothing.
    QTest::newRow("down: each occurrence, then none") << "abcabc"_ba << 0LL << "abc"_ba << 0 << down << Finds{0, 3, -1};
    QTest::newRow("down from inside an occurrence") << "abcabc"_ba << 1LL << "abc"_ba << 0 << down << Finds{3, -1};
    QTest::newRow("down: case ignored") << "xabc"_ba << 0LL << "ABC"_ba << 0 << down << Finds{1, -1};
    QTest::newRow("down: case matched, none") << "xabc"_ba << 0LL << "ABC"_ba << 1 << down << Finds{-1};
    QTest::newRow("down: case matched, skips other case")
        << "abcABC"_ba << 0LL << "ABC"_ba << 1 << down << Finds{3, -1};
    // Because the next press starts one byte after the previous match, the overlapping "aa" at 1
    // is found after the one at 0.
    QTest::newRow("down: overlapping") << "aaa"_ba << 0LL << "aa"_ba << 0 << down << Finds{0, 1, -1};
    QTest::newRow("down: caret at end") << "abc"_ba << 3LL << "c"_ba << 0 << down << Finds{-1};
    QTest::newRow("down: needle longer than text") << "ab"_ba << 0LL << "abc"_ba << 0 << down << Finds{-1};
    QTest::newRow("down: NUL and line ends") << "a\0\r\nb\0\r\n"_ba << 0LL << "\0\r"_ba << 1 << down << Finds{1, 5, -1};
    // Case-ignored comparison folds through upperLatin1, so é (0xE9) matches É (0xC9); with case
    // matched only the É at 2 is found.
    QTest::newRow("down: accented letters fold") << "\xe9t\xc9"_ba << 0LL << "\xc9"_ba << 0 << down << Finds{0, 2, -1};
    QTest::newRow("down: accented letters matched") << "\xe9t\xc9"_ba << 0LL << "\xc9"_ba << 1 << down << Finds{2, -1};

    // Searching up from a fresh caret c, the rows expect starts at c-2 and earlier: "aaaa" with
    // caret 4 finds 2, not 3; after a match at s the next press tries s-1 and earlier, giving 1
    // and then 0.
    QTest::newRow("up from end: the c at 3, then none") << "abcabc"_ba << 6LL << "c"_ba << 0 << up << Finds{2, -1};
    QTest::newRow("up from caret 0") << "abc"_ba << 0LL << "a"_ba << 0 << up << Finds{-1};
    QTest::newRow("up from caret 1") << "abc"_ba << 1LL << "a"_ba << 0 << up << Finds{-1};
    QTest::newRow("up skips the character before the caret") << "cbc"_ba << 2LL << "b"_ba << 0 << up << Finds{-1};
    QTest::newRow("up: each step moves one back") << "aaaa"_ba << 4LL << "a"_ba << 0 << up << Finds{2, 1, 0, -1};
    // The needle must fit before the caret: from caret 5 in "abcab" the latest start that fits is
    // 2 and holds "cab", so the abc at 0 is found.
    QTest::newRow("up: needle longer than the rest") << "abcab"_ba << 5LL << "abc"_ba << 0 << up << Finds{0, -1};
    QTest::newRow("up: case ignored") << "ABCabc"_ba << 6LL << "abc"_ba << 0 << up << Finds{3, 0, -1};
    QTest::newRow("up: case matched") << "ABCabc"_ba << 6LL << "ABC"_ba << 1 << up << Finds{0, -1};

    // Positions past what a 16-bit counter holds: two finds far apart.
    QByteArray large(100000, 'x');
    // Lower-case needle at 45000 and upper-case NEEDLE at 90000, so the case-ignored rows find
    // both and the case-matched rows find one each.
    large.replace(45000, 6, "needle");
    large.replace(90000, 6, "NEEDLE");
    QTest::newRow("beyond 32767 down") << large << 40000LL << "needle"_ba << 0 << down << Finds{45000, 90000, -1};
    QTest::newRow("beyond 32767 up") << large << 100000LL << "needle"_ba << 0 << up << Finds{90000, 45000, -1};
    QTest::newRow("beyond 32767 down, case matched")
        << large << 40000LL << "NEEDLE"_ba << 1 << down << Finds{90000, -1};
    QTest::newRow("beyond 32767 up, case matched") << large << 100000LL << "needle"_ba << 1 << up << Finds{45000, -1};
}

// Each row presses Find once per expected find, as the dialog's Find button
// does after the dialog has just opened.
void tst_FindText::findText()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, caret);
    QFETCH(QByteArray, needle);
    QFETCH(int, matchCase);
    QFETCH(int, direction);
    QFETCH(Finds, finds);

    TestEditor test;
    TextBox *box = loadDocument(test, text, caret);
    SearchState &search = test.state().search();
    search.searchText = needle;
    search.searchMatchCase = matchCase;
    search.searchDirection = direction;
    search.searchRestart = true;

    qint64 start = caret;
    qint64 length = 0;
    // start and length track the expected selection; a -1 press keeps the previous one, since a
    // failed search must not move the selection.
    for (int press = 0; press < finds.size(); ++press) {
        const qsizetype messagesBefore = test.dialogs().messages().size();
        ::findText(test.mdi());
        const qint64 found = finds.at(press);
        if (found >= 0) {
            start = found;
            length = needle.size();
        }
        QVERIFY2(box->selectionStart() == start && box->selectionLength() == length,
                 qPrintable(u"press %1: selection %2+%3, expected %4+%5"_s.arg(press)
                                .arg(box->selectionStart())
                                .arg(box->selectionLength())
                                .arg(start)
                                .arg(length)));
        // Each failed press adds exactly one message and each successful press adds none.
        QCOMPARE(test.dialogs().messages().size(), messagesBefore + (found >= 0 ? 0 : 1));
        QCOMPARE(search.searchCaret, start);
        QVERIFY(!search.searchRestart);
    }
    // Searching must neither change the bytes nor mark the document changed.
    QCOMPARE(box->bytes(), text);
    QVERIFY(!activeChanged(test));
}

void tst_FindText::notFoundMessage()
{
    TestEditor test;
    loadDocument(test, "abc"_ba);
    // The quotes inside the search text are shown as they are, and 0xE9 is decoded as Latin-1 é in
    // the message.
    test.state().search().searchText = "a \"b\" \xe9"_ba;

    ::findText(test.mdi());
    QCOMPARE(test.dialogs().messages().size(), 1);
    const MessageRequest &message = test.dialogs().messages().constFirst();
    QCOMPARE(message.text, u"Cannot find \"a \"b\" \u00e9\""_s);
    QCOMPARE(message.title, programTitle());
    QCOMPARE(message.icon, MessageIcon::None);
    QCOMPARE(message.buttons, MessageButtons::Ok);
}

void tst_FindText::findNextRestartsAfterCaretMoves()
{
    TestEditor test;
    TextBox *box = loadDocument(test, "abcabc"_ba);
    SearchState &search = test.state().search();
    search.searchText = "abc";
    search.searchRestart = true;
    frmNotePad &document = *test.activeDocument();

    // The restart flag makes the first press begin at the caret, finding the abc at 0; the second
    // press continues after it to 3.
    findNext(document);
    QCOMPARE(box->selectionStart(), 0);
    findNext(document);
    QCOMPARE(box->selectionStart(), 3);

    // A caret the user moved is a new start: the abc right at it is found.
    box->select(0, 0);
    findNext(document);
    QCOMPARE(box->selectionStart(), 0);
    QCOMPARE(box->selectionLength(), 3);
    QCOMPARE(test.dialogs().messages().size(), 0);
}

void tst_FindText::findNextWithNothingToFindOpensDialog()
{
    TestEditor test;
    TextBox *box = loadDocument(test, "abc"_ba, 1);
    // With no search text, findNext opens the dialog instead of searching, so the caret stays at
    // 1, no message appears, and opening the dialog sets the restart flag again.
    test.state().search().searchRestart = false;

    FindDialogDriver driver([&](frmFind &dialog) { QCOMPARE(dialog.Text1->text(), QString()); });
    findNext(*test.activeDocument());
    QVERIFY2(driver.ran(), "F3 with nothing to find showed no find dialog");
    QCOMPARE(box->selectionStart(), 1);
    QCOMPARE(test.dialogs().messages().size(), 0);
    QVERIFY(test.state().search().searchRestart);
}

void tst_FindText::withoutDocumentDoesNothing()
{
    TestEditor test;
    // Every document window is closed first, so findText has no document to search and must show
    // no message even though search text is set.
    for (frmNotePad *window : test.state().documents().openWindows())
        window->closeAnswered();
    test.state().search().searchText = "x";

    ::findText(test.mdi());
    QCOMPARE(test.dialogs().messages().size(), 0);
}

// Only a-z and the Latin-1 lower-case letters from 0xE0 to 0xFE map up; the division sign 0xF7 in
// that range is not a letter, and ß, ÿ and µ stay because their capitals lie outside Latin-1.
void tst_FindText::latin1UpperCase_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("upper");
    QTest::newRow("a") << 0x61 << 0x41;
    QTest::newRow("z") << 0x7a << 0x5a;
    QTest::newRow("backquote stays") << 0x60 << 0x60;
    QTest::newRow("brace stays") << 0x7b << 0x7b;
    QTest::newRow("a grave") << 0xe0 << 0xc0;
    QTest::newRow("thorn") << 0xfe << 0xde;
    QTest::newRow("division sign stays") << 0xf7 << 0xf7;
    QTest::newRow("sharp s stays") << 0xdf << 0xdf;
    QTest::newRow("y diaeresis stays") << 0xff << 0xff;
    QTest::newRow("micro stays") << 0xb5 << 0xb5;
    QTest::newRow("NUL stays") << 0x00 << 0x00;
}

void tst_FindText::latin1UpperCase()
{
    QFETCH(int, byte);
    QFETCH(int, upper);
    QCOMPARE(int(upperLatin1(static_cast<unsigned char>(byte))), upper);
}

// The searches check many window starts at once; compare them with one
// start at a time over texts that put matches on every block boundary.
void tst_FindText::searchesAgreeWithPlainComparison()
{
    // Reference comparison of one start at a time; it has no bounds check, so callers keep at +
    // needle.size() within the text.
    const auto equalAt = [](const QByteArray &text, qint64 at, const QByteArray &needle, bool matchCase) {
        for (qint64 i = 0; i < needle.size(); ++i) {
            const auto a = static_cast<unsigned char>(text[at + i]);
            const auto b = static_cast<unsigned char>(needle[i]);
            if (matchCase ? a != b : upperLatin1(a) != upperLatin1(b))
                return false;
        }
        return true;
    };
    // A fixed seed makes every run generate the same texts, so a failure can be reproduced.
    QRandomGenerator random(82);
    // The alphabet mixes pairs that fold together (a/A, b/B, é/É) with bytes that fold to nothing
    // else (ÿ, ß, NUL), so matched and ignored case give different answers.
    const QByteArray alphabet = "aAbB\xe9\xc9\xff\xdf\0"_ba;
    int checks = 0;
    for (int round = 0; round < 3000; ++round) {
        // bounded excludes its upper limit: texts are 0 to 79 bytes long and needles 1 to 4 bytes.
        QByteArray text(random.bounded(0, 80), Qt::Uninitialized);
        for (char &c : text)
            c = alphabet[random.bounded(int(alphabet.size()))];
        QByteArray needle(random.bounded(1, 5), Qt::Uninitialized);
        for (char &c : needle)
            c = alphabet[random.bounded(int(alphabet.size()))];
        const bool matchCase = random.bounded(2) == 1;
        const qint64 n = text.size();
        const qint64 m = needle.size();
        // at runs from -1 to n+1 so starts before the text and past its end are covered as well;
        // forward clamps at to 0, and backward begins at min(at, n-m), the latest start where the
        // needle still fits, so a needle longer than the text gives -1.
        for (qint64 at = -1; at <= n + 1; ++at) {
            qint64 forward = -1;
            for (qint64 q = qMax<qint64>(at, 0); q + m <= n && forward < 0; ++q) {
                if (equalAt(text, q, needle, matchCase))
                    forward = q;
            }
            qint64 backward = -1;
            for (qint64 q = qMin(at, n - m); q >= 0 && backward < 0; --q) {
                if (equalAt(text, q, needle, matchCase))
                    backward = q;
            }
            // Text and needle are printed as hex so NUL and high bytes stay readable in a failure
            // message.
            const QByteArray where = text.toHex() + " / " + needle.toHex() + " at " + QByteArray::number(at)
                                     + (matchCase ? " case" : " nocase");
            QVERIFY2(findForward(text, needle, at, matchCase) == forward, where.constData());
            QVERIFY2(findBackward(text, needle, at, matchCase) == backward, where.constData());
            ++checks;
        }
    }
    // Each round adds n+3 checks, so this guards against the loops running far fewer times than
    // intended.
    QVERIFY(checks > 100000);
}

QTEST_MAIN(tst_FindText)
#include "tst_findtext.moc"
