// What the real program knows of a Z80 program, used from the keyboard: the
// sample opened from the command line, a label found through Labels (Ctrl+R),
// names followed with F12 within the source and into its include file, and
// Compile > Listing writing the listing beside the source and showing it.

#include "workfolder.h"
#include "xsession.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The 1-based number of the first line of text that is exactly line; 0 when none is.
int lineNumberOf(const QByteArray &text, const QByteArray &line)
{
    const QList<QByteArray> lines = text.split('\n');
    const int index = int(lines.indexOf(line));
    return index + 1;
}

// Copies the selection with Ctrl+C until the clipboard holds expected, or
// timeoutMs has passed; returns what the clipboard held last. Copying again is
// harmless, and a loaded machine may take a while over a key.
QString copyUntil(XSession &x, const QString &expected, int timeoutMs = 30000)
{
    QString last;
    XSession::waitUntil(
        [&] {
            x.xdotool({"key", "ctrl+c"});
            last = x.clipboard();
            return last == expected;
        },
        timeoutMs);
    return last;
}

// The active document's first line, copied: Ctrl+Home, Shift+End, Ctrl+C.
QString copyFirstLineUntil(XSession &x, const QString &expected, int timeoutMs)
{
    QString last;
    XSession::waitUntil(
        [&] {
            x.xdotool({"key", "--delay", "50", "ctrl+Home", "shift+End", "ctrl+c"});
            last = x.clipboard();
            return last == expected;
        },
        timeoutMs);
    return last;
}

// Puts the caret at the end of the given line through Search > Go to Line.
bool goToEndOfLine(XSession &x, int line)
{
    x.xdotool({"key", "ctrl+g"});
    if (x.waitForWindow(QStringLiteral("^Go to Line$"), 30000).isEmpty())
        return false;
    x.xdotool({"key", "ctrl+a"});
    x.xdotool({"type", "--delay", "50", QString::number(line)});
    x.xdotool({"key", "Return"});
    if (!x.waitForNoWindow(QStringLiteral("^Go to Line$"), 30000))
        return false;
    x.xdotool({"key", "End"});
    return true;
}

QString failure(const char *what, const QString &expected, const QString &got)
{
    return QStringLiteral("%1: expected \"%2\" on the clipboard, got \"%3\"").arg(QLatin1String(what), expected, got);
}

} // namespace

class tst_E2eKnowledge : public QObject {
    Q_OBJECT

private slots:
    // installProgram points QUILLON_BINARY at its copy, which goes with each
    // test's folder: every test copies the binary the build made.
    void initTestCase() { m_binary = qEnvironmentVariable("QUILLON_BINARY"); }

