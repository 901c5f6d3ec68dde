#pragma once

#include "platform/dialogs.h"

#include <QList>
#include <QQueue>
#include <functional>

// The tests' stand-in for the real dialogs: answers are queued in advance,
// and every dialog that was shown is recorded exactly as it was asked for.
// A dialog with no queued answer is recorded as unanswered and gets the
// answer that changes least (Cancel, No, or OK; a cancelled file dialog).
class ScriptedDialogs : public Dialogs {
public:
    MessageAnswer showMessage(const MessageRequest &request) override;
    FileDialogAnswer showFileDialog(const FileDialogRequest &request) override;
    NumberAnswer askNumber(const NumberRequest &request) override;
    TextAnswer askText(const TextRequest &request) override;

    // Queues the answer to the next message box.
    void answerMessage(MessageAnswer answer) { m_messageAnswers.enqueue(answer); }
    // Queues the answer to the next file dialog (nothing: cancel).
    void answerFileDialog(FileDialogAnswer answer) { m_fileAnswers.enqueue(std::move(answer)); }
    // Queues the answer to the next number request (nothing: cancel).
    void answerNumber(NumberAnswer answer) { m_numberAnswers.enqueue(answer); }
    // Queues the answer to the next text request (nothing: cancel).
    void answerText(TextAnswer answer) { m_textAnswers.enqueue(std::move(answer)); }
    // Runs inside the next message box, before it answers (for nested events).
    void onNextMessage(std::function<void()> action) { m_messageActions.enqueue(std::move(action)); }

    const QList<MessageRequest> &messages() const { return m_messages; }
    const QList<FileDialogRequest> &fileDialogs() const { return m_fileDialogs; }
    const QList<NumberRequest> &numberRequests() const { return m_numberRequests; }
    const QList<TextRequest> &textRequests() const { return m_textRequests; }
    // Dialogs that were shown with no answer queued for them.
    int unanswered() const { return m_unanswered; }
    // Answers queued but never used.
    int pendingAnswers() const
    {
        return int(m_messageAnswers.size() + m_fileAnswers.size() + m_numberAnswers.size() + m_textAnswers.size());
    }
    void clear();

private:
    QQueue<MessageAnswer> m_messageAnswers;
    QQueue<FileDialogAnswer> m_fileAnswers;
    QQueue<NumberAnswer> m_numberAnswers;
    QQueue<TextAnswer> m_textAnswers;
    QQueue<std::function<void()>> m_messageActions;
    QList<MessageRequest> m_messages;
    QList<FileDialogRequest> m_fileDialogs;
    QList<NumberRequest> m_numberRequests;
    QList<TextRequest> m_textRequests;
    int m_unanswered = 0;
};
