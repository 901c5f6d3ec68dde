// Opening a 5 MB Z80 source with and without its highlighting: the time from
// the open to the first paint, and with highlighting also to the last byte
// coloured (not only the lines in view). Goal: under 1.5 times the plain open.
//
// Run: build/bench/highlight/bench_highlight

#include "testeditor.h"

#include "documents/frmnotepad.h"
#include "documents/sourcecolouring.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"

#include "benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <vector>

namespace {

constexpr int Runs = 11;
constexpr qint64 Size = 5 * 1024 * 1024;

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Milliseconds to open path and have it painted (and, when asked, coloured to its end).
double openOnce(TestEditor &t, const QString &path, bool colourAll)
{
    QElapsedTimer timer;
    timer.start();
    frmNotePad *window = loadDocument(t.mdi(), path);
    if (!window || window->Text1->textLength() != Size)
        qFatal("cannot open %s", qPrintable(path));
    if (colourAll)
        window->Text1->SendScintilla(QsciScintilla::SCI_COLOURISE, 0UL, -1L); // the whole text, not only what shows
    window->Text1->viewport()->repaint();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (colourAll && window->Text1->SendScintilla(QsciScintilla::SCI_GETENDSTYLED) != Size)
        qFatal("the text was not coloured to its end");
    window->closeAnswered();
    settle();
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TestEditor t;
    std::string source = bench::z80ProgramSource(1000, "\r\n");
    QByteArray text;
    while (text.size() < Size)
        text += QByteArray::fromStdString(source);
    text.truncate(Size);
    const QString plain = t.path("source.txt");
    const QString z80 = t.path("source.asm");
    writeFile(plain, text);
    writeFile(z80, text);

    openOnce(t, plain, false); // fonts and caches warm up once
    std::vector<double> plainMs, shownMs, colouredMs;
    for (int run = 0; run < Runs; ++run) {
        plainMs.push_back(openOnce(t, plain, false));
        shownMs.push_back(openOnce(t, z80, false));
        colouredMs.push_back(openOnce(t, z80, true));
    }
    QElapsedTimer lexing;
    lexing.start();
    const QByteArray styles = SourceColouring::styles(text.constData(), text.size());
    const double lexMs = lexing.nsecsElapsed() / 1e6;

    const double base = bench::median(plainMs);
    std::printf("Opening a %.1f MB Z80 source, median of %d runs:\n", Size / 1048576.0, Runs);
    std::printf("  without highlighting (.txt)              %8.1f ms\n", base);
    std::printf("  highlighted, lines in view coloured      %8.1f ms  (%.2f x)\n", bench::median(shownMs),
                bench::median(shownMs) / base);
    std::printf("  highlighted, every byte coloured         %8.1f ms  (%.2f x; goal under 1.5 x)\n",
                bench::median(colouredMs), bench::median(colouredMs) / base);
    std::printf("  the lexer alone over the whole text      %8.1f ms (%lld styles)\n", lexMs,
                static_cast<long long>(styles.size()));
    return 0;
}
