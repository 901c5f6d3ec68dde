// What ti82run leaves behind besides the final screen: an animated GIF of the
// screens shown, saved states to go on from, a cycle profile of the lines.
// Programs are built by the real exec/crasm.bat and run by the real ti82run.

#include <gif_lib.h>

#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct GifFrame {
    QByteArray pixels; // 96 x 64 bytes, 1 dark (darker than half)
    QByteArray light;  // 96 x 64 bytes, the grey: 0 black to 255 white
    int delay = 0;     // hundredths of a second
};

// Every frame of a GIF, decoded by giflib; empty when it cannot be read.
QList<GifFrame> gifFrames(const QString &path)
{
    QList<GifFrame> frames;
    int error = 0;
    GifFileType *gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    if (!gif)
        return frames;
    if (DGifSlurp(gif) == GIF_OK && gif->SWidth == 96 && gif->SHeight == 64) {
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage &image = gif->SavedImages[i];
            const ColorMapObject *map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
            GraphicsControlBlock control{};
            DGifSavedExtensionToGCB(gif, i, &control);
            GifFrame frame;
            frame.delay = control.DelayTime;
            for (int p = 0; p < 96 * 64; ++p) {
                const GifColorType &c = map->Colors[image.RasterBits[p]];
                frame.pixels += char(c.Red + c.Green + c.Blue < 384 ? 1 : 0);
                frame.light += char((c.Red + c.Green + c.Blue) / 3);
            }
            frames << frame;
        }
    }
    DGifCloseFile(gif, &error);
    return frames;
}

// The line (from 1) of the source that holds text.
qsizetype lineOfText(const QByteArray &source, const QByteArray &text)
{
    return source.left(source.indexOf(text)).count('\n') + 1;
}

QByteArray darkRow(int row)
{
    QByteArray pixels(96 * 64, 0);
    pixels.replace(row * 96, 96, QByteArray(96, 1));
    return pixels;
}

} // namespace

