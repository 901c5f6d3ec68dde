/*
 * Runs a throwaway X session for end-to-end tests and drives the program under test through
 * command-line X tools. The constructor makes the private home and its runtime folder, then tries
 * up to three times to bring up Xvfb and openbox, ending each failed try before the next. The
 * window manager, the program and every tool started by run() get environment(), so they share one
 * display and one home. The window helpers poll xdotool through waitUntil, which sleeps on the
 * calling thread instead of running an event loop. Failures leave their text in m_reason.
 */
#include "xsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <functional>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

XSession::XSession()
{
    QDir(m_home.path()).mkpath(QStringLiteral(".runtime"));
    // XDG_RUNTIME_DIR points here (see environment()), and a runtime folder is expected to be open
    // to its owner only, hence read, write and execute for the owner alone.
    QFile::setPermissions(m_home.filePath(QStringLiteral(".runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A display that did not come up on a loaded machine is the machine's
    // hiccup, not the program's fault: a fresh server and window manager get
    // another chance before the test is failed with what went wrong each time.
    QStringList reasons;
    // Ends after the first success or the third failure; each failure's reason is kept before
    // endProcesses() stops what that try left running, and the next bringUpDisplay() replaces the
    // process objects.
    for (int attempt = 0; attempt < 3 && !m_ready; ++attempt) {
        m_ready = bringUpDisplay();
        if (!m_ready) {
            reasons << m_reason;
            endProcesses();
        }
    }
    // Three failed tries read as "first; then second; then third".
    if (!m_ready)
        m_reason = reasons.join(QStringLiteral("; then "));
}

XSession::~XSession()
{
    // Also runs when construction failed partway; endProcesses skips null and already ended
    // processes.
    endProcesses();
}

bool XSession::bringUpDisplay()
{
    // The server picks a free display itself and names it on standard output
    // once it accepts connections: no race with other test runs for a number.
    m_xvfb = std::make_unique<QProcess>();
    // Only standard error is forwarded to the test's own; standard output stays readable here,
    // because -displayfd 1 makes Xvfb write the display number there.
    m_xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_xvfb->start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1280x800x24")});
    if (!m_xvfb->waitForStarted(5000)) {
        m_reason = QStringLiteral("Xvfb could not be started (is the xvfb package installed?)");
        return false;
    }
    QByteArray number;
    // Output can arrive in pieces, so it is accumulated until a full line comes, Xvfb quits, or
    // StartBound passes.
    waitUntil(
        [&] {
            m_xvfb->waitForReadyRead(50);
            number += m_xvfb->readAllStandardOutput();
            return number.contains('\n') || m_xvfb->state() != QProcess::Running;
        },
        StartBound);
    // No newline means Xvfb ended early or the bound ran out; processState tells which.
    if (!number.contains('\n')) {
        m_reason = QStringLiteral("Xvfb did not come up (%1)").arg(processState(*m_xvfb));
        return false;
    }
    // Output "99\n" gives m_display ":99".
    m_display = QStringLiteral(":%1").arg(QString::fromLatin1(number.trimmed()));

    // The window manager talks into a file: a pipe nobody reads would stop it
    // once full, and the file still tells why it quit.
    const QString log = m_home.filePath(QStringLiteral("openbox.log"));
    m_windowManager = std::make_unique<QProcess>();
    // environment() already carries the new m_display, so openbox connects to this server; setting
    // m_display first is what makes that so.
    m_windowManager->setProcessEnvironment(environment());
    m_windowManager->setProcessChannelMode(QProcess::MergedChannels);
    m_windowManager->setStandardOutputFile(log);
    m_windowManager->start(QStringLiteral("openbox"), {});
    if (!m_windowManager->waitForStarted(5000)) {
        m_reason = QStringLiteral("openbox could not be started (is the openbox package installed?)");
        return false;
    }
    QString check;
    int checkExit = 0;
    const bool up = waitUntil(
        [&] {
            // xprop's answer names a window id once a window manager has set this property on the
            // root window, so this polls until openbox has taken the display.
            check = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                        &checkExit);
            // Waiting on the process, not sleeping, notices at once that it quit.
            return check.contains(QLatin1String("window id")) || m_windowManager->waitForFinished(50);
        },
        StartBound);
    // up is also true when openbox quit during the wait, so the state check tells a running window
    // manager from one that ended.
    if (up && m_windowManager->state() == QProcess::Running)
        return true;
    // The log holds openbox's own account of why it stopped; with both exit states and the last
    // xprop answer it becomes the reason.
    QFile logFile(log);
    logFile.open(QIODevice::ReadOnly);
    m_reason = QStringLiteral("openbox did not come up on %1 (openbox %2, Xvfb %3, xprop exit %4: \"%5\"): %6")
                   .arg(m_display, processState(*m_windowManager), processState(*m_xvfb))
                   .arg(checkExit)
                   .arg(check, QString::fromLocal8Bit(logFile.readAll()).trimmed());
    return false;
}

void XSession::endProcesses()
{
    // The program and openbox are X clients, so they end before Xvfb while their display still
    // exists; each gets terminate, then kill if it has not gone within three seconds.
    for (auto *process : {m_program.get(), m_windowManager.get(), m_xvfb.get()}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }
}

QString XSession::processState(QProcess &process)
{
    // Without an event loop only a wait brings the state up to date.
    process.waitForFinished(0);
    if (process.state() == QProcess::Running)
        return QStringLiteral("running");
    if (process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("ended by signal %1").arg(process.exitCode());
    return QStringLiteral("ended with exit %1").arg(process.exitCode());
}

QProcessEnvironment XSession::environment() const
{
    // Starts from the test's own environment, then points display, home and XDG folders into the
    // private home so the program's settings and state land there.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral(".local/state")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral(".runtime")));
    // Forcing xcb and dropping WAYLAND_DISPLAY keeps Qt programs from choosing a Wayland session
    // of the host.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

bool XSession::startProgram(const QStringList &arguments)
{
    // installProgram sets this to the copied binary; without it, or when the file is gone, nothing
    // starts.
    const QString binary = qEnvironmentVariable("QUILLON_BINARY");
    if (binary.isEmpty() || !QFile::exists(binary))
        return false;
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(environment());
    // The program's output goes straight to the test log.
    m_program->setProcessChannelMode(QProcess::ForwardedChannels);
    m_program->start(binary, arguments);
    return m_program->waitForStarted(5000);
}

QString XSession::failed(const QString &reason)
{
    // Returns an empty string so callers that return a window id can report failure in one
    // statement.
    m_reason = reason;
    return {};
}

QString XSession::startToMainWindow(const QStringList &arguments)
{
    if (!startProgram(arguments))
        return failed(QStringLiteral("the program under test (QUILLON_BINARY) did not start"));
    // ^Quillon$ matches the splash title exactly and not "Quillon 82", so the two windows are told
    // apart.
    const QString splash = waitForWindow(QStringLiteral("^Quillon$"), StartBound);
    if (splash.isEmpty())
        return failed(QStringLiteral("the splash window did not show"));
    // "Continue..." sits at 160,280 (81 x 17) in the splash.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), splash, QStringLiteral("200"),
             QStringLiteral("288"), QStringLiteral("click"), QStringLiteral("1")});
    // The click before this, at 200,288 in the splash, lies inside the button's area of x 160 to
    // 240 and y 280 to 296; the main window's title must then appear.
    const QString main = waitForWindow(QStringLiteral("^Quillon 82$"), StartBound);
    if (main.isEmpty())
        return failed(QStringLiteral("the main window did not show after Continue..."));
    // The splash must have closed too; otherwise this reports failure even though the main window
    // is up.
    if (!waitForNoWindow(QStringLiteral("^Quillon$")))
        return failed(QStringLiteral("the splash stayed after Continue..."));
    // --sync waits until the window is really active, so later keys reach it.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    return main;
}

bool XSession::openWithFileOpen(const QString &path)
{
    // Keys go to whatever window is active; 150 ms between alt+f and o gives the menu time to
    // open.
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("alt+f"),
             QStringLiteral("o")});
    if (waitForWindow(QStringLiteral("^Open$")).isEmpty()) {
        failed(QStringLiteral("the open dialog did not show"));
        return false;
    }
    // Typed at 20 ms per key into the focused file name field.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), path});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    // If the dialog is still open two seconds after Return, a second Return is sent, and it then
    // gets five more seconds.
    if (!waitForNoWindow(QStringLiteral("^Open$"), 2000))
        xdotool({QStringLiteral("key"), QStringLiteral("Return")}); // the first one took the completer's choice
    if (!waitForNoWindow(QStringLiteral("^Open$"), 5000)) {
        failed(QStringLiteral("the open dialog stayed"));
        return false;
    }
    return true;
}

