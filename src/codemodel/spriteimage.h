#pragma once

#include <QColor>
#include <QImage>

namespace z80lang {
struct Bitmap;
struct Sprite;
} // namespace z80lang

// How a sprite looks on the screen: dark pixels on the calculator's pale
// screen, grey planes in their shades, a mask beside its image.
namespace spriteimage {

// The screen's colour for a shade from 0 (clear) to shades - 1 (dark).
QColor shadeColour(int shade, int shades);
// The sprite at `scale` screen pixels a pixel; its mask, if any, to the right.
QImage imageOf(const z80lang::Sprite &sprite, int scale);
// A picture one bit a pixel at `scale`.
QImage imageOf(const z80lang::Bitmap &picture, int scale);
// A scale that shows a sprite about `size` pixels across, 1 to 16.
int scaleFor(int width, int height, int size);

} // namespace spriteimage
