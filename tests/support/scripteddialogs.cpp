/*
 * Answers the program's dialogs from queues filled by the test, and records every request it
 * receives. Each request is appended before any queued answer is taken, so the record also covers
 * requests that had no answer. When no answer is queued, the unanswered count goes up and the
 * least committing answer is returned.
 */
#include "scripteddialogs.h"

MessageAnswer ScriptedDialogs::showMessage(const MessageRequest &request)
{
    m_messages.append(request);
    // A queued action runs while the message box is still "open", before its answer is returned.
    if (!m_messageActions.isEmpty())
        m_messageActions.dequeue()();
    if (!m_messageAnswers.isEmpty())
        return m_messageAnswers.dequeue();
    // With no queued answer, Cancel, No or Ok is chosen by the buttons the request offers.
    ++m_unanswered;
    switch (request.buttons) {
    case MessageButtons::YesNoCancel: return MessageAnswer::Cancel;
    case MessageButtons::YesNo: return MessageAnswer::No;
    case MessageButtons::Ok: break;
    }
    return MessageAnswer::Ok;
}

FileDialogAnswer ScriptedDialogs::showFileDialog(const FileDialogRequest &request)
{
    m_fileDialogs.append(request);
    if (!m_fileAnswers.isEmpty())
        return m_fileAnswers.dequeue();
    ++m_unanswered;
    return std::nullopt;
}

NumberAnswer ScriptedDialogs::askNumber(const NumberRequest &request)
{
    m_numberRequests.append(request);
    if (!m_numberAnswers.isEmpty())
        return m_numberAnswers.dequeue();
    ++m_unanswered;
    return std::nullopt;
}

TextAnswer ScriptedDialogs::askText(const TextRequest &request)
{
    m_textRequests.append(request);
    if (!m_textAnswers.isEmpty())
        return m_textAnswers.dequeue();
    ++m_unanswered;
    return std::nullopt;
}

void ScriptedDialogs::clear()
{
    m_messageAnswers.clear();
    m_fileAnswers.clear();
    m_numberAnswers.clear();
    m_numberRequests.clear();
    m_textAnswers.clear();
    m_textRequests.clear();
    m_messageActions.clear();
    m_messages.clear();
    m_fileDialogs.clear();
    m_unanswered = 0;
}
