// Prints the median time from F2 (Save + Compile on an open document) to the
// program file beside the source, for a 100-line and a 5000-line source (the
// goal is under 150 ms for 5000 lines), and beside it the median time of the
// batch alone started the same way, so the editor's own share shows.
//
// usage: bench_build [RUNS]
//
// It runs offscreen in a temporary program folder with copies of the built
// crasm.bat and z80tasm, so the build tree's exec/ is left alone.

#include "benchsupport.h"

#include "testeditor.h"

#include "build/buildcommands.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 21;

    TestEditor t;
    const QString exec = t.path("exec");
    const QString work = t.path("work");
    QDir().mkpath(exec);
    QDir().mkpath(work);
    for (const char *name : {"crasm.bat", "z80tasm"}) {
        const QString from = QStringLiteral(QUILLON_EXEC_DIR "/") + name;
        if (!QFile::copy(from, exec + "/" + name)
            || !QFile::setPermissions(exec + "/" + name, QFile::permissions(from))) {
            std::fprintf(stderr, "cannot copy %s (build z80tasm first)\n", qPrintable(from));
            return 1;
        }
    }

    std::printf("F2 to the .82p beside the source, median of %d runs (batch alone in brackets)\n", runs);
    for (const int lines : {100, 5000}) {
        const QString name = QStringLiteral("bench%1.asm").arg(lines);
        const QString target = work + QStringLiteral("/bench%1.82p").arg(lines);
        {
            QFile file(work + "/" + name);
            if (!file.open(QIODevice::WriteOnly)
                || file.write(QByteArray::fromStdString(bench::z80ProgramSource(lines, "\r\n"))) < 0)
                return 1;
        }
        frmNotePad *document = loadDocument(t.mdi(), work + "/" + name);
        if (!document)
            return 1;

        std::vector<double> f2, batch;
        for (int run = -1; run < runs; ++run) { // run -1 warms the caches
            QFile::remove(target);
            QElapsedTimer clock;
            clock.start();
            compileSave(*document);
            const double elapsed = msSince(clock);
            if (!t.dialogs().messages().isEmpty() || !QFile::exists(target)) {
                std::fprintf(stderr, "the build failed: %s\n", qPrintable(t.dialogs().messages().value(0).text));
                return 1;
            }
            if (run >= 0)
                f2.push_back(elapsed);
        }
        for (int run = 0; run < runs; ++run) {
            QProcess process;
            process.setWorkingDirectory(exec);
            process.setProcessChannelMode(QProcess::MergedChannels);
            QElapsedTimer clock;
            clock.start();
            process.start(exec + "/crasm.bat", {QStringLiteral("bench%1").arg(lines)});
            process.waitForFinished(60000);
            batch.push_back(msSince(clock));
        }
        std::printf("  %5d lines (%6lld bytes): %7.1f ms  (%6.1f ms)\n", lines,
                    static_cast<long long>(document->Text1->textLength()), bench::median(f2), bench::median(batch));
    }
    return 0;
}
