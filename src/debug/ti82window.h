#pragma once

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
class Ti82KeyRouter;

// The TI-82 window: a tool window beside the main window with the
// calculator's screen, its keypad (buttons, and the PC keys listed in the
// window), Pause, Continue, Reset, the speed switch, the sound's mute box, and the debugger's
// registers, memory and call stack. It shows what it is given and says what
// the user did through signals; it holds no machine. Owned by the main
// window (as a child window); owns its widgets.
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
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget *buildKeypad();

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
};
