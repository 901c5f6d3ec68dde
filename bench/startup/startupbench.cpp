// Start-up figures of the real program on a private Xvfb display:
// start to splash shown, "Continue..." to main window shown with its
// document, and peak memory. Prints medians over several runs.
//
// Run: build/bench/startup/startupbench [runs]   (QUILLON_BINARY may name another program)

#include "benchsupport.h"

#include "xsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Returns an empty string when the window has no name; the name XFetchName hands back is freed
// with XFree once copied.
QString windowName(Display *display, Window window)
{
    char *name = nullptr;
    QString result;
    if (XFetchName(display, window, &name) && name) {
        result = QString::fromLocal8Bit(name);
        XFree(name);
    }
    return result;
}

// Waits for the first Expose of a top-level window called name; returns its id.
Window waitForExposed(Display *display, const QString &name, const QElapsedTimer &timer, qint64 *at, int timeoutMs)
{
    // The deadline and the time stored in `at` both come from the caller's timer, which starts
    // just before the program does, so a result counts from the start of the run.
    const qint64 deadline = timer.elapsed() + timeoutMs;
    while (timer.elapsed() < deadline) {
        // Drains every queued event before sleeping, so an Expose never waits behind a pause.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // CreateNotify only arrives because main selected SubstructureNotifyMask on the root.
            // Selecting ExposureMask on each new window here is what makes its Expose events reach
            // this loop at all.
            if (event.type == CreateNotify) {
                XSelectInput(display, event.xcreatewindow.window, StructureNotifyMask | ExposureMask);
            } else if (event.type == Expose && event.xexpose.count == 0) {
                // The name must match exactly, so "Quillon" finds the splash and never the window
                // called "Quillon 82".
                if (windowName(display, event.xexpose.window) == name) {
                    *at = timer.elapsed();
                    return event.xexpose.window;
                }
            }
        }
        // A pause of 200000 ns, that is 0.2 ms, between polls of the queue.
        struct timespec pause {
            0, 200000
        };
        nanosleep(&pause, nullptr);
    }
    // 0 (no window) tells the caller the deadline passed first.
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("QUILLON_BINARY")) // the program beside this build's bench/
        qputenv("QUILLON_BINARY", QFile::encodeName(QCoreApplication::applicationDirPath() + "/../../quillon82"));
    // At least one run; 11 unless told.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 11;
    XSession x;
    if (!x.isReady()) {
        fprintf(stderr, "no display: %s\n", qPrintable(x.reason()));
        return 1;
    }
    Display *display = XOpenDisplay(x.display().toLocal8Bit().constData());
    if (!display) {
        fprintf(stderr, "cannot open %s\n", qPrintable(x.display()));
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    // Without this selection, waitForExposed would never see a window created.
    XSelectInput(display, root, SubstructureNotifyMask);

    std::vector<double> toSplash, toMain, peak;
    for (int run = 0; run < runs; ++run) {
        // Passing True discards events still queued from the previous run, so its windows cannot
        // satisfy this run's wait.
        XSync(display, True);
        QElapsedTimer timer;
        timer.start();
        if (!x.startProgram()) {
            fprintf(stderr, "the program (QUILLON_BINARY) did not start\n");
            return 1;
        }
        qint64 splashAt = 0, mainAt = 0;
        const Window splash = waitForExposed(display, QStringLiteral("Quillon"), timer, &splashAt, 10000);
        if (!splash) {
            fprintf(stderr, "run %d: no splash\n", run);
            return 1;
        }
        // Let the splash settle, then press "Continue..." (160,280, 81 x 17).
        QThread::msleep(300);
        int rootX = 0, rootY = 0;
        Window child;
        // 200,288 lies inside the button's rectangle, which spans 160 to 241 across and 280 to 297
        // down. It is turned into root coordinates for the XTest motion.
        XTranslateCoordinates(display, splash, root, 200, 288, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
        XFlush(display);
        // Taken after the flush, so the second figure counts from the click sent.
        const qint64 clickedAt = timer.elapsed();
        if (!waitForExposed(display, QStringLiteral("Quillon 82"), timer, &mainAt, 10000)) {
            fprintf(stderr, "run %d: no main window\n", run);
            return 1;
        }
        QThread::msleep(300);
        toSplash.push_back(double(splashAt));
        toMain.push_back(double(mainAt - clickedAt));
        peak.push_back(double(bench::peakMemoryKib(x.program().processId())) / 1024.0);
        // Each run ends with the program killed and waited for, so the next run starts a fresh
        // process.
        x.program().kill();
        x.program().waitForFinished(3000);
    }
    XCloseDisplay(display);
    printf("runs: %d\n", runs);
    printf("start to splash shown:              median %.1f ms (goal < 75 ms)\n", bench::median(toSplash));
    printf("Continue... to main window shown:   median %.1f ms (goal < 75 ms)\n", bench::median(toMain));
    printf("peak memory (VmHWM):                median %.1f MB (goal < 45 MB)\n", bench::median(peak));
    return 0;
}
