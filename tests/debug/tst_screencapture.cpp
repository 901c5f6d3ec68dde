// The TI-82 screen taken out of the window: a copy and a saved PNG hold
// exactly the pixels ti82run writes as a PBM for the same program, and a
// recording holds a frame per screen the window showed.

#include "../ti82/sandboxprogram.h"
#include "scripteddialogs.h"

#include "debug/lcdview.h"
#include "debug/screencapture.h"
#include "platform/clipboard.h"
#include "ti82/machine.h"

#include <gif_lib.h>

#include <QAction>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Keeps the last image and text set on it in public fields, so the test can read back what an
// action put on the clipboard.
class HeldClipboard : public Clipboard {
public:
    void setImage(const QImage &image) override { held = image; }
    QImage image() const override { return held; }
    void setText(const QByteArray &text) override { heldText = text; }
    QImage held;
    QByteArray heldText;
};

// The frame the window is given for the machine's screen.
QByteArray frameOf(const ti82::Machine &machine)
{
    // As the worker sends it: a byte a pixel, the picture settled.
    QByteArray levels(ti82::Lcd::Width * ti82::Lcd::Height, Qt::Uninitialized);
    machine.lcd().greyLevels(reinterpret_cast<uint8_t *>(levels.data()), true);
    return levels;
}

// The picture program's screen as ti82run wrote it: '1' dark.
QByteArray pbmPixels(const QString &path)
{
    // Returns an empty array when the file won't open, which the 96 by 64 size check then catches.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bits;
    // The first two lines of a plain PBM, the magic and the size, are skipped, and spaces are
    // dropped, leaving one '0' or '1' per pixel in row order.
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (int i = 2; i < lines.size(); ++i)
        bits += QByteArray(lines[i]).replace(' ', "");
    return bits;
}

// A pixel whose grey is below 128 counts as dark, '1', row by row, so the result compares directly
// with pbmPixels.
QByteArray imagePixels(const QImage &image)
{
    QByteArray bits;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            bits += qGray(image.pixel(x, y)) < 128 ? '1' : '0';
    return bits;
}

} // namespace

class tst_ScreenCapture : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // One script object serves every slot, so the later slots clear the messages it recorded
    // before they start.
    ScriptedDialogs m_dialogs;
    HeldClipboard m_clipboard;

