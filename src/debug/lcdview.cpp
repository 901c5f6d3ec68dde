/*
 * Keeps the last LCD frame as one darkness byte per pixel, 96 by 64, and paints it scaled inside a
 * border. Each level maps to a colour between the glass and the ink, set by the contrast.
 * setFrame() replaces the frame and asks for a repaint; pixel(), level(), image() and
 * shownLevels() read the same stored bytes.
 */
#include "debug/lcdview.h"

#include <QPainter>

namespace {

constexpr int Width = 96;
constexpr int Height = 64;
constexpr int Border = 4;

} // namespace

LcdView::LcdView(QWidget *parent)
    : QWidget(parent)
    , m_levels(Width * Height, '\0')
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LcdView::setFrame(const QByteArray &levels, bool displayOn, int contrast)
{
    // A frame of any size other than 96 x 64 bytes is ignored and the previous one stays, yet it
    // is still counted and frameShown is still emitted.
    if (levels.size() == m_levels.size())
        m_levels = levels;
    m_displayOn = displayOn;
    m_contrast = qBound(0, contrast, 63);
    ++m_frames;
    update();
    emit frameShown();
}

QByteArray LcdView::shownLevels() const
{
    if (!m_displayOn || m_levels.size() < Width * Height)
        return QByteArray(Width * Height, '\0');
    return m_levels;
}

QImage LcdView::image() const
{
    // The greys as the window shows them on the plain glass, dark on white.
    QImage picture(Width, Height, QImage::Format_Grayscale8);
    const QByteArray levels = shownLevels();
    // The levels are inverted so that level 0 is white and 255 is black: level 200 becomes grey
    // 55.
    for (int y = 0; y < Height; ++y) {
        uchar *line = picture.scanLine(y);
        for (int x = 0; x < Width; ++x)
            line[x] = uchar(255 - uchar(levels[y * Width + x]));
    }
    return picture;
}

void LcdView::setScale(int scale)
{
    // The scale is clamped to 1-8 and the widget is fixed to the new size hint; at scale 3 that is
    // 96*3+8 by 64*3+8, which is 296 x 200.
    m_scale = qBound(1, scale, 8);
    updateGeometry();
    setFixedSize(sizeHint());
    update();
}

void LcdView::setPlain(bool plain)
{
    m_plain = plain;
    update();
}

bool LcdView::pixel(int x, int y) const
{
    return level(x, y) >= 128;
}

int LcdView::level(int x, int y) const
{
    // Outside the screen, a pixel reads as light.
    if (x < 0 || x >= Width || y < 0 || y >= Height)
        return 0;
    return uchar(m_levels.at(y * Width + x));
}

QSize LcdView::sizeHint() const
{
    return QSize(Width * m_scale + 2 * Border, Height * m_scale + 2 * Border);
}

void LcdView::paintEvent(QPaintEvent *)
{
    const QColor glass = m_plain ? QColor(Qt::white) : QColor(0x9C, 0xA8, 0x8C);
    const QColor ink = m_plain ? QColor(Qt::black) : QColor(0x1E, 0x24, 0x1C);
    // The contrast CrASH starts with shows full ink on clear glass; lower
    // fades the ink, higher darkens the glass too, as on the calculator.
    const double inkShare = qBound(0.1, (m_contrast + 8) / 56.0, 1.0);
    // Contrast 48 gives an ink share of 1.0 and a glass share of 0. Contrast 20 gives an ink share
    // of 28/56 = 0.5. Contrast 63 keeps the ink at 1.0 and tints the glass 15/30 = 0.5 of the way
    // to the ink.
    const double glassShare = qBound(0.0, (m_contrast - DefaultContrast) / 30.0, 0.5);
    const auto mix = [&glass, &ink](double share) {
        return qRgb(int(glass.red() + (ink.red() - glass.red()) * share),
                    int(glass.green() + (ink.green() - glass.green()) * share),
                    int(glass.blue() + (ink.blue() - glass.blue()) * share));
    };
    // One colour per level, spread from glassShare at level 0 to inkShare at level 255, so
    // painting each pixel is a table lookup.
    QRgb shades[256];
    for (int level = 0; level < 256; ++level)
        shades[level] = mix(glassShare + (inkShare - glassShare) * level / 255.0);
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(m_displayOn ? shades[0] : glass.rgb());
    if (m_displayOn) {
        const uchar *levels = reinterpret_cast<const uchar *>(m_levels.constData());
        for (int y = 0; y < Height; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < Width; ++x)
                line[x] = shades[levels[y * Width + x]];
        }
    }
    QPainter painter(this);
    // The border takes the colour of level 0, so it matches the blank pixels.
    painter.fillRect(rect(), m_displayOn ? QColor(shades[0]) : glass);
    // No smoothing: each calculator pixel stays a sharp square.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(Border, Border, Width * m_scale, Height * m_scale), image);
}
