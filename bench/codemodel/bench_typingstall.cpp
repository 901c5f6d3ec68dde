// Whether typing ever waits for the assembler: a document window is typed
// into steadily (a key every 25 ms, a pause of 400 ms after every ten keys,
// so the code model is asked for again and again, and Go to Definition at
// every pause), while a 1 ms timer records the longest gap between two of
// its ticks: the longest the event loop stood still. Three sources: 5000
// lines, 5 MB (assembled only when a command needs it), and a source whose
// every line expands a long macro, which takes the assembler seconds.
// Beside each, how long one assembly of the source takes: what a pause in
// typing would freeze the window for if it were assembled on the GUI thread.
// Goal: no gap over 20 ms.
//
// Run: build/bench/codemodel/bench_typingstall

#include "testeditor.h"

#include "codemodel/codemodel.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"

#include "benchsupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

QAction *menuItem(frmNotePad *window, const QString &text)
{
    for (QMenu *menu : window->menus()) {
        for (QAction *item : menu->actions()) {
            if (item->text() == text)
                return item;
        }
    }
    return nullptr;
}

// Every line expands a macro of a few thousand characters, twice per pass.
QByteArray macroHeavySource(int lines, int terms)
{
    QByteArray macro = "#define LONG(x) x";
    for (int i = 0; i < terms; ++i)
        macro += "+x-x";
    QByteArray text = macro + "\r\n .org 9104h\r\nZenith: nop\r\n";
    for (int i = 0; i < lines; ++i)
        text += " .dw LONG(" + QByteArray::number(i) + ")\r\n";
    return text + " jp Zenith\r\n";
}

double assembleMs(const QByteArray &source)
{
    QElapsedTimer timer;
    timer.start();
    CodeModel model;
    model.assemble(source, QString(), {});
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Figures {
    qint64 longestGapUs = 0;
    qint64 longestStepUs = 0; // of the typing itself: a key, or asking for a definition
    int keys = 0;
    int assemblies = 0;
    int found = 0; // Go to Definition carried out
};

Figures typeInto(TestEditor &t, const QString &name, const QByteArray &source, int seconds)
{
    writeFile(t.path(name), source);
    frmNotePad *window = loadDocument(t.mdi(), t.path(name));
    Figures figures;
    if (!window)
        return figures;
    window->resize(800, 600);
    window->show();
    TextBox *box = window->Text1;
    QObject::connect(window, &frmNotePad::assemblyChanged, [&figures] { ++figures.assemblies; });
    QObject::connect(box, &TextBox::selectionChanged, [&figures, box] {
        if (box->selectionLength() == 11 && box->selectedBytes() == "Zenith: nop")
            ++figures.found;
    });

    // The window's first showing (laying out, colouring what shows) is no part of typing.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        figures.longestGapUs = qMax(figures.longestGapUs, sinceTick.nsecsElapsed() / 1000);
        sinceTick.restart();
    });

    // Type on the last line, then look up Zenith from the "jp Zenith" line at each pause.
    const qint64 jump = source.lastIndexOf("jp Zenith") + 4;
    int step = 0;
    QTimer keys;
    keys.setTimerType(Qt::PreciseTimer);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        QElapsedTimer stepTime;
        stepTime.start();
        const auto timed = qScopeGuard(
            [&] { figures.longestStepUs = qMax(figures.longestStepUs, stepTime.nsecsElapsed() / 1000); });
        ++step;
        if (step % 11 == 0) {
            box->select(jump, 0);
            menuItem(window, QStringLiteral("Go to &Definition"))->trigger();
            keys.setInterval(400);
            return;
        }
        keys.setInterval(25);
        box->select(box->textLength(), 0);
        QTest::keyClick(box, Qt::Key_Semicolon);
        ++figures.keys;
    });

    clock.start();
    sinceTick.start();
    ticks.start();
    keys.start(25);
    while (clock.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    keys.stop();
    ticks.stop();
    window->closeAnswered();
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestEditor t;

    struct Case {
        const char *what;
        QString name;
        QByteArray source;
    };
    QByteArray lines5000 = QByteArray::fromStdString(bench::z80ProgramSource(5000, "\r\n"));
    lines5000 += "Zenith: nop\r\n jp Zenith\r\n";
    QByteArray big = QByteArray::fromStdString(bench::loopSourceOfSize(5 * 1024 * 1024));
    big = big.left(big.lastIndexOf('\n') + 1) + "Zenith: nop\r\n jp Zenith\r\n";
    const Case cases[] = {
        {"5000 lines", QStringLiteral("lines.asm"), lines5000},
        {"5 MB", QStringLiteral("big.asm"), big},
        {"long macros", QStringLiteral("macros.asm"), macroHeavySource(3000, 400)},
    };
    std::printf("Typing a key every 25 ms, a pause and Go to Definition after every ten; goal: no gap over 20 ms\n");
    for (const Case &c : cases) {
        const double once = assembleMs(c.source);
        const Figures f = typeInto(t, c.name, c.source, 6);
        std::printf("  %-12s %8lld bytes: one assembly %8.1f ms; longest event-loop gap %6.1f ms, of which the "
                    "longest key or command itself %6.1f ms (%d keys, %d assemblies arrived, %d definitions found)\n",
                    c.what, qint64(c.source.size()), once, double(f.longestGapUs) / 1000.0,
                    double(f.longestStepUs) / 1000.0, f.keys, f.assemblies, f.found);
        std::fflush(stdout);
    }
    return 0;
}
