#pragma once

#include <QObject>

class SettingsStore;

// How every document window shows its text, as the user chose it on the
// Options menu and the settings store remembers it across runs (section
// "Options"). Owned by EditorState; windows follow changed() to keep their text
// boxes and check marks in step.
class ViewOptions : public QObject {
    Q_OBJECT

public:
    explicit ViewOptions(SettingsStore &settings);

    // The line-number margin; off unless the user turned it on.
    bool lineNumbers() const { return m_lineNumbers; }
    void setLineNumbers(bool on);

signals:
    void changed();

private:
    SettingsStore &m_settings;
    bool m_lineNumbers = false;
};
