/*
 * Turns image files and images into one-bit sprite pixels, and a sprite into PNG bytes.
 * readPicture checks the size the file claims, decodes, checks the decoded size again, then hands
 * the image to bitmapOf; pngOf renders the sprite with spriteimage::imageOf into a memory buffer.
 */
#include "sprites/picturefiles.h"

#include "codemodel/spriteimage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

namespace picturefiles {

z80lang::Bitmap bitmapOf(const QImage &image)
{
    z80lang::Bitmap b;
    // The width rounds up to whole bytes, e.g. 13 gives (13+7)/8*8 = 16; the padding columns stay
    // 0 because the loops run only over the image's own width.
    b.width = (image.width() + 7) / 8 * 8;
    b.height = image.height();
    b.pixels.assign(size_t(b.width) * size_t(b.height), 0);
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            // A pixel is set only when at least half opaque and darker than mid grey: black at
            // alpha 200 is set, black at alpha 100 is not, and grey 128 stays clear.
            if (qAlpha(pixel) >= 128 && qGray(pixel) < 128)
                b.pixels[size_t(y) * size_t(b.width) + size_t(x)] = 1;
        }
    }
    return b;
}

std::optional<z80lang::Bitmap> readPicture(const QString &path, QString *error)
{
    QImageReader reader(path);
    // QImageReader gives the size from the header without decoding, or an invalid size when the
    // format can't tell; then only the check after decoding applies.
    const QSize size = reader.size();
    // The size is checked before the pixels are read: a small file can claim a huge picture.
    if (size.isValid() && (size.width() > MaxWidth || size.height() > MaxHeight)) {
        if (error)
            *error = QCoreApplication::translate("picturefiles", "The picture is %1x%2; sprites go up to %3x%4.")
                         .arg(size.width())
                         .arg(size.height())
                         .arg(MaxWidth)
                         .arg(MaxHeight);
        return std::nullopt;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = reader.errorString();
        return std::nullopt;
    }
    // Checked again on the decoded image, for formats whose size was unknown before reading.
    if (image.width() > MaxWidth || image.height() > MaxHeight) {
        if (error)
            *error = QCoreApplication::translate("picturefiles", "The picture is %1x%2; sprites go up to %3x%4.")
                         .arg(image.width())
                         .arg(image.height())
                         .arg(MaxWidth)
                         .arg(MaxHeight);
        return std::nullopt;
    }
    return bitmapOf(image);
}

QByteArray pngOf(const z80lang::Sprite &sprite)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The PNG stays in memory; the callers write the bytes where they need them.
    spriteimage::imageOf(sprite, 1).save(&buffer, "PNG");
    return bytes;
}

} // namespace picturefiles
