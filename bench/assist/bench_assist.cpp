// What the language engine's help costs in a document window holding a
// 5000-line source: the time from the last key to the squiggle under the
// undefined name it typed (the pause before assembling, the assembly off the
// GUI thread and the marks), the note for a hover, and the list of
// completions for a word. Goals: the squiggle within 300 ms of the last key,
// hover and completion under 20 ms.
//
// Run: build/bench/assist/bench_assist

#include "testeditor.h"

#include "codemodel/documentcodemodel.h"
#include "documents/frmnotepad.h"
#include "documents/languageassist.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"

#include "benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Runs = 21;

double medianMs(int runs, const std::function<void(int)> &step)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        step(run);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return bench::median(times);
}

void waitFor(const std::function<bool()> &condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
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
    // The list of completions shows only in a box on screen.
    box->resize(600, 400);
    window->show();
    waitFor([&] { return window->codeModel()->isCurrent(); });

    // Each run types an undefined name on a line of its own, spread over the text.
    std::vector<double> latencies;
    for (int run = 0; run < Runs; ++run) {
        const qint64 line = box->lineCount() * (run + 1) / (Runs + 2);
        const qint64 at = box->positionAt(line, 0);
        const QByteArray statement = " call Nowhere" + QByteArray::number(run) + "\r\n";
        box->select(at, 0);
        QElapsedTimer timer;
        timer.start();
        box->replaceSelection(statement);
        waitFor([&] { return box->hasMark(at + 7, TextBox::Mark::Kind::Error); });
        latencies.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());

    const std::shared_ptr<const CodeModel> model = window->codeModel()->latest();
    std::vector<qint64> names;
    const QByteArray text = box->bytes(); // with the lines typed above
    for (qint64 at = text.indexOf("\tcall "); at >= 0 && names.size() < 101; at = text.indexOf("\tcall ", at + 1))
        names.push_back(box->positionAt(box->lineOf(at + 1), 7));
    QString note;
    const double hover = medianMs(int(names.size()),
                                  [&](int run) { note = window->assist().noteAt(*model, names[size_t(run)]); });
    QStringList entries;
    const double completion = medianMs(int(names.size()), [&](int run) {
        // At the second letter of the name, as if just typed.
        const qint64 at = names[size_t(run)] + 1;
        box->select(at, 0);
        window->assist().characterTyped(box->rangeView(at - 1, at).at(0));
        entries = box->completionEntries();
        box->SendScintilla(QsciScintilla::SCI_AUTOCCANCEL);
    });

    std::printf("5000-line source: %lld bytes, %lld lines\n", qint64(source.size()), box->lineCount());
    std::printf("  last key to squiggle:  median %7.1f ms, worst %7.1f ms of %d (pause before assembling: 150 ms)\n",
                bench::median(latencies), sorted.back(), Runs);
    std::printf("  hover note:            median %7.3f ms (%lld lines of note)\n", hover,
                qint64(note.count(QLatin1Char('\n')) + 1));
    std::printf("  completion list:       median %7.3f ms (%lld entries)\n", completion, qint64(entries.size()));
    std::fflush(stdout);
    return 0;
}
