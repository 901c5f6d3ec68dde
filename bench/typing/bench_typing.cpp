// Typing in a large source, side by side in one run on one private Xvfb:
// this program with a 5 MB Z80 source opened from its recent list, and a
// bare QsciScintilla window (bare_qscintilla) holding the same bytes, and
// FeatherPad too when it is installed. In each, 2000 characters are typed at
// the start of the text, then single keys; the figure is the time from the
// key sent to the first change of the window's pixels (X DAMAGE), median of
// 100 keys, with the CPU time the editor spent per key. Goal: this program
// at most 1.5 times the bare window.
//
// With --assist: "ld " typed over and over in a 40 KB source, which this
// program assembles as it is typed and offers completions in, against the
// bare window holding the same bytes: the keys typed one after another
// (each once the window is quiet), then each "ld " after a pause in which
// the assembly comes in, so that the list of completions opens as it is typed.
//
// Run: build/bench/typing/bench_typing [keys] [--assist]   (QUILLON_BINARY may name another program)

#include "benchsupport.h"

#include "xsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr qint64 SourceSize = 5 * 1024 * 1024;
constexpr int TypedFirst = 2000;

// Lines as a user types them: tabs, commas, a comment, Enter.
const char TypedLine[] = "\tld a,b\t\t; copy it\n";

struct Figures {
    double medianMs = -1;
    double cpuMsPerKey = -1;
};

class DamageWatch {
public:
    explicit DamageWatch(const QString &display)
        : m_display(XOpenDisplay(display.toLocal8Bit().constData()))
    {
        int error = 0;
        if (m_display && !XDamageQueryExtension(m_display, &m_damageEvent, &error)) {
            XCloseDisplay(m_display);
            m_display = nullptr;
        }
    }
    ~DamageWatch()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    void watch(Window window)
    {
        m_damage = XDamageCreate(m_display, window, XDamageReportNonEmpty);
        XSync(m_display, False);
    }

    // Before the window goes: a damage object dies with its window.
    void unwatch()
    {
        XDamageDestroy(m_display, m_damage);
        XSync(m_display, False);
        m_damage = 0;
    }

    // Forgets every change so far, so that the next one is reported afresh,
    // once the window has not changed for quietMs (keep it under the caret's
    // half-second blink) or after two seconds.
    void settle(int quietMs)
    {
        QElapsedTimer waited;
        waited.start();
        XDamageSubtract(m_display, m_damage, None, None);
        while (!waited.hasExpired(2000) && waitForChange(quietMs)) {
        }
        XSync(m_display, False);
    }

    // True when the watched window changed within timeoutMs; the change is
    // then forgotten, so that the next one is reported again.
    bool waitForChange(int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == m_damageEvent + XDamageNotify) {
                    XDamageSubtract(m_display, m_damage, None, None);
                    return true;
                }
            }
            const qint64 left = timeoutMs - waited.elapsed();
            if (left <= 0)
                return false;
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
    }

    void press(KeySym symbol)
    {
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        XTestFakeKeyEvent(m_display, code, True, 0);
        XTestFakeKeyEvent(m_display, code, False, 0);
        XFlush(m_display);
    }

    // Milliseconds from the key sent to the first change of the window.
    std::optional<double> timeKey(KeySym symbol)
    {
        settle(15);
        QElapsedTimer timer;
        timer.start();
        press(symbol);
        if (!waitForChange(2000))
            return std::nullopt;
        return timer.nsecsElapsed() / 1e6;
    }

    // False when the editor stopped showing the keys.
    bool type(const char *text, int count)
    {
        int unseen = 0;
        for (int i = 0; i < count; ++i) {
            press(symbolOf(text[i % int(strlen(text))]));
            // One character at a time, as fast as the editor shows them.
            unseen = waitForChange(500) ? 0 : unseen + 1;
            if (unseen == 5)
                return false;
        }
        return true;
    }

    static KeySym symbolOf(char c)
    {
        switch (c) {
        case '\t': return XK_Tab;
        case '\n': return XK_Return;
        case ' ': return XK_space;
        case ',': return XK_comma;
        case ';': return XK_semicolon;
        default: return KeySym(c);
        }
    }

private:
    Display *m_display = nullptr;
    Damage m_damage = 0;
    int m_damageEvent = 0;
};

