#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class Clipboard;
class Dialogs;
class LcdView;
class QAction;

namespace ti82 {
class ScreenRecording;
}

// The TI-82 screen taken out of the window: copied as a picture (Ctrl+C),
// saved as PNG, or recorded as an animated GIF of the frames as the window
// showed them, each for as long as it stayed. Pictures are the 96 x 64
// pixels of the glass in the greys the window shows, dark on white. Files go through the atomic writer;
// a failure is shown once with the system's reason. Holds its four actions
// (children of this object) and the recording; borrows the screen, the
// dialogs and the clipboard, which must outlive it.
class ScreenCapture : public QObject {
    Q_OBJECT

public:
    ScreenCapture(LcdView &screen, Dialogs &dialogs, Clipboard &clipboard, QObject *parent = nullptr);
    ~ScreenCapture() override;

    QAction *copyAction() const { return m_copy; }
    QAction *copyRowsAction() const { return m_copyRows; }
    QAction *savePictureAction() const { return m_savePicture; }
    // Checked while recording; unchecking writes the GIF.
    QAction *recordAction() const { return m_record; }

    void copy();
    // Puts the screen on the clipboard as text: 768 bytes of `.db` rows in
    // binary, 12 to a line, a pixel set from half grey on, the leftmost pixel
    // in bit 7, so a screenshot of a running program becomes data.
    void copyRows();
    // Asks where, then writes a PNG; false when cancelled or not written.
    bool savePicture();
    // Asks where and starts recording; or ends the recording and writes it.
    void setRecording(bool on);
    bool isRecording() const { return m_recording != nullptr; }

private:
    void frameShown();
    std::optional<QString> askPath(const QString &filter, const QString &extension);
    void showError(const QString &message);
    void updateActions();

    LcdView &m_screen;
    Dialogs &m_dialogs;
    Clipboard &m_clipboard;
    QAction *m_copy;
    QAction *m_copyRows;
    QAction *m_savePicture;
    QAction *m_record;
    std::unique_ptr<ti82::ScreenRecording> m_recording;
    QString m_recordingPath;
    QElapsedTimer m_recordingClock;
};
