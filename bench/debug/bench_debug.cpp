// Prints the editor's CPU use (user + system time of the whole process, all
// threads, over wall time) while a game-like CrASH program runs in the TI-82
// window at the calculator's speed (goal: under 15% of one core), the same
// as fast as possible for comparison, and the time from F5 to the first
// frame on the window's screen, with the build and without it (F5 again on
// an unchanged source), and the CPU use at calculator speed while a program
// plays a tune on the link port, sound on (goal: under 15% as well).
//
// usage: bench_debug [SECONDS]

#include "benchsupport.h"

#include "testeditor.h"

#include "debug/debugsession.h"
#include "debug/lcdview.h"
#include "debug/ti82window.h"
#include "documents/frmnotepad.h"
#include "files/documentfiles.h"

#include "benchgame.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <sys/resource.h>

#include <cstdio>
#include <utility>

namespace {

const char *const Game = BenchGame;

// A tune on the red link line: 200 half periods a note, the pitch rising
// and wrapping, the keys read between notes.
const char *const Tune = "#include \"crash82.inc\"\n"
                         "\t.db \"tune\",0\n"
                         "\tld a,0C0h\n"
                         "\tld d,64\n"
                         "note:\tld e,200\n"
                         "half:\txor 14h\n"
                         "\tout (0),a\n"
                         "\tld b,d\n"
                         "wait:\tdjnz wait\n"
                         "\tdec e\n"
                         "\tjr nz,half\n"
                         "\tld c,a\n"
                         "\tpush bc\n"
                         "\tpush de\n"
                         "\tcall GET_KEY\n"
                         "\tpop de\n"
                         "\tpop bc\n"
                         "\tcp G_CLEAR\n"
                         "\tret z\n"
                         "\tld a,d\n"
                         "\tadd a,7\n"
                         "\tor 40h\n"
                         "\tld d,a\n"
                         "\tld a,c\n"
                         "\tjr note\n";

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU use of the process over seconds of wall time while the program runs.
double cpuShare(double seconds)
{
    QElapsedTimer wall;
    wall.start();
    const double before = cpuSeconds();
    QTest::qWait(int(seconds * 1000));
    return (cpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, atof(argv[1])) : 5.0;

    TestEditor t;
    const QString exec = t.path("exec");
    const QString work = t.path("work");
    QDir().mkpath(exec);
    QDir().mkpath(work);
    for (const char *name : {"crasm.bat", "z80tasm", "crash82.inc"}) {
        const QString from = QStringLiteral(QUILLON_EXEC_DIR "/") + name;
        if (!QFile::copy(from, exec + "/" + name)
            || !QFile::setPermissions(exec + "/" + name, QFile::permissions(from))) {
            std::fprintf(stderr, "cannot copy %s (build z80tasm first)\n", qPrintable(from));
            return 1;
        }
    }
    for (const auto &[name, text] : {std::pair{"/bench.asm", Game}, std::pair{"/tune.asm", Tune}}) {
        QFile file(work + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
            return 1;
    }
    frmNotePad *document = loadDocument(t.mdi(), work + "/bench.asm");
    if (!document)
        return 1;
    DebugSession &session = t.mdi().debugger();

    int frames = 0;
    QElapsedTimer clock;
    QObject::connect(&session, &DebugSession::firstFrame, [&] { ++frames; });
    const auto untilFirstFrame = [&](int count) {
        clock.start();
        session.run(*document);
        while (frames < count && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return double(clock.nsecsElapsed()) / 1e6;
    };

    const double withBuild = untilFirstFrame(1);
    if (frames < 1 || !t.dialogs().messages().isEmpty()) {
        std::fprintf(stderr, "the program did not start: %s\n", qPrintable(t.dialogs().messages().value(0).text));
        return 1;
    }
    std::printf("F5 to the first frame, building: %.1f ms\n", withBuild);
    QTest::qWait(500);
    const int before = session.window()->screen()->frameCount();
    const double calculator = cpuShare(seconds);
    const int shown = session.window()->screen()->frameCount() - before;
    std::printf("CPU use of the editor at calculator speed: %.1f%% of one core (%.0f frames a second shown)\n",
                calculator * 100, shown / seconds);

    session.window()->speed()->setCurrentIndex(1);
    QTest::qWait(200);
    const quint64 cyclesBefore = [&] {
        session.pause();
        if (!QTest::qWaitFor([&] { return session.state() == DebugSession::State::Paused; }, 2000))
            std::fprintf(stderr, "the run did not pause\n");
        const quint64 c = session.lastStop().cycles;
        session.run(*document);
        return c;
    }();
    QElapsedTimer fast;
    fast.start();
    const double full = cpuShare(seconds);
    session.pause();
    if (!QTest::qWaitFor([&] { return session.state() == DebugSession::State::Paused; }, 2000))
        std::fprintf(stderr, "the run did not pause\n");
    const double speed = double(session.lastStop().cycles - cyclesBefore) / 6e6 / (double(fast.nsecsElapsed()) / 1e9);
    std::printf("CPU use as fast as possible: %.1f%% of one core, %.1fx the calculator's speed\n", full * 100, speed);

    session.stop();
    if (!QTest::qWaitFor([&] { return session.state() == DebugSession::State::Stopped; }, 2000))
        std::fprintf(stderr, "the run did not stop\n");
    session.window()->speed()->setCurrentIndex(0);
    const double again = untilFirstFrame(2);
    std::printf("F5 to the first frame again, source unchanged (no build): %.1f ms\n", again);
    session.stop();
    if (!QTest::qWaitFor([&] { return session.state() == DebugSession::State::Stopped; }, 2000))
        std::fprintf(stderr, "the run did not stop\n");

    frmNotePad *tune = loadDocument(t.mdi(), work + "/tune.asm");
    if (!tune)
        return 1;
    document = tune;
    untilFirstFrame(3);
    if (frames < 3) {
        std::fprintf(stderr, "the tune did not start\n");
        return 1;
    }
    QTest::qWait(500);
    const double sound = cpuShare(seconds);
    std::printf("CPU use of the editor at calculator speed playing a tune, sound on: %.1f%% of one core\n",
                sound * 100);
    session.stop();
    return 0;
}