// CPU time (user + system) a process has used, in milliseconds.
double cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Resident memory of a process in KiB.
long long residentKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Types the first 2000 characters into the focused editor, then times keys.
Figures measure(DamageWatch &screen, Window window, qint64 pid, int keys)
{
    screen.watch(window);
    screen.settle(100);
    Figures figures;
    if (!screen.type(TypedLine, TypedFirst)) {
        std::fprintf(stderr, "the window does not show what is typed\n");
        screen.unwatch();
        return figures;
    }
    screen.settle(100);
    std::vector<double> times;
    const double cpuBefore = cpuMs(pid);
    for (int i = 0; i < keys; ++i) {
        if (const auto ms = screen.timeKey(KeySym('a' + i % 26)))
            times.push_back(*ms);
    }
    const double cpuAfter = cpuMs(pid);
    screen.unwatch();
    if (int(times.size()) == keys) {
        figures.medianMs = bench::median(times);
        figures.cpuMsPerKey = (cpuAfter - cpuBefore) / keys;
    }
    return figures;
}

QString firstWindow(const XSession &x, const QString &pattern)
{
    return x.waitForWindow(pattern, 20000);
}

// Starts a program on the session's display with the session's home.
std::unique_ptr<QProcess> startOnDisplay(const XSession &x, const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("HOME"), x.home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), x.home() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), x.home() + QStringLiteral("/.runtime"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(program, arguments);
    process->waitForStarted(5000);
    return process;
}

void stop(QProcess &process)
{
    process.kill();
    process.waitForFinished(3000);
}

void print(const char *name, const Figures &figures)
{
    if (figures.medianMs < 0)
        std::printf("  %-42s  no figure (a key showed no change)\n", name);
    else
        std::printf("  %-42s %6.2f ms   CPU %5.2f ms per key\n", name, figures.medianMs, figures.cpuMsPerKey);
}

struct AssistFigures {
    Figures steady; // "ld " typed key after key
    Figures paused; // "ld " after each pause
};

// Types a Tab, then "ld " reps times key after key, then reps times after a
// pause each: key sent to first screen change, median over the keys, and
// the CPU time per key (with the assemblies the pauses bring, in this program).
AssistFigures measureAssist(DamageWatch &screen, Window window, qint64 pid, int reps)
{
    AssistFigures figures;
    screen.watch(window);
    screen.settle(100);
    screen.press(XK_Tab);
    auto phase = [&](bool pause, Figures &out) {
        std::vector<double> times;
        const double cpuBefore = cpuMs(pid);
        for (int rep = 0; rep < reps; ++rep) {
            if (pause)
                QThread::msleep(400);
            for (KeySym key : {KeySym('l'), KeySym('d'), KeySym(XK_space)}) {
                if (const auto ms = screen.timeKey(key))
                    times.push_back(*ms);
            }
        }
        const double cpuAfter = cpuMs(pid);
        if (int(times.size()) == 3 * reps) {
            out.medianMs = bench::median(times);
            out.cpuMsPerKey = (cpuAfter - cpuBefore) / (3 * reps);
        }
    };
    phase(false, figures.steady);
    phase(true, figures.paused);
    screen.unwatch();
    return figures;
}