bool XSession::toolsInstalled()
{
    // All five tools are checked, xprop and xclip included; any one missing gives false.
    for (const char *tool : {"Xvfb", "openbox", "xdotool", "xprop", "xclip"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    }
    return true;
}

QString XSession::run(const QString &tool, const QStringList &arguments, int *exitCode, int timeoutMs) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(tool, arguments);
    // On timeout the tool is killed, exitCode becomes -1 and the output is dropped, so callers see
    // an empty string just as for a tool that printed nothing.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString XSession::xdotool(const QStringList &arguments, int *exitCode) const
{
    return run(QStringLiteral("xdotool"), arguments, exitCode);
}

QStringList XSession::windows(const QString &namePattern) const
{
    // xdotool prints one window id per line; no match, or a failed run, gives an empty list.
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), namePattern})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString XSession::waitForWindow(const QString &namePattern, int timeoutMs) const
{
    QString found;
    waitUntil(
        [&] {
            // When several windows match, the first id listed is taken.
            const QStringList ids = windows(namePattern);
            if (!ids.isEmpty())
                found = ids.first();
            return !found.isEmpty();
        },
        timeoutMs);
    return found;
}

bool XSession::waitForNoWindow(const QString &namePattern, int timeoutMs) const
{
    // Also true at once when the xdotool run itself fails, since that gives no ids either.
    return waitUntil([&] { return windows(namePattern).isEmpty(); }, timeoutMs);
}

