#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

// The TI-82's 96 x 64 screen, each pixel a square of scale x scale screen
// pixels with hard edges, on the LCD's grey-green glass or plain black on
// white, in the grey each pixel has to the eye. The contrast, as the
// program or the user set it on the calculator, makes the whole screen
// lighter or darker. Shows the last frame it was given.
class LcdView : public QWidget {
    Q_OBJECT

public:
    explicit LcdView(QWidget *parent = nullptr);

    // Default contrast of the LCD controller, as CrASH sets it.
    static constexpr int DefaultContrast = 48;

    // levels: a byte a pixel, row by row, 0 light to 255 dark; displayOn
    // false shows blank glass; contrast: the controller's 0-63.
    void setFrame(const QByteArray &levels, bool displayOn, int contrast = DefaultContrast);
    void setScale(int scale);
    int scale() const { return m_scale; }
    void setPlain(bool plain);
    bool isPlain() const { return m_plain; }
    // Whether the pixel at (x, y) of the last frame is dark (half grey or more).
    bool pixel(int x, int y) const;
    // Its darkness, 0 light to 255 dark.
    int level(int x, int y) const;
    int contrast() const { return m_contrast; }
    // How many frames it has been given.
    int frameCount() const { return m_frames; }
    // The last frame, 96 x 64, in its greys dark on white, one image pixel
    // per screen pixel (blank while the display is off): what a copy or a
    // saved picture holds.
    QImage image() const;
    // The last frame's levels as setFrame() took them, blank (all 0) while
    // the display is off.
    QByteArray shownLevels() const;

    QSize sizeHint() const override;

signals:
    // A frame was given (the same screen again too).
    void frameShown();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QByteArray m_levels;
    bool m_displayOn = true;
    int m_contrast = DefaultContrast;
    int m_scale = 3;
    bool m_plain = false;
    int m_frames = 0;
};
