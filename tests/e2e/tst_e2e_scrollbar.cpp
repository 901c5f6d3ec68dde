// The document's vertical scroll bar in the real window: always shown, also
// for a file of two lines read through File > Open.

#include "xsession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

namespace {

bool writeContents(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What stands between the right end of the document's text area (the
// longest run of white in a row) and the main window's grey behind the
// document window, in pixels: the window's frame alone, or the frame and a
// scroll bar. -1 when the picture shows no text area.
int besideTheText(const QImage &shot)
{
    const QRgb white = qRgb(255, 255, 255);
    int bestLength = 0;
    int row = -1;
    int end = -1;
    for (int y = 0; y < shot.height(); ++y) {
        int length = 0;
        for (int x = 0; x < shot.width(); ++x) {
            length = shot.pixel(x, y) == white ? length + 1 : 0;
            if (length > bestLength) {
                bestLength = length;
                row = y;
                end = x;
            }
        }
    }
    if (bestLength < 100)
        return -1;
    // Below and right of the only document window: the MDI area's own grey.
    const QRgb background = shot.pixel(shot.width() - 20, shot.height() - 60);
    int x = end + 1;
    while (x < shot.width() && shot.pixel(x, row) != background)
        ++x;
    return x - end - 1;
}

} // namespace

class tst_E2eScrollBar : public QObject {
    Q_OBJECT

private slots:
    void twoLineFileShowsTheVerticalBar()
    {
        XSession x;
        QUILLON_REQUIRE_DISPLAY(x);
        const QString source = QDir(x.home()).filePath(QStringLiteral("short.asm"));
        QVERIFY(writeContents(source, "ld a,1\nret\n"));
        const QString main = x.startToMainWindow();
        QVERIFY2(!main.isEmpty(), qPrintable(x.reason()));
        // The empty document of the start closes (unchanged: no question),
        // so that the file's window is the only one.
        x.xdotool({"key", "ctrl+F4"});
        QVERIFY2(x.openWithFileOpen(source), qPrintable(x.reason()));

        // The frame alone is 5 pixels wide; with the bar it is 19.
        int beside = -1;
        QVERIFY2(
            XSession::waitUntil([&] { return (beside = besideTheText(x.grab(main))) >= 12; }, 10000),
            qPrintable(QStringLiteral("no scroll bar right of the text: %1 pixels to the window's edge").arg(beside)));
    }
};

QTEST_GUILESS_MAIN(tst_E2eScrollBar)
#include "tst_e2e_scrollbar.moc"
