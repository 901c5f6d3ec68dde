// What the editor's knowledge of the program costs on a 5000-line source:
// the status bar's account after a caret move and after a selection of 200
// lines (the code counter), opening the Labels list, and assembling the
// document again after an edit, each printed beside a plain caret move.
// Goal: under 5 ms for the status bar and the Labels list.
//
// Run: build/bench/assembly/bench_codecount

#include "assembly/documentassembly.h"
#include "documents/caretstatus.h"
#include "documents/textbox.h"
#include "edit/frmlabels.h"

#include "benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Runs = 101;

double medianMs(const std::function<void(int)> &step)
{
    std::vector<double> times;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        step(run);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return bench::median(times);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QByteArray source = QByteArray::fromStdString(bench::z80ProgramSource(5000, "\r\n"));
    TextBox box;
    box.resize(800, 600);
    box.show();
    box.loadBytes(source);
    DocumentAssembly assembly;
    assembly.assemble(source, QString(), {});
    const qint64 lines = box.lineCount();

    // Caret positions spread over the whole text, the same for every figure.
    std::vector<qint64> places;
    for (int run = 0; run < Runs; ++run)
        places.push_back(qint64(run) * (source.size() - 1) / Runs);

    const double caretMove = medianMs([&](int run) { box.select(places[size_t(run)], 0); });
    const double caretStatus = medianMs([&](int run) {
        box.select(places[size_t(run)], 0);
        CaretStatus::of(box, &assembly);
    });
    const double selectionStatus = medianMs([&](int run) {
        const qint64 from = box.lineStartOf(places[size_t(run)]);
        qint64 to = from;
        for (int i = 0; i < 200; ++i)
            to = box.nextLineStartOf(to);
        box.select(from, to - from);
        CaretStatus::of(box, &assembly);
    });
    const double labels = medianMs([&](int) { frmLabels dialog(assembly.symbols()); });
    const double reassemble = medianMs([&](int) { assembly.assemble(box.bytes(), QString(), {}); });

    std::printf("5000-line source, %lld bytes, %lld lines, %zu symbols; medians of %d\n", qint64(source.size()), lines,
                size_t(assembly.symbols().size()), Runs);
    std::printf("  plain caret move:                 %7.3f ms\n", caretMove);
    std::printf("  caret move + status bar:          %7.3f ms\n", caretStatus);
    std::printf("  200-line selection + code count:  %7.3f ms\n", selectionStatus);
    std::printf("  Labels list built:                %7.3f ms\n", labels);
    std::printf("  assembling again after an edit:   %7.3f ms (runs while the user pauses, not per key)\n", reassemble);
    return 0;
}