QStringList XSession::programWindows() const
{
    // Searches by class, not title; the class searched is the file name installProgram gives the
    // copied binary.
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                    QStringLiteral("quillon82")})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString XSession::clipboard() const
{
    // Run with the session environment, so xclip reads this display's clipboard.
    return run(QStringLiteral("xclip"),
               {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
}

bool XSession::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // condition runs at least once, even with timeoutMs 0; the 50 ms sleep blocks the thread, so
    // nothing driven by its event loop advances meanwhile.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

QImage XSession::grab(const QString &windowId) const
{
    // A connection of this process's own, opened and closed on each call.
    Display *display = XOpenDisplay(m_display.toLocal8Bit().constData());
    if (!display)
        return {};
    // xdotool gives window ids as decimal text.
    const Window window = Window(windowId.toULong());
    XWindowAttributes attributes;
    QImage result;
    // On any failure the result stays a null image.
    if (XGetWindowAttributes(display, window, &attributes)) {
        if (XImage *image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                      AllPlanes, ZPixmap)) {
            result = QImage(attributes.width, attributes.height, QImage::Format_RGB32);
            // Each X pixel value is used as the RGB value, with the top byte forced to 0xff as
            // Format_RGB32 expects.
            for (int y = 0; y < attributes.height; ++y) {
                for (int x = 0; x < attributes.width; ++x)
                    result.setPixel(x, y, QRgb(XGetPixel(image, x, y)) | 0xff000000u);
            }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return result;
}

bool XSession::installProgram(const QString &folder, const QString &binary, QString *why)
{
    const QString exec = qEnvironmentVariable("QUILLON_EXEC_DIR");
    QDir().mkpath(folder + "/exec");
    const QList<QPair<QString, QString>> copies = {
        {binary, folder + "/quillon82"},
        {exec + "/crasm.bat", folder + "/exec/crasm.bat"},
        {exec + "/z80tasm", folder + "/exec/z80tasm"},
        {exec + "/crash82.inc", folder + "/exec/crash82.inc"},
    };
    for (const auto &[from, to] : copies) {
        // QFile::copy does not overwrite, so installing twice into one folder fails; permissions
        // are copied so the binary and assembler stay executable.
        if (!QFile::copy(from, to) || !QFile::setPermissions(to, QFile::permissions(from))) {
            *why = "cannot copy " + from + " (build quillon82, z80tasm and crasm_batch first)";
            return false;
        }
    }
    // Set for the whole test process, so later startProgram calls in any session run this copy.
    qputenv("QUILLON_BINARY", QFile::encodeName(folder + "/quillon82"));
    return true;
}
