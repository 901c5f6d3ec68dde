#include "debug/ti82keyrouter.h"

#include "debug/pckeys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QWidget>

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
    if (event.modifiers() & Qt::AltModifier) {
        if (press)
            pressMnemonic(event);
        return true;
    }
    const bool typing = qobject_cast<QLineEdit *>(target) && typingKey(event.key());
    if (typing) {
        // Done typing an address: the keys go back to the calculator.
        if (press && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter || event.key() == Qt::Key_Escape))
            QMetaObject::invokeMethod(m_window, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
        return false;
    }
    const int code = scanCodeOfPcKey(event.key());
    if (!code)
        return false;
    if (!event.isAutoRepeat()) {
        if (press)
            emit calculatorKeyPressed(code);
        else
            emit calculatorKeyReleased(code);
    }
    event.accept();
    return true;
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
