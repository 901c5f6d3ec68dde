// Typing into a 5 MB document, in process on the offscreen platform: each
// key is a real key event into the text box, one every 25 ms. With recovery
// on, the pause before a write is cut to 10 ms, so that a write of the whole
// 5 MB (copy, checksum, atomic write) starts after nearly every key and runs
// while the next keys come; with recovery off, no write ever starts. Printed:
// the median and 95th percentile of the time a key takes in the text box,
// the stalls of the event loop (the gaps between a 1 ms timer's ticks: 99th
// percentile and worst; on a busy machine the worst is mostly others'), the
// cost of the copy taken on the GUI thread, and how many writes ran.
//
// Run: build/bench/recovery/bench_recovery [keys]

#include "benchsupport.h"

#include "app/frmmdi.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"
#include "recovery/recoverykeeper.h"
#include "testeditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

struct Figures {
    double keyMedianMs = 0;
    double keyP95Ms = 0;
    double stallP99Ms = 0;
    double worstStallMs = 0;
    int writes = 0;
};

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[size_t(double(values.size() - 1) * fraction)];
}

Figures typeKeys(bool recovery, int keys, const QString &source)
{
    TestEditor editor;
    RecoveryKeeper &keeper = editor.mdi().recovery();
    keeper.setDelay(recovery ? 10 : 24 * 3600 * 1000);
    frmNotePad *document = loadDocument(editor.mdi(), source);
    if (!document)
        qFatal("cannot open %s", qPrintable(source));
    Figures figures;
    QObject::connect(&keeper, &RecoveryKeeper::written, [&figures](bool) { ++figures.writes; });

    // The event loop's stalls: a 1 ms timer that notes how late it comes.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.nsecsElapsed();
    std::vector<double> gapsMs;
    QTimer ticker;
    ticker.setInterval(1);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gapsMs.push_back(double(now - lastTick) / 1e6);
        lastTick = now;
    });

    std::vector<double> keyMs;
    const char typed[] = "ld a,b ";
    for (int key = 0; key < keys; ++key) {
        QElapsedTimer one;
        one.start();
        QTest::keyClick(document->Text1, typed[key % (sizeof typed - 1)]);
        keyMs.push_back(double(one.nsecsElapsed()) / 1e6);
        if (key == 0) {
            ticker.start();
            lastTick = clock.nsecsElapsed();
        }
        QTest::qWait(25);
    }
    ticker.stop();
    keeper.waitForWrites();
    QCoreApplication::processEvents();
    figures.keyMedianMs = bench::median(keyMs);
    figures.keyP95Ms = percentile(keyMs, 0.95);
    figures.stallP99Ms = percentile(gapsMs, 0.99);
    figures.worstStallMs = percentile(gapsMs, 1.0);
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    QApplication application(argc, argv);
    const int keys = argc > 1 ? std::max(10, atoi(argv[1])) : 200;

    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("big.asm"));
    {
        const std::string text = bench::loopSourceOfSize(5 * 1024 * 1024);
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            qFatal("cannot write %s", qPrintable(source));
    }

    // What the GUI thread pays per write: the copy of the text.
    {
        TestEditor editor;
        frmNotePad *document = loadDocument(editor.mdi(), source);
        std::vector<double> copyMs;
        for (int i = 0; i < 20; ++i) {
            // A key at the start first, as typing leaves the text.
            QTest::keyClick(document->Text1, 'a');
            QElapsedTimer timer;
            timer.start();
            const QByteArray copy = document->Text1->bytes();
            copyMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (copy.size() != 5 * 1024 * 1024 + i + 1)
                qFatal("the copy has %lld bytes", qlonglong(copy.size()));
        }
        std::printf("copy of the 5 MB text on the GUI thread: median %.2f ms\n", bench::median(copyMs));
    }

    std::printf("%d keys into a 5 MB document, one every 25 ms\n", keys);
    std::printf("%-22s %12s %12s %12s %13s %8s\n", "", "key median", "key p95", "stall p99", "worst stall", "writes");
    for (const bool recovery : {false, true, false, true}) {
        const Figures figures = typeKeys(recovery, keys, source);
        std::printf("%-22s %9.2f ms %9.2f ms %9.2f ms %10.2f ms %8d\n",
                    recovery ? "recovery writes on" : "recovery writes off", figures.keyMedianMs, figures.keyP95Ms,
                    figures.stallP99Ms, figures.worstStallMs, figures.writes);
    }
    return 0;
}
