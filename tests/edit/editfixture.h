#pragma once

#include "testeditor.h"

#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "edit/frmfind.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>

// The active document holding text as if just loaded from a file: unchanged,
// caret at start..start+length.
inline TextBox *loadDocument(TestEditor &test, const QByteArray &text, qint64 start = 0, qint64 length = 0)
{
    frmNotePad *document = test.activeDocument();
    if (!document)
        return nullptr;
    document->Text1->loadBytes(text);
    document->Text1->select(start, length);
    test.state().documents().state(document->slot()).changed = false;
    return document->Text1;
}

inline bool activeChanged(TestEditor &test)
{
    return test.state().documents().state(test.activeDocument()->slot()).changed;
}

// Runs action on the find dialog once it is shown modally (the command that
// shows it does not return until it closes), then closes the dialog if the
// action left it open, so a failing check never leaves the test hanging.
// Gives up after five seconds; ran() tells whether the dialog ever appeared.
class FindDialogDriver {
public:
    explicit FindDialogDriver(std::function<void(frmFind &)> action)
        : m_action(std::move(action))
    {
        m_waited.start();
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start();
    }

    bool ran() const { return m_ran; }

private:
    void poll()
    {
        auto *dialog = qobject_cast<frmFind *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (m_waited.hasExpired(5000))
                m_poll.stop();
            return;
        }
        m_poll.stop();
        m_ran = true;
        m_action(*dialog);
        if (dialog->isVisible())
            dialog->done(QDialog::Rejected);
    }

    std::function<void(frmFind &)> m_action;
    QTimer m_poll;
    QElapsedTimer m_waited;
    bool m_ran = false;
};
