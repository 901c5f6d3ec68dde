#pragma once

#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A private X display for end-to-end tests: Xvfb with openbox on a free
// display number, the real program started on it with its own home folder
// (so settings never touch the user's), and xdotool to drive it. Everything
// it starts is ended by its own handle when the session is destroyed.
class XSession {
public:
    XSession();
    ~XSession();

    // False (with reason()) when the display or window manager did not come up.
    bool isReady() const { return m_ready; }
    QString reason() const { return m_reason; }
    QString display() const { return m_display; }
    QString home() const { return m_home.path(); }

    // Starts the program under test (QUILLON_BINARY) on this display, with
    // the arguments on its command line.
    bool startProgram(const QStringList &arguments = {});
    // Starts the program, presses "Continue..." on its splash and waits for
    // the main window, then activates it. Returns the main window's id; empty
    // when a step did not come, and reason() says which.
    QString startToMainWindow(const QStringList &arguments = {});
    // Opens path through File > Open of the active window, the path typed
    // into the dialog's file name field; false, with reason(), when the
    // dialog did not come or did not go.
    bool openWithFileOpen(const QString &path);
    // True when Xvfb, openbox and xdotool are installed.
    static bool toolsInstalled();
    // Copies the program binary and the built batch and assembler into folder
    // (exec/ beside the program, as an installed copy has them), so that
    // nothing the program does reaches the build tree, and makes that copy the
    // program under test. False, with why, when a file cannot be copied.
    static bool installProgram(const QString &folder, const QString &binary, QString *why);
    QProcess &program() { return *m_program; }

    // Runs a tool on the display; returns its standard output, trimmed.
    QString run(const QString &tool, const QStringList &arguments, int *exitCode = nullptr,
                int timeoutMs = 10000) const;
    QString xdotool(const QStringList &arguments, int *exitCode = nullptr) const;
    // The visible windows whose name matches the regular expression.
    QStringList windows(const QString &namePattern) const;
    // Waits up to timeoutMs for a visible window named by the pattern; empty if none came.
    QString waitForWindow(const QString &namePattern, int timeoutMs = 10000) const;
    // Waits up to timeoutMs until no visible window matches the pattern.
    bool waitForNoWindow(const QString &namePattern, int timeoutMs = 10000) const;
    // The visible windows of the program under test (menus and popups too).
    QStringList programWindows() const;
    // What the window shows now, as a picture (null when it cannot be read).
    QImage grab(const QString &windowId) const;
    // The clipboard's text, as another program on the display reads it.
    QString clipboard() const;
    // Waits until condition() is true, polling; false after timeoutMs.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

private:
    // A start on a busy machine (a sanitizer build beside, other tests) takes
    // far longer than one on an idle one; the bound only ends a wait for a
    // process that will never be ready.
    static constexpr int StartBound = 60000;

    bool bringUpDisplay();
    void endProcesses();
    static QString processState(QProcess &process);
    QProcessEnvironment environment() const;
    QString failed(const QString &reason);

    QTemporaryDir m_home;
    QString m_display;
    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_windowManager;
    std::unique_ptr<QProcess> m_program;
    bool m_ready = false;
    QString m_reason;
};

// In a test function: skips when the display tools are not installed at all,
// and fails when they are but the display did not come up.
#define QUILLON_REQUIRE_DISPLAY(session)                                                                               \
    do {                                                                                                               \
        if (!(session).isReady()) {                                                                                    \
            if (!XSession::toolsInstalled())                                                                           \
                QSKIP(qPrintable((session).reason()));                                                                 \
            QFAIL(qPrintable((session).reason()));                                                                     \
        }                                                                                                              \
    } while (false)
