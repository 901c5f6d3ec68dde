#pragma once

#include "lang/sprites.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Pictures in and out of sprites: any picture Qt reads (PNG, PBM...) becomes
// pixels, dark from half grey on; a sprite goes out as a PNG at one file
// pixel a calculator pixel.
namespace picturefiles {

// Largest picture taken in: a whole screen and room around it.
constexpr int MaxWidth = 256;
constexpr int MaxHeight = 256;

// The picture as pixels: a pixel is set where the picture is darker than
// half grey and not see-through; the width padded to whole bytes.
z80lang::Bitmap bitmapOf(const QImage &image);
// The picture at path; nothing, with the reason in error, when it cannot be
// read or is larger than MaxWidth x MaxHeight.
std::optional<z80lang::Bitmap> readPicture(const QString &path, QString *error);
// The sprite as PNG bytes: its shades, and its mask to the right.
QByteArray pngOf(const z80lang::Sprite &sprite);

} // namespace picturefiles