int runAssist(XSession &x, DamageWatch &screen, const QString &here, int reps)
{
    const std::string lines = bench::z80ProgramSource(1000, "\r\n");
    QByteArray text;
    while (text.size() < 40 * 1024)
        text += QByteArray::fromStdString(lines);
    text.truncate(text.lastIndexOf("\r\n", 40 * 1024) + 2);
    const QString path = x.home() + QStringLiteral("/small.asm");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return 1;
    file.close();
    std::printf("\"ld \" typed %d times in a %lld-byte Z80 source, then %d times after a pause each:\n", reps,
                qint64(text.size()), reps);
    std::printf("key sent to first screen change, median; CPU time of the whole program per key\n");

    const QString main = x.startToMainWindow();
    if (main.isEmpty() || !x.openWithFileOpen(path)) {
        std::fprintf(stderr, "the program did not open the source: %s\n", qPrintable(x.reason()));
        return 1;
    }
    x.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    // The first assembly is in well before this.
    QThread::msleep(1500);
    const AssistFigures ours = measureAssist(screen, Window(main.toULong()), x.program().processId(), reps);
    stop(x.program());

    auto bareProcess = startOnDisplay(x, here + QStringLiteral("/bare_qscintilla"), {path});
    const QString bareWindow = firstWindow(x, QStringLiteral("^bare QScintilla$"));
    if (bareWindow.isEmpty()) {
        std::fprintf(stderr, "the bare QScintilla window did not show\n");
        return 1;
    }
    x.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), bareWindow});
    const AssistFigures bare = measureAssist(screen, Window(bareWindow.toULong()), bareProcess->processId(), reps);
    stop(*bareProcess);

    print("Quillon 82, key after key", ours.steady);
    print("bare QsciScintilla window, key after key", bare.steady);
    print("Quillon 82, after a pause (list opens)", ours.paused);
    print("bare QsciScintilla window, after a pause", bare.paused);
    if (ours.steady.medianMs > 0 && bare.steady.medianMs > 0 && ours.paused.medianMs > 0 && bare.paused.medianMs > 0)
        std::printf("  ratio to the bare window: key after key %.2f x, after a pause %.2f x (goal at most 1.5 x)\n",
                    ours.steady.medianMs / bare.steady.medianMs, ours.paused.medianMs / bare.paused.medianMs);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QString here = QCoreApplication::applicationDirPath();
    if (qEnvironmentVariableIsEmpty("QUILLON_BINARY"))
        qputenv("QUILLON_BINARY", QFile::encodeName(here + QStringLiteral("/../../quillon82")));
    bool assist = false;
    int keys = 100;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--assist")
            assist = true;
        else
            keys = std::max(1, atoi(argv[i]));
    }

    XSession x;
    if (!x.isReady()) {
        std::fprintf(stderr, "no display: %s\n", qPrintable(x.reason()));
        return 1;
    }
    DamageWatch screen(x.display());
    if (!screen.isOpen()) {
        std::fprintf(stderr, "cannot open %s with the DAMAGE extension\n", qPrintable(x.display()));
        return 1;
    }

    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (assist)
        return runAssist(x, screen, here, keys / 3 + 1);

    const std::string source = bench::z80ProgramSource(1000, "\r\n");
    QByteArray text;
    while (text.size() < SourceSize)
        text += QByteArray::fromStdString(source);
    text.truncate(SourceSize);
    const QString path = x.home() + QStringLiteral("/program.asm");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return 1;
    file.close();

    // The program opens the source from its recent list, as a user would.
    QDir(x.home()).mkpath(QStringLiteral(".config"));
    QFile settings(x.home() + QStringLiteral("/.config/Vellane.ini"));
    if (!settings.open(QIODevice::WriteOnly)
        || settings.write("[Recent%20Files]\nRecentFile1=" + path.toUtf8() + "\n") < 0)
        return 1;
    settings.close();

    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("Typing at the start of a %.1f MB Z80 source after %d typed characters:\n", SourceSize / 1048576.0,
                TypedFirst);
    std::printf("key sent to first screen change, median of %d keys\n", keys);

    Figures ours;
    const QString main = x.startToMainWindow();
    if (main.isEmpty()) {
        std::fprintf(stderr, "the program did not come up: %s\n", qPrintable(x.reason()));
        return 1;
    }
    const long long before = residentKib(x.program().processId());
    // File menu, up to its last item (the recent entry), Enter.
    x.xdotool({QStringLiteral("key"), QStringLiteral("alt+f")});
    QThread::msleep(300);
    x.xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    if (!XSession::waitUntil([&] { return residentKib(x.program().processId()) - before >= SourceSize / 1024; },
                             20000)) {
        std::fprintf(stderr, "the source did not open from the recent list\n");
        return 1;
    }
    // The read is done; let the window show the text before typing starts.
    QThread::msleep(500);
    ours = measure(screen, Window(main.toULong()), x.program().processId(), keys);
    stop(x.program());

    Figures bare;
    auto bareProcess = startOnDisplay(x, here + QStringLiteral("/bare_qscintilla"), {path});
    const QString bareWindow = firstWindow(x, QStringLiteral("^bare QScintilla$"));
    if (bareWindow.isEmpty()) {
        std::fprintf(stderr, "the bare QScintilla window did not show\n");
        return 1;
    }
    x.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), bareWindow});
    bare = measure(screen, Window(bareWindow.toULong()), bareProcess->processId(), keys);
    stop(*bareProcess);

    Figures feather;
    const QString featherPad = QStandardPaths::findExecutable(QStringLiteral("featherpad"));
    if (!featherPad.isEmpty()) {
        auto process = startOnDisplay(x, featherPad, {path});
        const QString window = firstWindow(x, QStringLiteral("program.asm"));
        if (!window.isEmpty()) {
            x.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
            feather = measure(screen, Window(window.toULong()), process->processId(), keys);
        }
        stop(*process);
    }

    print("Quillon 82 (opened from the recent list)", ours);
    print("bare QsciScintilla window", bare);
    if (featherPad.isEmpty())
        std::printf("  %-42s  not installed\n", "FeatherPad");
    else
        print("FeatherPad", feather);
    if (ours.medianMs > 0 && bare.medianMs > 0)
        std::printf("  ratio to the bare window                   %6.2f x (goal at most 1.5 x)\n",
                    ours.medianMs / bare.medianMs);
    return 0;
}
