#include "debug/ti82keyrouter.h"

#include "debug/pckeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace {

// What a typing box keeps: everything but the keys it has no use for.
bool typingKey(int key)
{
    return key != Qt::Key_Up && key != Qt::Key_Down && !(key >= Qt::Key_F1 && key <= Qt::Key_F35);
}

} // namespace

Ti82KeyRouter::Ti82KeyRouter(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
    for (QWidget *child : window->findChildren<QWidget *>())
        child->installEventFilter(this);
}

QString Ti82KeyRouter::debugKeyList()
{
    return tr("F5 Continue, Shift+F5 Stop, F10 Step Over, F11 Step Into, Shift+F11 Step Out, Ctrl+F10 Run to "
              "Cursor, Ctrl+Shift+F10 Set Next Statement, Ctrl+Shift+F11 Step Back, Ctrl+Shift+F5 Reverse Continue");
}

bool Ti82KeyRouter::debugKey(const QKeyEvent &event, DebugKey &key)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool shift = modifiers == Qt::ShiftModifier;
    const bool control = modifiers == Qt::ControlModifier;
    const bool controlShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    if (modifiers != Qt::NoModifier && !shift && !control && !controlShift)
        return false;
    switch (event.key()) {
    case Qt::Key_F5:
        key = shift ? DebugKey::Stop : controlShift ? DebugKey::ReverseContinue : DebugKey::Run;
        return !control;
    case Qt::Key_F10:
        key = control ? DebugKey::RunToCursor : controlShift ? DebugKey::SetNextStatement : DebugKey::StepOver;
        return !shift;
    case Qt::Key_F11:
        key = shift ? DebugKey::StepOut : controlShift ? DebugKey::StepBack : DebugKey::StepInto;
        return !control;
    default: return false;
    }
}

bool Ti82KeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed for every key: no shortcut of the document windows (nor of
        // this one) may act while the calculator has the keyboard.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return watched->isWidgetType() && route(static_cast<QWidget *>(watched), *static_cast<QKeyEvent *>(event));
    case QEvent::ChildPolished: {
        // A widget made after the window (the editor of a table's cell) is routed as well.
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType()) {
            child->installEventFilter(this);
            for (QWidget *inner : child->findChildren<QWidget *>())
                inner->installEventFilter(this);
        }
        return false;
    }
    case QEvent::MouseButtonPress:
        // A click anywhere in the window gives it the keyboard, even where
        // the window manager leaves a tool window unfocused.
        if (!m_window->isActiveWindow())
            m_window->activateWindow();
        return false;
    case QEvent::WindowActivate:
        // Keys need a widget with the focus, or no ShortcutOverride is sent.
        if (watched == m_window && !m_window->focusWidget())
            m_window->setFocus();
        return false;
    default: return false;
    }
}

bool Ti82KeyRouter::route(QWidget *target, QKeyEvent &event)
{
    const bool press = event.type() == QEvent::KeyPress;
    DebugKey debug;
    if (debugKey(event, debug)) {
        if (press)
            emit debugKeyPressed(debug);
        return true;
    }
    // The box the user types into keeps its keys. What it passes on (Enter
    // that a line edit leaves to a dialog, Shift or Ctrl alone) reaches its
    // parents as the same event: it stops there, short of the calculator.
    QWidget *focus = m_window->focusWidget();
    if (typingBox(focus) && typingKey(event.key())) {
        // A calculator key held down before the box took the focus is let go all the same.
        if (!press && !event.isAutoRepeat() && m_down.remove(scanCodeOfPcKey(event.key())))
            emit calculatorKeyReleased(scanCodeOfPcKey(event.key()));
        // Done typing an address: the keys go back to the calculator. A
        // table's cell editor gives the focus back to its table itself (taken
        // from it early, the editor would commit a second time as it goes).
        const QWidget *viewport = target->parentWidget();
        const bool cellEditor = viewport && qobject_cast<const QAbstractItemView *>(viewport->parentWidget());
        if (press && target == focus && !cellEditor
            && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter || event.key() == Qt::Key_Escape))
            QMetaObject::invokeMethod(m_window, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
        if (target == focus)
            return false;
        event.accept();
        return true;
    }
    if (QAction *action = ownShortcut(event)) {
        if (press && !event.isAutoRepeat())
            action->trigger();
        event.accept();
        return true;
    }
    if (event.modifiers() & Qt::AltModifier) {
        if (press)
            pressMnemonic(event);
        return true;
    }
    const int code = scanCodeOfPcKey(event.key());
    if (!code)
        return false;
    if (!event.isAutoRepeat()) {
        // A key let go that was pressed in a box (Enter that ended the
        // typing) was never down on the calculator.
        if (press) {
            m_down.insert(code);
            emit calculatorKeyPressed(code);
        } else if (m_down.remove(code)) {
            emit calculatorKeyReleased(code);
        }
    }
    event.accept();
    return true;
}

bool Ti82KeyRouter::typingBox(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    return false;
}

QAction *Ti82KeyRouter::ownShortcut(const QKeyEvent &event) const
{
    if (!(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return nullptr;
    const QKeySequence typed(QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
    QList<QAction *> actions = m_window->actions();
    for (const QMenu *menu : m_window->findChildren<QMenu *>())
        actions += menu->actions();
    for (QAction *action : std::as_const(actions)) {
        if (!action->isEnabled() || action->menu())
            continue;
        const QList<QKeySequence> shortcuts = action->shortcuts();
        if (std::any_of(shortcuts.begin(), shortcuts.end(), [&typed](const QKeySequence &shortcut) {
                return shortcut.matches(typed) == QKeySequence::ExactMatch;
            }))
            return action;
    }
    return nullptr;
}

void Ti82KeyRouter::pressMnemonic(const QKeyEvent &event)
{
    const QKeySequence typed(int(event.modifiers() & ~Qt::KeypadModifier) | event.key());
    for (QAbstractButton *button : m_window->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->isEnabled() && QKeySequence::mnemonic(button->text()) == typed) {
            button->click();
            return;
        }
    }
}
