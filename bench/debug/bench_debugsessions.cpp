// Drives the debugger (offscreen) with the seeded model of a user for long
// random sessions and prints, for each seed, the commands run, the time they
// took, and the first check that failed with the commands before it (a seed
// that fails belongs in tst_debugrandom's table).
//
// usage: bench_debugsessions [SEEDS [STEPS]]   (default 5 seeds of 300 commands)

#include "sessionmodel.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QUILLON_EXEC_DIR"))
        qputenv("QUILLON_EXEC_DIR", QUILLON_EXEC_DIR);
    QApplication app(argc, argv);
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int steps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
    int failed = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
        DebugFixture f;
        f.installBatch();
        SessionModel model(f, quint32(seed));
        QElapsedTimer clock;
        clock.start();
        bool ok = model.setUp();
        int done = 0;
        while (ok && done < steps) {
            ok = model.step();
            ++done;
        }
        std::printf("seed %d: %d commands in %.1f s (%.0f ms a command)%s\n", seed, done, clock.elapsed() / 1000.0,
                    double(clock.elapsed()) / std::max(1, done), ok ? "" : ", FAILED");
        if (!ok) {
            ++failed;
            std::printf("  %s\n", qPrintable(model.failure()));
        }
        std::fflush(stdout);
    }
    std::printf("%d of %d sessions failed\n", failed, seeds);
    return failed ? 1 : 0;
}
