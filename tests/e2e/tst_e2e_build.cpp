// F2 in the real program: a Z80 source opened through the real File > Open
// dialog, built by the real exec/crasm.bat, and the program file beside it.

#include "xsession.h"

#include "../build/programfilecheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The real program in a folder of its own with exec/ beside it (the built
// batch and assembler), so that builds never write into the build tree's exec/.
bool installProgram(const QString &folder, QString *why)
{
    const QString binary = qEnvironmentVariable("QUILLON_BINARY");
    const QString exec = qEnvironmentVariable("QUILLON_EXEC_DIR");
    QDir().mkpath(folder + "/exec");
    const QList<QPair<QString, QString>> copies = {
        {binary, folder + "/quillon82"},
        {exec + "/crasm.bat", folder + "/exec/crasm.bat"},
        {exec + "/z80tasm", folder + "/exec/z80tasm"},
    };
    for (const auto &[from, to] : copies) {
        if (!QFile::copy(from, to) || !QFile::setPermissions(to, QFile::permissions(from))) {
            *why = "cannot copy " + from + " (build quillon82 and z80tasm first)";
            return false;
        }
    }
    qputenv("QUILLON_BINARY", QFile::encodeName(folder + "/quillon82"));
    return true;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(data), data.size());
}

} // namespace

class tst_E2eBuild : public QObject {
    Q_OBJECT

private slots:
    void openAndPressF2()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QString why;
        QVERIFY2(installProgram(folder.filePath("program"), &why), qPrintable(why));
        const QString work = folder.filePath("work");
        QVERIFY(QDir().mkpath(work));
        const QString source = work + "/demo.asm";
        writeFile(work + "/defs.inc", "ORIGIN .equ 9104h\n");
        writeFile(source, "#include \"defs.inc\"\n .org ORIGIN\nstart ld a,5\n ret\n .end\n");

        XSession x;
        if (!x.isReady())
            QSKIP(qPrintable(x.reason()));
        QVERIFY2(x.startProgram(), "the program under test did not start");
        const QString splash = x.waitForWindow(QStringLiteral("^Quillon$"));
        QVERIFY2(!splash.isEmpty(), "the splash window did not show");
        x.xdotool({"mousemove", "--window", splash, "200", "288", "click", "1"});
        const QString main = x.waitForWindow(QStringLiteral("^Quillon 82$"));
        QVERIFY2(!main.isEmpty(), "the main window did not show");
        QVERIFY(x.waitForNoWindow(QStringLiteral("^Quillon$")));

        // File > Open, the path typed into the dialog's file name field.
        x.xdotool({"windowactivate", "--sync", main});
        x.xdotool({"key", "--delay", "150", "alt+f", "o"});
        const QString dialog = x.waitForWindow(QStringLiteral("^Open$"));
        QVERIFY2(!dialog.isEmpty(), "the open dialog did not show");
        x.xdotool({"type", "--delay", "20", source});
        x.xdotool({"key", "Return"});
        if (!x.waitForNoWindow(QStringLiteral("^Open$"), 2000))
            x.xdotool({"key", "Return"}); // the first one took the completer's choice
        QVERIFY2(x.waitForNoWindow(QStringLiteral("^Open$"), 5000), "the open dialog stayed");

        x.xdotool({"key", "F2"});
        const QString target = work + "/demo.82p";
        QVERIFY2(XSession::waitUntil([&] { return QFileInfo(target).size() > 0; }, 20000),
                 "no demo.82p beside the source after F2");
        QCOMPARE(ti82ProgramProblem(target, "DEMO", QByteArray::fromHex("3E05 C9")), QString());
        // No message box (they carry the program's title) came up.
        QCOMPARE(x.windows(QStringLiteral("^Quillon 82$")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_E2eBuild)
#include "tst_e2e_build.moc"
