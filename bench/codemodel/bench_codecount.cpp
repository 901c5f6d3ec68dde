// What the editor's knowledge of the program costs on a 5000-line source
// opened in a real document window: a caret move with the status bar
// following it, a selection of 200 lines (the code counter), and opening
// the Labels list, each beside the same caret move with no status bar
// following; and assembling the document again (off the GUI thread), which
// runs once typing pauses, never per key. Goal: under 5 ms for the status bar and Labels.
//
// Run: build/bench/codemodel/bench_codecount

#include "testeditor.h"

#include "app/documentstatusbar.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "edit/frmlabels.h"
#include "files/documentfiles.h"

#include "benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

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

// The code model of the window's text as it is, once its assembly arrives.
std::shared_ptr<const CodeModel> assembled(frmNotePad *window)
{
    bool arrived = false;
    window->whenAssembled([&arrived](const CodeModel &) { arrived = true; });
    while (!arrived)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return window->codeModel()->latest();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TestEditor t;
    const QByteArray source = QByteArray::fromStdString(bench::z80ProgramSource(5000, "\r\n"));
    writeFile(t.path("game.asm"), source);
    frmNotePad *window = loadDocument(t.mdi(), t.path("game.asm"));
    if (!window) {
        std::fprintf(stderr, "the source did not open\n");
        return 1;
    }
    TextBox *box = window->Text1;
    DocumentStatusBar &bar = t.mdi().statusLine();
    const std::shared_ptr<const CodeModel> assembly = assembled(window);
    const qint64 lines = box->lineCount();

    // Caret places spread over the whole text; each step moves, never stays.
    std::vector<qint64> places;
    for (int run = 0; run < Runs; ++run)
        places.push_back(qint64(run) * (source.size() - 1) / Runs + (run % 2));
    const auto selection = [&](int run) {
        const qint64 from = box->lineStartOf(places[size_t(run)]);
        qint64 to = from;
        for (int i = 0; i < 200; ++i)
            to = box->nextLineStartOf(to);
        box->select(from, to - from);
    };

    bar.follow(nullptr);
    const double plainMove = medianMs([&](int run) { box->select(places[size_t(run)], 0); });
    const double plainSelection = medianMs(selection);
    bar.follow(window);
    const double statusMove = medianMs([&](int run) { box->select(places[size_t(run)], 0); });
    const double statusSelection = medianMs(selection);
    const QString counted = bar.code()->text();
    const double labels = medianMs([&](int) { frmLabels dialog(assembled(window)->symbols()); });
    const double reassemble = medianMs([&](int) {
        box->select(0, 0);
        box->replaceSelection(" ");
        assembled(window);
    });

    std::printf("5000-line source: %lld bytes, %lld lines, %lld symbols; medians of %d\n", qint64(source.size()), lines,
                qint64(assembly->symbols().size()), Runs);
    std::printf("  caret move:             %7.3f ms plain, %7.3f ms with the status bar\n", plainMove, statusMove);
    std::printf("  200-line selection:     %7.3f ms plain, %7.3f ms with the code count (\"%s\")\n", plainSelection,
                statusSelection, qPrintable(counted));
    std::printf("  Labels list built:      %7.3f ms\n", labels);
    std::printf("  assembled again:        %7.3f ms (once typing pauses, not per key)\n", reassemble);
    std::fflush(stdout);
    return 0;
}
