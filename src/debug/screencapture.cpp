/*
 * Takes the emulated screen out to the clipboard, a PNG file or a GIF recording, through four
 * actions wired in the constructor. m_recording is the recording state: it is non-null while a GIF
 * is being made. While it is set, each frameShown signal from the LcdView appends the shown frame,
 * stamped with the microseconds elapsed on a clock started with the recording. Stopping hands the
 * frames to ScreenRecording::finish with the total elapsed time. File prompts and errors go
 * through the borrowed Dialogs object.
 */
#include "debug/screencapture.h"

#include "debug/lcdview.h"
#include "pack/atomicfile.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "ti82/screenrecording.h"

#include <QAction>
#include <QBuffer>
#include <QFile>

ScreenCapture::ScreenCapture(LcdView &screen, Dialogs &dialogs, Clipboard &clipboard, QObject *parent)
    : QObject(parent)
    , m_screen(screen)
    , m_dialogs(dialogs)
    , m_clipboard(clipboard)
    , m_copy(new QAction(tr("&Copy Screen"), this))
    , m_copyRows(new QAction(tr("Copy Screen as .&db Rows"), this))
    , m_savePicture(new QAction(tr("Save Screen as &PNG..."), this))
    , m_record(new QAction(this))
{
    m_copy->setShortcut(QKeySequence::Copy);
    m_copy->setShortcutContext(Qt::WindowShortcut);
    m_record->setCheckable(true);
    connect(m_copy, &QAction::triggered, this, &ScreenCapture::copy);
    connect(m_copyRows, &QAction::triggered, this, &ScreenCapture::copyRows);
    connect(m_savePicture, &QAction::triggered, this, &ScreenCapture::savePicture);
    // triggered carries the action's new checked state, so a click on the checkable action asks to
    // start or stop.
    connect(m_record, &QAction::triggered, this, &ScreenCapture::setRecording);
    connect(&m_screen, &LcdView::frameShown, this, &ScreenCapture::frameShown);
    // Gives the record action its text and check mark before it is first shown.
    updateActions();
}

ScreenCapture::~ScreenCapture() = default;

void ScreenCapture::copy()
{
    m_clipboard.setImage(m_screen.image());
}

void ScreenCapture::copyRows()
{
    // 96 pixels make 12 bytes a row, so each of the 64 screen rows is one line of 12 bytes: 768
    // bytes in all.
    constexpr int Width = 96, Height = 64, BytesALine = 12;
    QByteArray text;
    for (int y = 0; y < Height; ++y) {
        for (int column = 0; column < Width / 8; ++column) {
            // The first byte of a line opens with a tab and ".db %", the others follow with ",%".
            // BytesALine equals Width / 8, so the line is closed with CRLF after column 11 of
            // every row.
            text += column % BytesALine == 0 ? "\t.db %" : ",%";
            for (int bit = 0; bit < 8; ++bit)
                text += m_screen.pixel(column * 8 + bit, y) ? '1' : '0';
            if (column % BytesALine == BytesALine - 1)
                text += "\r\n";
        }
    }
    m_clipboard.setText(text);
}

bool ScreenCapture::savePicture()
{
    const std::optional<QString> path = askPath(tr("PNG Pictures (*.png)|*.png|"), QStringLiteral("png"));
    if (!path)
        return false;
    // The PNG is encoded in memory first, so an encoding failure writes nothing, and the bytes
    // then go to disk in one atomic write.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!m_screen.image().save(&buffer, "PNG")) {
        showError(tr("Cannot save %1: the picture could not be made.").arg(*path));
        return false;
    }
    std::string error;
    if (!ti82::writeFileAtomically(QFile::encodeName(*path).toStdString(),
                                   reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), error)) {
        showError(QString::fromStdString(error));
        return false;
    }
    return true;
}

void ScreenCapture::setRecording(bool on)
{
    // There is nothing to start or stop; the action's check mark is put back to match m_recording.
    if (on == isRecording()) {
        updateActions();
        return;
    }
    if (on) {
        const std::optional<QString> path = askPath(tr("GIF Animations (*.gif)|*.gif|"), QStringLiteral("gif"));
        // A cancelled dialog leaves recording off, and updateActions then unchecks the action the
        // click had checked.
        if (path) {
            m_recordingPath = *path;
            m_recording = std::make_unique<ti82::ScreenRecording>();
            m_recordingClock.start();
            // Stores the frame on screen now, so the GIF opens with the picture shown when
            // recording began instead of waiting for the next frameShown.
            frameShown();
        }
        updateActions();
        return;
    }
    // Moving the recording out first makes isRecording() false, so the action reads "Record
    // GIF..." before the file is written and any error box appears.
    std::unique_ptr<ti82::ScreenRecording> recording = std::move(m_recording);
    updateActions();
    std::string error;
    // The end time gives the last frame its duration.
    if (!recording->finish(quint64(m_recordingClock.nsecsElapsed() / 1000),
                           QFile::encodeName(m_recordingPath).toStdString(), error))
        showError(QString::fromStdString(error));
}

void ScreenCapture::frameShown()
{
    if (!m_recording)
        return;
    const QByteArray levels = m_screen.shownLevels();
    // A frame whose level buffer does not match the recorder's screen size is skipped.
    if (size_t(levels.size()) != ti82::ScreenRecording::Screen().size())
        return;
    m_recording->add(ti82::ScreenRecording::fromLevels(reinterpret_cast<const uint8_t *>(levels.constData())),
                     quint64(m_recordingClock.nsecsElapsed() / 1000));
}

std::optional<QString> ScreenCapture::askPath(const QString &filter, const QString &extension)
{
    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    request.filter = filter;
    request.defaultExtension = extension;
    return m_dialogs.showFileDialog(request);
}

void ScreenCapture::showError(const QString &message)
{
    MessageRequest request;
    request.text = message;
    request.title = QStringLiteral("TI-82");
    request.icon = MessageIcon::Critical;
    m_dialogs.showMessage(request);
}

void ScreenCapture::updateActions()
{
    m_record->setChecked(isRecording());
    m_record->setText(isRecording() ? tr("Stop &Recording GIF") : tr("&Record GIF..."));
}
