#include "xsession.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeContents(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The texts held by the recovery files now (header left out: each file ends with its text).
bool recoveryFilesHold(const QString &folder, const QList<QByteArray> &texts)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.recovery")}, QDir::Files);
    if (names.size() != texts.size())
        return false;
    QList<QByteArray> left = texts;
    for (const QString &name : names) {
        const QByteArray contents = contentsOf(folder + QLatin1Char('/') + name);
        bool found = false;
        for (int index = 0; index < left.size() && !found; ++index) {
            // The header ends with an empty line and the length of the text.
            if (contents.endsWith("\n\n" + left.at(index))
                && contents.contains("\nlength " + QByteArray::number(left.at(index).size()) + '\n')) {
                left.removeAt(index);
                found = true;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

// The question over the main window: both are named "Quillon 82", the box is the smaller.
QString questionBox(const XSession &x)
{
    QString box;
    int boxArea = 0;
    for (const QString &window : x.windows(QStringLiteral("^Quillon 82$"))) {
        const QStringList size = x.xdotool({"getwindowgeometry", "--shell", window}).split(QLatin1Char('\n'));
        int width = 0;
        int height = 0;
        for (const QString &line : size) {
            if (line.startsWith(QLatin1String("WIDTH=")))
                width = line.mid(6).toInt();
            if (line.startsWith(QLatin1String("HEIGHT=")))
                height = line.mid(7).toInt();
        }
        if (box.isEmpty() || width * height < boxArea) {
            box = window;
            boxArea = width * height;
        }
    }
    return box;
}

} // namespace

// The editor killed outright with three changed documents, and started again.
class tst_E2eRecovery : public QObject {
    Q_OBJECT

private slots:
    void killedEditorsWorkComesBack()
    {
        XSession x;
        QUILLON_REQUIRE_DISPLAY(x);
        const QString plain = QDir(x.home()).filePath(QStringLiteral("plain.asm"));
        const QString mixed = QDir(x.home()).filePath(QStringLiteral("mixed.asm"));
        QVERIFY(writeContents(plain, "ld a,1\n"));
        QVERIFY(writeContents(mixed, QByteArray("x\0y\r\nz\rw", 9)));
        const QString folder = QDir(x.home()).filePath(QStringLiteral(".local/state/quillon82/recovery"));

        QString main = x.startToMainWindow({plain, mixed});
        QVERIFY2(!main.isEmpty(), qPrintable(x.reason()));
        QVERIFY(XSession::waitUntil([&] { return x.xdotool({"getwindowname", main}) == "Quillon 82"; }, 5000));
        // The file opened last is active: type at its start, then in the
        // others through the Window menu's list (Untitled:1, plain, mixed).
        x.xdotool({"type", "--delay", "30", "AB"});
        x.xdotool({"key", "--delay", "150", "alt+w", "2"});
        x.xdotool({"type", "--delay", "30", "CD"});
        x.xdotool({"key", "--delay", "150", "alt+w", "1"});
        x.xdotool({"type", "--delay", "30", "EF"});
        const QList<QByteArray> typed = {"EF", "CDld a,1\n", QByteArray("ABx\0y\r\nz\rw", 11)};
        QVERIFY2(XSession::waitUntil([&] { return recoveryFilesHold(folder, typed); }, 15000),
                 qPrintable("the recovery files did not come: "
                            + QDir(folder).entryList(QDir::Files).join(QLatin1Char(' '))));

        x.program().kill();
        QVERIFY(x.program().waitForFinished(5000));
        QCOMPARE(contentsOf(plain), QByteArray("ld a,1\n"));

        main = x.startToMainWindow();
        QVERIFY2(!main.isEmpty(), qPrintable(x.reason()));
        // The question, over the main window; Enter takes its default, Yes.
        QVERIFY2(XSession::waitUntil([&] { return x.windows(QStringLiteral("^Quillon 82$")).size() > 1; }, 10000),
                 "the editor did not ask about the unsaved documents");
        const QString box = questionBox(x);
        x.xdotool({"windowactivate", "--sync", box});
        x.xdotool({"key", "Return"});
        QVERIFY2(XSession::waitUntil([&] { return x.windows(QStringLiteral("^Quillon 82$")).size() == 1; }, 5000),
                 "the question stayed");

        // The editor's own files now hold the recovered texts: exactly those typed.
        QVERIFY2(XSession::waitUntil([&] { return recoveryFilesHold(folder, typed); }, 10000),
                 "the recovered documents differ from those typed");

        // Windows: Untitled:1 (new), Untitled:1, plain, mixed (active). Save writes the bytes.
        x.xdotool({"key", "--delay", "150", "alt+f", "s"});
        QVERIFY2(XSession::waitUntil([&] { return contentsOf(mixed) == typed.at(2); }, 5000),
                 "saving the recovered document did not write its bytes");
        x.xdotool({"key", "--delay", "150", "alt+w", "3"});
        x.xdotool({"key", "--delay", "150", "alt+f", "s"});
        QVERIFY2(XSession::waitUntil([&] { return contentsOf(plain) == typed.at(1); }, 5000),
                 "saving the recovered document did not write its bytes");
        QVERIFY2(XSession::waitUntil([&] { return recoveryFilesHold(folder, {typed.at(0)}); }, 5000),
                 "saving left the saved documents' recovery files");
    }

    // Killed with a changed file that then changes on disk: the restart
    // leaves the newer file as it is, and the recovered text is a document
    // of its own, which Save does not write over the file.
    void newerFileOnDiskIsKept()
    {
        XSession x;
        QUILLON_REQUIRE_DISPLAY(x);
        const QString notes = QDir(x.home()).filePath(QStringLiteral("notes.asm"));
        QVERIFY(writeContents(notes, "ld a,1\n"));
        const QString folder = QDir(x.home()).filePath(QStringLiteral(".local/state/quillon82/recovery"));

        QString main = x.startToMainWindow({notes});
        QVERIFY2(!main.isEmpty(), qPrintable(x.reason()));
        x.xdotool({"type", "--delay", "30", "AB"});
        QVERIFY2(XSession::waitUntil([&] { return recoveryFilesHold(folder, {"ABld a,1\n"}); }, 15000),
                 "the recovery file did not come");
        x.program().kill();
        QVERIFY(x.program().waitForFinished(5000));
        QVERIFY(writeContents(notes, "ld a,2\n"));

        main = x.startToMainWindow();
        QVERIFY2(!main.isEmpty(), qPrintable(x.reason()));
        QVERIFY2(XSession::waitUntil([&] { return x.windows(QStringLiteral("^Quillon 82$")).size() > 1; }, 10000),
                 "the editor did not ask about the unsaved document");
        x.xdotool({"windowactivate", "--sync", questionBox(x)});
        x.xdotool({"key", "Return"});
        QVERIFY2(XSession::waitUntil([&] { return x.windows(QStringLiteral("^Quillon 82$")).size() == 1; }, 5000),
                 "the question stayed");
        QVERIFY2(XSession::waitUntil([&] { return recoveryFilesHold(folder, {"ABld a,1\n"}); }, 10000),
                 "the recovered text is not kept by the new editor");

        // The recovered document is active; Save asks for a name instead of
        // writing over the newer file. Escape cancels it.
        x.xdotool({"key", "--delay", "150", "alt+f", "s"});
        const QString dialog = x.waitForWindow(QStringLiteral("^Save As$"));
        QVERIFY2(!dialog.isEmpty(), "Save asked for no name");
        QCOMPARE(contentsOf(notes), QByteArray("ld a,2\n"));
        x.xdotool({"windowactivate", "--sync", dialog});
        x.xdotool({"key", "Escape"});
        QVERIFY2(x.waitForNoWindow(QStringLiteral("^Save As$")), "the dialog stayed");
        QCOMPARE(contentsOf(notes), QByteArray("ld a,2\n"));
        QVERIFY(recoveryFilesHold(folder, {"ABld a,1\n"}));
    }
};

QTEST_GUILESS_MAIN(tst_E2eRecovery)
#include "tst_e2e_recovery.moc"
