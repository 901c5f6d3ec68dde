#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

// The TI-82's 96 x 64 screen, each pixel a square of scale x scale screen
// pixels with hard edges, on the LCD's grey-green glass or plain black on
// white. Shows the last frame it was given.
class LcdView : public QWidget {
    Q_OBJECT

public:
    explicit LcdView(QWidget *parent = nullptr);

    // pixels: 12 bytes a row, bit 7 leftmost, 1 dark; displayOn false shows blank glass.
    void setFrame(const QByteArray &pixels, bool displayOn);
    void setScale(int scale);
    int scale() const { return m_scale; }
    void setPlain(bool plain);
    bool isPlain() const { return m_plain; }
    // Whether the pixel at (x, y) of the last frame is dark.
    bool pixel(int x, int y) const;
    // How many frames it has been given.
    int frameCount() const { return m_frames; }
    // The last frame, 96 x 64, dark on white, one image pixel per screen pixel
    // (blank while the display is off): what a copy or a saved picture holds.
    QImage image() const;
    // The last frame's bytes as setFrame() took them, blank while the display is off.
    QByteArray shownPixels() const;

    QSize sizeHint() const override;

signals:
    // A frame was given (the same screen again too).
    void frameShown();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QByteArray m_pixels;
    bool m_displayOn = true;
    int m_scale = 3;
    bool m_plain = false;
    int m_frames = 0;
};
