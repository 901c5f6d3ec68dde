#pragma once

#include <QObject>
#include <QSet>

class QAction;
class QKeyEvent;
class QWidget;

// Where a key typed into the TI-82 window goes. While that window is active
// no key reaches a document or its menus: every shortcut is refused there. The
// debugger's keys (F5, F10, F11 with their Shift and Ctrl forms) drive the
// debugger; the window's own shortcuts (its menus' Ctrl keys) run their
// commands; every calculator key on the window's list goes to the calculator
// whichever pane has the focus, but for the boxes the user types into (an
// address, a watch), which keep their keys, Enter, Shift and Ctrl included,
// give Up, Down and the function keys to the calculator, and the keys back
// when Enter or Esc ends the typing. A click
// in the window makes it the active one. Alt with a button's underlined letter presses that button.
// Owned by the window it routes; filters the window and its widgets, and
// those made later (a table's editor).
class Ti82KeyRouter : public QObject {
    Q_OBJECT

public:
    enum class DebugKey {
        Run,
        Stop,
        StepInto,
        StepOver,
        StepOut,
        RunToCursor,
        SetNextStatement,
        StepBack,
        ReverseContinue,
    };

    // Routes the keys of `window` and of every widget in it now.
    explicit Ti82KeyRouter(QWidget *window);
    // The debugger's keys as the window's key list names them.
    static QString debugKeyList();
    // The debugger key a key event is, if any.
    static bool debugKey(const QKeyEvent &event, DebugKey &key);

signals:
    void calculatorKeyPressed(int scanCode);
    void calculatorKeyReleased(int scanCode);
    void debugKeyPressed(Ti82KeyRouter::DebugKey key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool route(QWidget *target, QKeyEvent &event);
    void pressMnemonic(const QKeyEvent &event);
    // A box that takes typed text.
    static bool typingBox(const QWidget *widget);
    // The window's enabled action whose shortcut the key is, if any.
    QAction *ownShortcut(const QKeyEvent &event) const;

    QWidget *m_window;
    // The calculator keys pressed through this router and not let go yet.
    QSet<int> m_down;
};
