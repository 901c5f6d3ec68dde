#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

enum class MessageIcon { None, Exclamation, Critical, Information, Question };
enum class MessageButtons { Ok, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };

// One message box as the user sees it: text, title, icon, button set and
// the button that Enter presses (none: the toolkit's choice).
struct MessageRequest {
    QString text;
    QString title;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    std::optional<MessageAnswer> defaultAnswer = std::nullopt;
};

enum class FileDialogMode { Open, Save };

// One file dialog as the user sees it. The filter keeps the program's own
// "description|pattern|description|pattern|" form; the dialog translates it.
struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    QString filter;
    QString fileName;
    QString defaultExtension;
};

// The chosen path, or nothing when the user cancelled.
using FileDialogAnswer = std::optional<QString>;

// A small dialog asking for one whole number in a range.
struct NumberRequest {
    QString title;
    QString label;
    int minimum = 1;
    int maximum = 1;
    int value = 1;
};

// The number given, or nothing when the user cancelled.
using NumberAnswer = std::optional<int>;

// A small dialog asking for one line of text.
struct TextRequest {
    QString title;
    QString label;
    QString value; // shown selected at first
};

// The text given, or nothing when the user cancelled.
using TextAnswer = std::optional<QString>;

// Every modal message box and file dialog of the program goes through this,
// so that tests can answer them and read exactly what was shown.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows a modal message box and returns the button the user pressed.
    virtual MessageAnswer showMessage(const MessageRequest &request) = 0;
    // Shows a modal file dialog; nothing when cancelled.
    virtual FileDialogAnswer showFileDialog(const FileDialogRequest &request) = 0;
    // Asks for a number within the request's range; nothing when cancelled.
    virtual NumberAnswer askNumber(const NumberRequest &request) = 0;
    // Asks for a line of text; nothing when cancelled.
    virtual TextAnswer askText(const TextRequest &request) = 0;
    // The window the dialogs are modal to; may be null, and becomes null
    // when that window goes (the dialogs outlive the main window).
    void setParentWindow(QWidget *parent) { m_parent = parent; }

protected:
    QWidget *parentWindow() const { return m_parent; }

private:
    QPointer<QWidget> m_parent;
};