    void labelsDefinitionsAndListing()
    {
        WorkFolder folder(m_binary);
        QVERIFY2(folder.problem().isEmpty(), qPrintable(folder.problem()));
        const QString samples = QStringLiteral(QUILLON_SAMPLES_DIR);
        for (const char *name : {"checker.asm", "sample.inc"})
            QVERIFY2(QFile::copy(samples + '/' + name, folder.path(name)), name);
        const QString source = folder.path("checker.asm");
        const QByteArray text = contentsOf(source);
        const QByteArray include = contentsOf(folder.path("sample.inc"));

        XSession x;
        QUILLON_REQUIRE_DISPLAY(x);
        const QString main = x.startToMainWindow({source});
        QVERIFY2(!main.isEmpty(), qPrintable(x.reason()));

        // The document window is up, active and holds the source once its
        // first line can be copied.
        const QString firstLine = QString::fromLatin1(text.left(text.indexOf('\n')));
        QString got = copyFirstLineUntil(x, firstLine, 30000);
        QVERIFY2(got == firstLine,
                 qPrintable(failure("checker.asm did not open from the command line", firstLine, got)));

        // Labels: the filter box has the focus, the first match is highlighted,
        // and Enter selects the label's whole line.
        x.xdotool({"key", "ctrl+r"});
        QVERIFY2(!x.waitForWindow(QStringLiteral("^Labels$"), 30000).isEmpty(), "Ctrl+R showed no Labels window");
        x.xdotool({"type", "--delay", "50", "NextR"});
        QTest::qWait(300);
        x.xdotool({"key", "Return"});
        QVERIFY2(x.waitForNoWindow(QStringLiteral("^Labels$"), 30000), "Enter did not close Labels");
        QVERIFY(lineNumberOf(text, "NextRow:") > 0);
        got = copyUntil(x, "NextRow:");
        QVERIFY2(got == "NextRow:", qPrintable(failure("Labels did not go to NextRow", "NextRow:", got)));

        // F12 on a name used in the source: its label's line in the same document.
        const int jump = lineNumberOf(text, "        jr nz,NextColumn");
        QVERIFY(jump > 0);
        QVERIFY2(goToEndOfLine(x, jump), "the Go to Line dialog did not come and go");
        x.xdotool({"key", "F12"});
        got = copyUntil(x, "NextColumn:");
        QVERIFY2(got == "NextColumn:", qPrintable(failure("F12 did not go to NextColumn", "NextColumn:", got)));

        // F12 on a name the include file defines: that file opens with the line selected.
        const int compare = lineNumberOf(text, "        cp LCD_COLS");
        QVERIFY(compare > 0);
        QVERIFY2(goToEndOfLine(x, compare), "the Go to Line dialog did not come and go");
        x.xdotool({"key", "F12"});
        QString definition;
        for (const QByteArray &line : include.split('\n')) {
            if (line.startsWith("LCD_COLS"))
                definition = QString::fromLatin1(line);
        }
        QVERIFY(!definition.isEmpty());
        got = copyUntil(x, definition, 30000);
        QVERIFY2(got == definition, qPrintable(failure("F12 did not open sample.inc at LCD_COLS", definition, got)));
        // Back to the source through the Window menu, which lists the windows
        // in the order they were made: Untitled from the start, the source,
        // the include file.
        x.xdotool({"key", "--delay", "300", "alt+w", "2"});
        got = copyFirstLineUntil(x, firstLine, 30000);
        QVERIFY2(got == firstLine, qPrintable(failure("Window > 2 did not return to checker.asm", firstLine, got)));

        // Compile > Listing through the menu's access keys.
        const QString listing = folder.path("checker.lst");
        QVERIFY(!QFile::exists(listing));
        x.xdotool({"key", "--delay", "300", "alt+c", "l"});
        QVERIFY2(XSession::waitUntil([&] { return QFileInfo(listing).size() > 0; }, 30000),
                 "no checker.lst beside the source after Compile > Listing");
        const QByteArray listed = contentsOf(listing);
        QVERIFY2(listed.contains("NextRow"), listed.left(400).constData());
        // The listing is what the active document shows now.
        const QString listedFirst = QString::fromLatin1(listed.left(listed.indexOf('\n'))).trimmed();
        QVERIFY2(!listedFirst.isEmpty() && listedFirst != firstLine, qPrintable(listedFirst));
        got = copyFirstLineUntil(x, listedFirst, 30000);
        QVERIFY2(got == listedFirst,
                 qPrintable(failure("the listing did not show in a document window", listedFirst, got)));
        // No message box (they carry the program's title): the sample assembles cleanly.
        QCOMPARE(x.windows(QStringLiteral("^Quillon 82$")).size(), 1);
    }

    // A line that encodes as no instruction once cost the assembler 2^n tries
    // for n operands, and the editor assembles 300 ms after each pause in
    // typing: the window froze for seconds (24 operands) or for good (40).
    // Typing with pauses must go on reaching the text.
    void aLineThatDoesNotEncodeLeavesTheWindowResponsive()
    {
        WorkFolder folder(m_binary);
        QVERIFY2(folder.problem().isEmpty(), qPrintable(folder.problem()));
        const auto operands = [](int count) {
            QByteArray line = " ld a";
            for (int i = 1; i < count; ++i)
                line += ",a";
            return line;
        };
        const QByteArray firstLine = operands(40);
        const QString source = folder.path("freeze.asm");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(firstLine + "\n" + operands(24) + "\n ret\n") > 0);
        file.close();

        XSession x;
        QUILLON_REQUIRE_DISPLAY(x);
        const QString main = x.startToMainWindow({source});
        QVERIFY2(!main.isEmpty(), qPrintable(x.reason()));
        // The clipboard comes back without its leading blank.
        QString expected = QString::fromLatin1(firstLine).trimmed();
        QString got = copyFirstLineUntil(x, expected, 30000);
        QVERIFY2(got == expected, qPrintable(failure("freeze.asm did not open", expected, got)));

        // Each pause outlasts the 300 ms after which the document is assembled.
        for (int round = 0; round < 3; ++round) {
            x.xdotool({"key", "ctrl+Home", "End"});
            x.xdotool({"type", "--delay", "50", "x"});
            expected += QLatin1Char('x');
            got = copyFirstLineUntil(x, expected, 30000);
            QVERIFY2(got == expected, qPrintable(failure("the window stopped taking keys", expected, got)));
            QTest::qWait(500);
        }
    }

private:
    QString m_binary;
};

QTEST_GUILESS_MAIN(tst_E2eKnowledge)
#include "tst_e2e_knowledge.moc"
