#pragma once

#include "debug/ti82keyrouter.h"

#include <QHash>
#include <QWidget>

class BreakpointsPane;
class DisassemblyPane;
class LcdView;
class MemoryView;
class ProfilePane;
class WatchPane;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class RegistersPane;
class QAction;
class QSplitter;
class QToolBar;

// The TI-82 window: a window of its own beside the main window (never held
// above it) with the calculator's screen, its keypad (buttons, and the PC
// keys listed in the window; both fold away, so the window fits half a
// laptop's screen), Pause, Continue, Reset, the speed switch, the sound's
// mute box, the debugger's toolbar and Debug menu, and its panes beside
// the screen, split from it. It shows what it is given and says what the
// user did through signals; it holds no machine. Owned by the main window
// (as a child window); owns its widgets and actions.
class Ti82Window : public QWidget {
    Q_OBJECT

public:
    explicit Ti82Window(QWidget *parent = nullptr);

    LcdView *screen() const { return m_screen; }
    RegistersPane *registers() const { return m_registers; }
    MemoryView *memory() const { return m_memory; }
    QListWidget *callStack() const { return m_callStack; }
    ProfilePane *profile() const { return m_profile; }
    WatchPane *watches() const { return m_watches; }
    DisassemblyPane *disassembly() const { return m_disassembly; }
    BreakpointsPane *breakpoints() const { return m_breakpoints; }
    // Brings a pane's tab to the front.
    void showPane(QWidget *pane);
    QTabWidget *panes() const { return m_tabs; }
    QPushButton *pauseButton() const { return m_pause; }
    QPushButton *continueButton() const { return m_continue; }
    QPushButton *resetButton() const { return m_reset; }
    QComboBox *speed() const { return m_speed; }
    QComboBox *zoom() const { return m_zoom; }
    QCheckBox *mute() const { return m_mute; }
    QCheckBox *stopOnCodeWrite() const { return m_stopOnCodeWrite; }
    // The window's File menu (saved states, the screen as a picture); its
    // actions come from the session.
    QMenu *fileMenu() const { return m_fileMenu; }
    // Where the window's keys go: the calculator, the debugger.
    Ti82KeyRouter *keyRouter() const { return m_keyRouter; }
    // The keypad's button for a calculator key name ("ENTER", "2ND", ...).
    QPushButton *keyButton(const QString &name) const;
    // The debugger's commands of the toolbar and the Debug menu (their keys,
    // in their tooltips, are the key router's); Pause is pauseAction().
    QAction *debugAction(Ti82KeyRouter::DebugKey key) const { return m_debugActions.value(int(key)); }
    QAction *pauseAction() const { return m_pauseAction; }
    QToolBar *debugToolBar() const { return m_toolBar; }
    QMenu *debugMenu() const { return m_debugMenu; }
    // Shows or folds away the keypad and its key list.
    QAction *keypadAction() const { return m_keypadAction; }
    void setKeypadShown(bool shown);
    QSplitter *splitter() const { return m_splitter; }

    // Which commands make sense now.
    void setRunning(bool running, bool canContinue);

signals:
    void keyPressed(int scanCode);
    void keyReleased(int scanCode);
    void pauseClicked();
    void continueClicked();
    void resetClicked();
    void fullSpeedChanged(bool full);
    void mutedChanged(bool muted);
    void stopOnCodeWriteChanged(bool stop);
    void debugCommand(Ti82KeyRouter::DebugKey key);
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget *buildKeypad();
    void buildDebugActions();

    LcdView *m_screen;
    RegistersPane *m_registers;
    MemoryView *m_memory;
    QListWidget *m_callStack;
    QPushButton *m_pause;
    QPushButton *m_continue;
    QPushButton *m_reset;
    QComboBox *m_speed;
    QComboBox *m_zoom;
    QCheckBox *m_plain;
    QCheckBox *m_mute;
    QCheckBox *m_stopOnCodeWrite;
    QList<QPushButton *> m_keys;
    QMenu *m_fileMenu;
    ProfilePane *m_profile;
    WatchPane *m_watches;
    DisassemblyPane *m_disassembly;
    BreakpointsPane *m_breakpoints;
    QTabWidget *m_tabs;
    Ti82KeyRouter *m_keyRouter = nullptr;
    QHash<int, QAction *> m_debugActions;
    QAction *m_pauseAction = nullptr;
    QAction *m_keypadAction = nullptr;
    QToolBar *m_toolBar = nullptr;
    QMenu *m_debugMenu = nullptr;
    QWidget *m_keypadPanel = nullptr;
    QSplitter *m_splitter = nullptr;
};