private slots:
    void copyAndPngHoldThePbmPixels()
    {
        QFile source(QUILLON_TI82_FIXTURES "/picture.asm");
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray code = source.readAll();
        // The fixture names itself after the include; the sandbox gives a name of its own.
        code = code.mid(code.indexOf("\n", code.indexOf(".db")) + 1);
        ti82::Machine machine;
        ti82::CrashSystem system(machine);
        const SandboxProgram program = startSource(system, code);
        QVERIFY2(program.ok(), qPrintable(program.error));
        // The program must return within 60,000,000 cycles.
        QCOMPARE(machine.run(60000000), ti82::StopReason::Returned);

        LcdView screen;
        ScreenCapture capture(screen, m_dialogs, m_clipboard);
        screen.setFrame(frameOf(machine), machine.lcd().displayOn());
        const QByteArray expected = pbmPixels(QUILLON_TI82_FIXTURES "/picture.pbm");
        // 96 by 64 gives 6144 pixels.
        QCOMPARE(expected.size(), 96 * 64);

        capture.copyAction()->trigger();
        QCOMPARE(m_clipboard.held.size(), QSize(96, 64));
        QCOMPARE(imagePixels(m_clipboard.held), expected);

        // As .db rows: assembled again, the bytes give the same pixels.
        capture.copyRowsAction()->trigger();
        const QList<QByteArray> lines = m_clipboard.heldText.split('\n');
        // 64 rows, plus the empty piece after the last newline.
        QCOMPARE(lines.size(), 64 + 1);
        QByteArray rowPixels;
        for (const QByteArray &line : lines.mid(0, 64)) {
            QVERIFY2(line.startsWith("\t.db %") && line.endsWith('\r'), line.constData());
            // trimmed() drops the tab and the CR, and mid(4) skips ".db ", leaving items such as
            // %10110000: a '%' and eight bits, nine characters, twelve to a row.
            for (const QByteArray &byte : line.trimmed().mid(4).split(',')) {
                QCOMPARE(byte.size(), 9);
                rowPixels += byte.mid(1);
            }
        }
        QCOMPARE(rowPixels.size(), 96 * 64);
        QCOMPARE(rowPixels, expected);

        const QString png = m_dir.filePath("screen.png");
        m_dialogs.answerFileDialog(png);
        capture.savePictureAction()->trigger();
        QImage saved;
        QVERIFY(saved.load(png, "PNG"));
        QCOMPARE(imagePixels(saved), expected);
        QVERIFY(m_dialogs.messages().isEmpty());
    }

    void pngThatCannotBeWritten()
    {
        LcdView screen;
        ScreenCapture capture(screen, m_dialogs, m_clipboard);
        m_dialogs.clear();
        m_dialogs.answerFileDialog(m_dir.filePath("missing/screen.png"));
        // The missing folder makes the save fail: savePicture returns false and puts up one
        // message carrying the system's error text.
        QVERIFY(!capture.savePicture());
        QCOMPARE(m_dialogs.messages().size(), 1);
        QVERIFY2(m_dialogs.messages().first().text.contains("No such file"),
                 qPrintable(m_dialogs.messages().first().text));
    }

    // A grey program's pictures hold the greys the window shows.
    void picturesHoldTheGreys()
    {
        LcdView screen;
        ScreenCapture capture(screen, m_dialogs, m_clipboard);
        m_dialogs.clear();
        // Only the top row is set, a ramp across its 96 pixels: x 95 gives 255 and x 48 gives
        // 48*255/95 = 128.
        QByteArray levels(96 * 64, '\0');
        for (int x = 0; x < 96; ++x)
            levels[x] = char(x * 255 / 95);
        const QString gif = m_dir.filePath("grey.gif");
        m_dialogs.answerFileDialog(gif);
        // Recording starts before the ramp is shown, so the ramp becomes a frame.
        capture.recordAction()->trigger();
        screen.setFrame(levels, true);
        capture.copyAction()->trigger();
        QTest::qWait(30);
        capture.recordAction()->trigger();
        QVERIFY(m_dialogs.messages().isEmpty());

        int error = 0;
        GifFileType *file = DGifOpenFileName(QFile::encodeName(gif).constData(), &error);
        QVERIFY(file);
        QCOMPARE(DGifSlurp(file), GIF_OK);
        // The last frame is read, through its own colour map if it has one and through the file's
        // otherwise.
        const SavedImage &image = file->SavedImages[file->ImageCount - 1];
        const ColorMapObject *map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
        for (int x = 0; x < 96; ++x) {
            // Levels show inverted, so level 255 is black and 0 is white; the copy may be off by
            // one, the GIF by up to five.
            const int light = 255 - x * 255 / 95;
            QVERIFY2(qAbs(qGray(m_clipboard.held.pixel(x, 0)) - light) <= 1, qPrintable(QString::number(x)));
            QVERIFY2(qAbs(map->Colors[image.RasterBits[x]].Red - light) <= 5, qPrintable(QString::number(x)));
        }
        DGifCloseFile(file, &error);
    }

    void recordingHasAFramePerScreen()
    {
        LcdView screen;
        ScreenCapture capture(screen, m_dialogs, m_clipboard);
        m_dialogs.clear();
        const QString gif = m_dir.filePath("screen.gif");
        m_dialogs.answerFileDialog(gif);
        capture.recordAction()->trigger();
        QVERIFY(capture.isRecording());
        QVERIFY(capture.recordAction()->isChecked());
        QByteArray levels(96 * 64, '\0');
        for (int i = 1; i <= 3; ++i) {
            // Each screen stays well over a hundredth of a second.
            QTest::qWait(60);
            // Each pass darkens the first 8 pixels of row i, so every one of the three screens
            // differs from the one before.
            for (int x = 0; x < 8; ++x)
                levels[i * 96 + x] = char(0xFF);
            screen.setFrame(levels, true);
            screen.setFrame(levels, true); // the same screen again adds nothing
        }
        QTest::qWait(60);
        capture.recordAction()->trigger();
        QVERIFY(!capture.isRecording());
        QVERIFY(m_dialogs.messages().isEmpty());

        int error = 0;
        GifFileType *file = DGifOpenFileName(QFile::encodeName(gif).constData(), &error);
        QVERIFY(file);
        QCOMPARE(DGifSlurp(file), GIF_OK);
        const int frames = file->ImageCount;
        // Starts above any delay expected, so qMin brings it down to the shortest.
        int shortest = 1000;
        for (int i = 0; i < frames; ++i) {
            GraphicsControlBlock control{};
            // A frame without a control block leaves the zeroed control, a delay of 0, which fails
            // the check below.
            DGifSavedExtensionToGCB(file, i, &control);
            shortest = qMin(shortest, control.DelayTime);
        }
        DGifCloseFile(file, &error);
        QCOMPARE(frames, 4);
        // GIF delays count hundredths of a second; screens held for 60 ms would give about 6, so 5
        // leaves room for the timer.
        QVERIFY(shortest >= 5);
    }
};

QTEST_MAIN(tst_ScreenCapture)
#include "tst_screencapture.moc"
