/*
 * Measures opening and saving a 65000-byte and a 5 MB assembly source through the editor, 15 runs
 * each, and prints the median, minimum and maximum time with the peak resident memory. It uses the
 * offscreen platform unless QT_QPA_PLATFORM is already set. measure writes the source, opens it
 * once to warm up, then times each open until FirstPaint sees the text box's first paint end. The
 * last window opened stays open and is saved 15 times. The peak is reset before each phase so each
 * printed peak covers only that phase, and settle runs between steps so closed windows are
 * actually destroyed.
 */
#include "app/frmmdi.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"
#include "scripteddialogs.h"

#include "benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

// Opening is timed from the call until the text box has first been painted
// (Scintilla wraps the lines out of view later, while the program is idle);
// saving is writeDocument to a new name each time, through the atomic writer.

namespace {

constexpr int Runs = 15;

// On Linux, writing "5" to clear_refs resets the process's peak resident size, so
// bench::peakMemoryKib later reports only the peak since this call. Where the file cannot be
// opened, nothing is reset.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Notes when the first paint of a widget has ended.
class FirstPaint : public QObject {
public:
    // Only a reference to the timer is kept, so the timer must outlive this object.
    FirstPaint(QWidget *widget, const QElapsedTimer &timer)
        : m_timer(timer)
    {
        widget->installEventFilter(this);
    }
    // Stays -1 until the first paint has ended, then holds the timer's nanoseconds at that moment.
    qint64 nsecs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the first paint is intercepted; every later event goes through untouched.
        if (event->type() != QEvent::Paint || nsecs >= 0)
            return false;
        // Paint now, inside the paint the widget was given, to see it end.
        watched->removeEventFilter(this);
        // The filter is removed first, or this sendEvent would come back into eventFilter.
        // Returning true then stops the original delivery, so the widget paints once.
        QCoreApplication::sendEvent(watched, event);
        nsecs = m_timer.nsecsElapsed();
        return true;
    }

private:
    const QElapsedTimer &m_timer;
};

// Objects queued with deleteLater are destroyed explicitly, because processEvents called outside a
// running event loop does not deliver DeferredDelete.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Memory figures arrive in KiB and are printed in MiB: the peak, its rise over before, and before
// itself.
void report(const char *what, const std::vector<double> &ms, qint64 before, qint64 peak)
{
    std::printf("%-18s median %8.2f ms  (min %8.2f, max %8.2f)  peak RSS %7.1f MiB (%+.1f MiB over %.1f)\n", what,
                bench::median(ms), *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
                peak / 1024.0, (peak - before) / 1024.0, before / 1024.0);
}

void measure(frmMDI &mdi, const QTemporaryDir &folder, const char *label, qint64 size)
{
    // The size is in the name, so the two sizes' files do not collide.
    const QString path = folder.filePath(QStringLiteral("source-%1.asm").arg(size));
    {
        QFile file(path);
        // A short write counts as a failure, because every later size check compares against size.
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QByteArray::fromStdString(bench::loopSourceOfSize(size))) != size)
            qFatal("cannot write %s", qPrintable(path));
    }

    // A first open outside the figures: fonts and caches warm up once per run.
    if (frmNotePad *warm = loadDocument(mdi, path))
        warm->closeAnswered();
    settle();

    std::vector<double> openMs;
    std::vector<double> saveMs;
    // The baseline is taken after the warm-up window has been closed and destroyed.
    qint64 before = bench::residentMemoryKib();
    resetPeak();
    frmNotePad *window = nullptr;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        window = loadDocument(mdi, path);
        if (!window || window->Text1->textLength() != size)
            qFatal("open failed");
        // It shares the timer started before loadDocument, so the figure runs from the call to the
        // end of the first paint.
        FirstPaint painted(window->Text1->viewport(), timer);
        // Events are pumped in 5 ms slices until the paint is seen, giving up after 10 s.
        while (painted.nsecs < 0 && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (painted.nsecs < 0)
            qFatal("the document was not painted within 10 s");
        openMs.push_back(painted.nsecs / 1e6);
        settle();
        // The window from the last run is kept, and all the saves write from it.
        if (run + 1 < Runs) {
            window->closeAnswered();
            settle();
        }
    }
    const qint64 openPeak = bench::peakMemoryKib();

    const qint64 beforeSave = bench::residentMemoryKib();
    resetPeak();
    for (int run = 0; run < Runs; ++run) {
        // Every save gets a new target, for example saved-65000-0.asm, so no run overwrites an
        // earlier file.
        const QString target = folder.filePath(QStringLiteral("saved-%1-%2.asm").arg(size).arg(run));
        QElapsedTimer timer;
        timer.start();
        if (!writeDocument(*window, target))
            qFatal("save failed");
        saveMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    const qint64 savePeak = bench::peakMemoryKib();
    window->closeAnswered();
    settle();

    report(qPrintable(QStringLiteral("open %1").arg(QLatin1String(label))), openMs, before, openPeak);
    report(qPrintable(QStringLiteral("save %1").arg(QLatin1String(label))), saveMs, beforeSave, savePeak);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    // Settings go under the temporary folder, away from the user's own.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.filePath(QStringLiteral("settings")));

    Platform platform;
    platform.dialogs = std::make_unique<ScriptedDialogs>();
    EditorState state(std::move(platform), folder.path());
    frmMDI mdi(state);
    mdi.MDIForm_Load();
    settle();

    std::printf("%d runs each, platform %s\n", Runs, qPrintable(QGuiApplication::platformName()));
    measure(mdi, folder, "65000 B", 65000);
    measure(mdi, folder, "5 MB", 5000000);
    return 0;
}
