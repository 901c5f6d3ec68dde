#include "debug/lcdview.h"

#include <QPainter>

#include <cstring>

namespace {

constexpr int Width = 96;
constexpr int Height = 64;
constexpr int Border = 4;

} // namespace

LcdView::LcdView(QWidget *parent)
    : QWidget(parent)
    , m_pixels(Width / 8 * Height, '\0')
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LcdView::setFrame(const QByteArray &pixels, bool displayOn)
{
    if (pixels.size() == m_pixels.size())
        m_pixels = pixels;
    m_displayOn = displayOn;
    ++m_frames;
    update();
    emit frameShown();
}

QByteArray LcdView::shownPixels() const
{
    return m_displayOn ? m_pixels : QByteArray(m_pixels.size(), '\0');
}

QImage LcdView::image() const
{
    // Mono's rows are 32-bit aligned; 96 bits are exactly 12 bytes, bit 7 leftmost as here.
    QImage picture(Width, Height, QImage::Format_Mono);
    picture.setColorTable({qRgb(0xFF, 0xFF, 0xFF), qRgb(0, 0, 0)});
    const QByteArray pixels = shownPixels();
    for (int y = 0; y < Height; ++y)
        std::memcpy(picture.scanLine(y), pixels.constData() + y * Width / 8, Width / 8);
    return picture;
}

void LcdView::setScale(int scale)
{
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
    if (x < 0 || x >= Width || y < 0 || y >= Height)
        return false;
    return (uchar(m_pixels.at(y * 12 + x / 8)) & (0x80 >> (x % 8))) != 0;
}

QSize LcdView::sizeHint() const
{
    return QSize(Width * m_scale + 2 * Border, Height * m_scale + 2 * Border);
}

void LcdView::paintEvent(QPaintEvent *)
{
    const QColor glass = m_plain ? QColor(Qt::white) : QColor(0x9C, 0xA8, 0x8C);
    const QColor ink = m_plain ? QColor(Qt::black) : QColor(0x1E, 0x24, 0x1C);
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(glass);
    if (m_displayOn) {
        for (int y = 0; y < Height; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < Width; ++x) {
                if (pixel(x, y))
                    line[x] = ink.rgb();
            }
        }
    }
    QPainter painter(this);
    painter.fillRect(rect(), glass);
    // No smoothing: each calculator pixel stays a sharp square.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(Border, Border, Width * m_scale, Height * m_scale), image);
}
