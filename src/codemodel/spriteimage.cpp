/*
 * Draws sprites and one-bit pictures as images in the calculator screen's colours, each source
 * pixel a square of scale screen pixels. shadeColour blends between a clear and a dark colour,
 * both imageOf overloads paint through it, and the sprite overload draws its mask's picture beside
 * the image. scaleFor picks the scale for a wanted size.
 */
#include "codemodel/spriteimage.h"

#include "lang/sprites.h"

#include <QPainter>

#include <algorithm>

namespace spriteimage {

namespace {

constexpr int Gap = 4; // between an image and its mask, in screen pixels

} // namespace

QColor shadeColour(int shade, int shades)
{
    const QColor clear(0xC8, 0xD4, 0xB8);
    const QColor dark(0x20, 0x28, 0x20);
    // top is at least 1, so shades of 0 or 1 never divide by zero; with 2 shades, shade 0 is clear
    // and 1, or anything higher once clamped, is dark.
    const int top = std::max(1, shades - 1);
    const int s = std::clamp(shade, 0, top);
    return QColor(clear.red() + (dark.red() - clear.red()) * s / top,
                  clear.green() + (dark.green() - clear.green()) * s / top,
                  clear.blue() + (dark.blue() - clear.blue()) * s / top);
}

QImage imageOf(const z80lang::Bitmap &picture, int scale)
{
    QImage image(std::max(1, picture.width * scale), std::max(1, picture.height * scale), QImage::Format_RGB32);
    image.fill(shadeColour(0, 2));
    QPainter painter(&image);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y))
                painter.fillRect(x * scale, y * scale, scale, scale, shadeColour(1, 2));
        }
    }
    return image;
}

QImage imageOf(const z80lang::Sprite &sprite, int scale)
{
    const int w = sprite.image.width * scale;
    const int h = sprite.image.height * scale;
    const bool masked = !sprite.mask.isEmpty();
    // With a mask the image is twice as wide plus Gap: an 8-pixel sprite at scale 4 makes w 32, an
    // image 68 wide, and a mask drawn from x 36.
    QImage image(std::max(1, masked ? w * 2 + Gap : w), std::max(1, h), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < sprite.image.height; ++y) {
        for (int x = 0; x < sprite.image.width; ++x)
            painter.fillRect(x * scale, y * scale, scale, scale, shadeColour(sprite.shade(x, y), sprite.shades()));
    }
    if (masked)
        painter.drawImage(w + Gap, 0, imageOf(sprite.mask, scale));
    return image;
}

int scaleFor(int width, int height, int size)
{
    // For 96 by 64 at size 64 the quotient is 0 and the clamp gives 1; a 0 by 0 sprite divides by
    // 1.
    const int longest = std::max({1, width, height});
    return std::clamp(size / longest, 1, 16);
}

} // namespace spriteimage