class tst_Ti82RunFiles : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    Run run(const QString &program, const QStringList &args) { return runTool(m_dir.path(), program, args); }

    // Builds a fixture program in the test folder; false with the reason shown.
    bool build(const QString &base)
    {
        const QString source = m_dir.filePath(base + ".asm");
        QFile::remove(source);
        if (!QFile::copy(QUILLON_TI82_FIXTURES "/" + base + ".asm", source))
            return false;
        const Run built = run("crasm.bat", {base});
        if (built.exitCode != 0)
            qWarning("%s", qPrintable(built.out + built.err));
        return built.exitCode == 0;
    }

    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static quint64 tstatesSaid(const QString &out)
    {
        const QRegularExpressionMatch m = QRegularExpression("after (\\d+) T-states").match(out);
        return m.hasMatch() ? m.captured(1).toULongLong() : 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString exec = qEnvironmentVariable("QUILLON_EXEC_DIR");
        for (const QString &name : QStringList{"crasm.bat", "z80tasm", "crash82.inc", "ti82run"}) {
            QVERIFY2(QFile::copy(exec + '/' + name, m_dir.filePath(name)), qPrintable(exec + '/' + name));
            QFile(m_dir.filePath(name))
                .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser);
        }
    }

    void gifHasAFramePerScreenWithItsTime()
    {
        QVERIFY(build("frames"));
        const Run ran = run("ti82run", {"--gif", "frames.gif", "frames.82p"});
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.out + ran.err));
        const quint64 total = tstatesSaid(ran.out);
        QVERIFY(total > 0);

        const QList<GifFrame> frames = gifFrames(m_dir.filePath("frames.gif"));
        // The blank glass until the first row shows, then the three rows,
        // each fading in and out on the slow glass as the eye sees it.
        QVERIFY(frames.size() >= 4);
        QCOMPARE(frames.first().pixels, QByteArray(96 * 64, 0));
        QCOMPARE(frames.last().pixels, darkRow(63));
        // Each row stays for its wait, 50000 x 26 T-states (21.7 hundredths)
        // and the drawing: it shows dark that long after the one before.
        int at = 0;
        int darkFrom[3] = {-1, -1, -1};
        bool faded = false;
        for (const GifFrame &frame : frames) {
            for (int i = 0; i < 3; ++i)
                if (darkFrom[i] < 0 && frame.pixels == darkRow(i == 0 ? 0 : i == 1 ? 32 : 63))
                    darkFrom[i] = at;
            faded = faded || (uchar(frame.light[0]) > 16 && uchar(frame.light[0]) < 240);
            at += frame.delay;
        }
        QVERIFY(faded);
        // The first row darkens a glass that was light since the start,
        // at once; the others fade in alike.
        QVERIFY2(darkFrom[0] >= 0 && darkFrom[1] - darkFrom[0] >= 21, qPrintable(QString::number(darkFrom[1])));
        QVERIFY2(darkFrom[2] - darkFrom[1] >= 21 && darkFrom[2] - darkFrom[1] <= 23,
                 qPrintable(QString::number(darkFrom[2] - darkFrom[1])));
        QVERIFY2(qAbs(at - int((total + 30000) / 60000)) <= 1, qPrintable(QString("%1 vs %2").arg(at).arg(total)));
    }

    // A program that shows pictures in turn, a tick each, is grey to the
    // eye, and so in its GIF: steady greys once the glass has settled.
    void gifHoldsGreys()
    {
        QFile::remove(m_dir.filePath("grey.asm"));
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/grey.asm", m_dir.filePath("grey.asm")));
        QCOMPARE(run("crasm.bat", {"grey"}).exitCode, 0);
        const Run ran = run("ti82run", {"--gif", "grey.gif", "--seconds", "1", "grey.82p"});
        QCOMPARE(ran.exitCode, 2);
        const QList<GifFrame> frames = gifFrames(m_dir.filePath("grey.gif"));
        QVERIFY(!frames.isEmpty());
        int at = 0;
        int settledFrames = 0;
        for (const GifFrame &frame : frames) {
            if (at + frame.delay > 30) {
                ++settledFrames;
                // Columns 0-23 two-thirds dark, 24-47 dark, 48-71 a third, 72-95 light.
                const auto light = [&frame](int x) { return int(uchar(frame.light[20 * 96 + x])); };
                QVERIFY2(
                    qAbs(light(10) - 85) <= 16 && light(30) < 16 && qAbs(light(60) - 170) <= 16 && light(80) > 240,
                    qPrintable(QString("%1 %2 %3 %4").arg(light(10)).arg(light(30)).arg(light(60)).arg(light(80))));
            }
            at += frame.delay;
        }
        QVERIFY(settledFrames >= 1);
        // No flicker between the pictures: few frames, not one a tick.
        QVERIFY2(frames.size() <= 20, qPrintable(QString::number(frames.size())));
    }

    void gifThatCannotBeWritten()
    {
        QVERIFY(build("frames"));
        const Run ran = run("ti82run", {"--gif", m_dir.filePath("no/such/folder/x.gif"), "frames.82p"});
        QCOMPARE(ran.exitCode, 3);
        QVERIFY2(ran.err.contains("x.gif") && ran.err.contains("No such file"), qPrintable(ran.err));
    }

    void savedStateRunsOnAsIfNeverStopped_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QStringList>("keys");
        // In the middle of a counted wait; with interrupts and HALT; while
        // CR_KHAND waits for keys, one of them already pressed.
        QTest::newRow("a wait") << "frames"
                                << "0.3" << QStringList();
        QTest::newRow("interrupts") << "interrupt"
                                    << "0.07" << QStringList();
        // Saved between two keys: a key held across the save would never be
        // let go by the second run, which knows only the presses after it.
        QTest::newRow("keys") << "keys"
                              << "0.45"
                              << QStringList{"100:ENTER,300:2,500:UP,700:F1,900:CLEAR,1100:2ND,1200:1,1300:ALPHA,"
                                             "1400:MATH,1500:CLEAR"};
    }

    void savedStateRunsOnAsIfNeverStopped()
    {
        QFETCH(QString, base);
        QFETCH(QString, seconds);
        QFETCH(QStringList, keys);
        QVERIFY(build(base));
        const QStringList keyOption = keys.isEmpty() ? QStringList() : QStringList{"--keys", keys.first()};
        const Run whole = run("ti82run", keyOption + QStringList{"--lcd", "whole.pbm", base + ".82p"});
        QVERIFY2(whole.exitCode == 0, qPrintable(whole.out + whole.err));

        const Run first = run(
            "ti82run", keyOption + QStringList{"--seconds", seconds, "--save-state", "part.state", base + ".82p"});
        QVERIFY2(first.exitCode == 2, qPrintable(first.out + first.err));
        // The keys still to come, counted from where the state was saved.
        QStringList later;
        const int savedMs = int(seconds.toDouble() * 1000);
        if (!keys.isEmpty()) {
            for (const QString &item : keys.first().split(',')) {
                const int ms = item.section(':', 0, 0).toInt();
                if (ms >= savedMs)
                    later << QString("%1:%2").arg(ms - savedMs).arg(item.section(':', 1));
            }
        }
        const QStringList laterOption = later.isEmpty() ? QStringList() : QStringList{"--keys", later.join(',')};
        const Run rest = run("ti82run", laterOption + QStringList{"--load-state", "part.state", "--lcd", "rest.pbm"});
        QVERIFY2(rest.exitCode == 0, qPrintable(rest.out + rest.err));
        QCOMPARE(rest.out, whole.out);
        QCOMPARE(readAll(m_dir.filePath("rest.pbm")), readAll(m_dir.filePath("whole.pbm")));
    }

    void stateThatIsNoState()
    {
        QFile f(m_dir.filePath("bad.state"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("not a state") > 0);
        f.close();
        const Run ran = run("ti82run", {"--load-state", "bad.state"});
        QCOMPARE(ran.exitCode, 1);
        QVERIFY2(ran.err.contains("bad.state: not a saved state of the TI-82 sandbox"), qPrintable(ran.err));
        const Run missing = run("ti82run", {"--load-state", "none.state"});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY2(missing.err.contains("cannot read none.state: No such file"), qPrintable(missing.err));
    }

    void profileGivesEachLineItsTstates()
    {
        QVERIFY(build("loop"));
        const Run listed = run("z80tasm", {"-l", "loop.lst", "-o", "loop-listed.82p", "loop.asm"});
        QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
        const Run ran = run("ti82run", {"--profile", "loop.csv", "loop.82p"});
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.out + ran.err));

        // file,line -> executions,tstates
        QMap<QString, QPair<quint64, quint64>> profile;
        const QList<QByteArray> rows = readAll(m_dir.filePath("loop.csv")).split('\n');
        QCOMPARE(rows.value(0), QByteArray("file,line,executions,tstates"));
        for (const QByteArray &row : rows.mid(1, rows.size() - 2)) {
            const QList<QByteArray> fields = row.split(',');
            QCOMPARE(fields.size(), 4);
            profile[fields[0] + ':' + fields[1]] = {fields[2].toULongLong(), fields[3].toULongLong()};
        }

        // The assembler's own cycles, from its listing: "13/8" taken, then not.
        QMap<int, QPair<int, int>> cycles;
        for (const QByteArray &row : readAll(m_dir.filePath("loop.lst")).split('\n')) {
            const QByteArray column = row.mid(26, 7).trimmed();
            if (row.size() > 35 && !column.isEmpty() && row.at(0) != ' ')
                cycles[row.left(4).toInt()] = {column.split('/').first().toInt(), column.split('/').last().toInt()};
        }
        const QByteArray source = readAll(QUILLON_TI82_FIXTURES "/loop.asm");
        const auto line = [&source](const QByteArray &text) { return int(lineOfText(source, text)); };
        for (const QByteArray &text : {QByteArray("inc hl"), QByteArray("ld a,(hl)"), QByteArray("nop")}) {
            const QString key = QString("loop.asm:%1").arg(line(text));
            QCOMPARE(profile.value(key).first, quint64(100));
            QCOMPARE(profile.value(key).second, quint64(100 * cycles.value(line(text)).first));
        }
        const QPair<int, int> djnz = cycles.value(line("djnz"));
        QCOMPARE(djnz, qMakePair(13, 8));
        QCOMPARE(profile.value(QString("loop.asm:%1").arg(line("djnz"))),
                 qMakePair(quint64(100), quint64(99 * djnz.first + djnz.second)));
        // Lines that ran once, and none that did not run.
        QCOMPARE(profile.value(QString("loop.asm:%1").arg(line("ld b,100"))), qMakePair(quint64(1), quint64(7)));
        QVERIFY(!profile.contains(QString("loop.asm:%1").arg(line("A loop"))));
        // Every T-state of the run belongs to a line but the sandbox's own calls.
        quint64 sum = 0;
        for (const auto &figures : profile)
            sum += figures.second;
        QCOMPARE(sum, tstatesSaid(ran.out));
    }

    void profileWithoutAListing()
    {
        QVERIFY(build("loop"));
        QFile::remove(m_dir.filePath("loop.lst"));
        const Run ran = run("ti82run", {"--profile", "loop.csv", "loop.82p"});
        QCOMPARE(ran.exitCode, 3);
        QVERIFY2(ran.err.contains("--profile needs the program's listing: cannot read loop.lst"), qPrintable(ran.err));
    }
};

QTEST_APPLESS_MAIN(tst_Ti82RunFiles)
#include "tst_ti82runfiles.moc"
