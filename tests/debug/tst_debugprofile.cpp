// The cycle profile in the TI-82 window: after a run, the Hottest lines list
// holds every line that ran with the same figures ti82run --profile writes
// for the same program, the loop on top; a new run starts it again.

#include "debugfixture.h"

#include "debug/profilepane.h"
#include "documents/textbox.h"

#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Runs programs through the debug session's window and reads the profile pane that fills after
// each run. The first test compares the window's line profile with the one ti82run --profile
// writes for the same source, built here with z80tasm in a temporary directory. The window's lines
// are reduced to a map from loop.asm:LINE to executions,tstates, so the two sides compare as whole
// maps. Each run waits for the title to read ended and then, separately, for the profile to fill.
// BuildTimeout bounds every wait that covers a build and a run.
constexpr int BuildTimeout = 30000;

QByteArray fixture()
{
    QFile f(QUILLON_TI82_FIXTURES "/loop.asm");
    // Returns empty when the fixture cannot be read, which the test checks before opening the
    // file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "loop.asm:LINE" -> "executions,tstates", from ti82run --profile.
QMap<QString, QString> headlessProfile(const QByteArray &source, QString &error)
{
    QMap<QString, QString> rows;
    QTemporaryDir dir;
    const QString exec = qEnvironmentVariable("QUILLON_EXEC_DIR");
    // The source and crash82.inc sit together in one temporary directory, and both tools run
    // there.
    writeFile(dir.filePath("loop.asm"), source);
    QFile::copy(exec + "/crash82.inc", dir.filePath("crash82.inc"));
    const auto run = [&](const QString &program, const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(exec + '/' + program, args);
        // A tool that is still running after 60 seconds, or that exits non-zero, adds its name and
        // stderr to error. The caller fails on any error text.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            error += program + ": " + QString::fromLocal8Bit(p.readAllStandardError());
    };
    run("z80tasm", {"-l", "loop.lst", "-o", "loop.82p", "loop.asm"});
    run("ti82run", {"--profile", "loop.csv", "loop.82p"});
    QFile csv(dir.filePath("loop.csv"));
    if (!csv.open(QIODevice::ReadOnly))
        return rows;
    const QList<QByteArray> lines = csv.readAll().split('\n');
    // The first line is a header and is skipped. Only lines with exactly four fields count, which
    // also drops the empty piece after a trailing newline. Fields 0 and 1 form the key; fields 2
    // and 3 form the value.
    for (const QByteArray &line : lines.mid(1)) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() == 4)
            rows[fields[0] + ':' + fields[1]] = fields[2] + ',' + fields[3];
    }
    return rows;
}

} // namespace

class tst_DebugProfile : public QObject {
    Q_OBJECT

private slots:
    void hottestLinesAgreeWithTi82run()
    {
        DebugFixture f;
        f.installBatch();
        const QByteArray source = fixture();
        QVERIFY(!source.isEmpty());
        frmNotePad *document = f.open(QStringLiteral("loop.asm"), source);
        QVERIFY(document);
        ProfilePane *pane = f.session().window()->profile();

        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - ended"), BuildTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!pane->profile().lines().isEmpty(), 5000);

        QMap<QString, QString> window;
        for (const LineProfile::Line &line : pane->profile().lines()) {
            // Only loop.asm lines are kept, keyed by file name so the window's full paths match
            // the headless file:line keys.
            if (QFileInfo(line.location.path).fileName() == QLatin1String("loop.asm"))
                window[QStringLiteral("loop.asm:%1").arg(line.location.line)] =
                    QStringLiteral("%1,%2").arg(line.executions).arg(line.tstates);
        }
        QString error;
        const QMap<QString, QString> headless = headlessProfile(source, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!headless.isEmpty());
        QCOMPARE(window, headless);

        // DJNZ: 99 x 13 + 8 T-states, the most of any line.
        const int djnz = int(lineOf(source, "djnz")) + 1;
        QCOMPARE(pane->table()->item(0, 0)->text(), QStringLiteral("loop.asm:%1").arg(djnz));
        QCOMPARE(pane->table()->item(0, 1)->text(), QStringLiteral("1295"));
        QCOMPARE(pane->table()->item(0, 3)->text(), QStringLiteral("100"));

        // The margin: the loop hottest, a line run once cool, the name's
        // bytes never run, a comment plain.
        TextBox *text = document->Text1;
        QCOMPARE(text->heatAt(djnz - 1), int(TextBox::HeatLevels));
        QCOMPARE(text->heatAt(lineOf(source, "ld b,100")), 1);
        QCOMPARE(text->heatAt(lineOf(source, ".db \"Loop\"")), 0);
        QCOMPARE(text->heatAt(lineOf(source, "A loop")), -1);

        // Run again: counted from the new start, not added to the last run.
        QSignalSpy started(&f.session(), &DebugSession::firstFrame);
        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, BuildTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - ended"), BuildTimeout);
        // 1295 again, not 2590, shows the counts started over instead of adding to the first run.
        QTRY_COMPARE_WITH_TIMEOUT(pane->profile().lines().value(0).tstates, quint64(1295), 5000);
        QCOMPARE(pane->profile().lines().value(0).executions, quint64(100));
    }

    void theCallsListNamesEachRoutine()
    {
        // Three calls of Twice, each with two calls of Once inside.
        const QByteArray source = "#include \"crash82.inc\"\n"
                                  "\t.db \"calls\",0\n"
                                  "\tld b,3\n"
                                  "Again:\tcall Twice\n"
                                  "\tdjnz Again\n"
                                  "\tret\n"
                                  "Twice:\tcall Once\n"
                                  "Once:\tnop\n"
                                  "\tret\n";
        // Twice falls through into Once after its call. Once is therefore called 3 times, once per
        // call of Twice.
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("calls.asm"), source);
        QVERIFY(document);
        ProfilePane *pane = f.session().window()->profile();
        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), QStringLiteral("TI-82 - ended"), BuildTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!pane->profile().calls().isEmpty(), 5000);
        QMap<QString, quint64> calls;
        for (const LineProfile::Call &call : pane->profile().calls())
            calls.insert(call.name, call.calls);
        QCOMPARE(calls.value(QStringLiteral("Twice")), quint64(3));
        QCOMPARE(calls.value(QStringLiteral("Once")), quint64(3));
        // The call table holds one row per routine in the profile.
        QCOMPARE(pane->callTable()->rowCount(), int(pane->profile().calls().size()));
        // Twice holds Once's T-states too: it comes first.
        QCOMPARE(pane->profile().calls().first().name, QStringLiteral("Twice"));
    }
};

QTEST_MAIN(tst_DebugProfile)
#include "tst_debugprofile.moc"
