#pragma once

#include <QByteArray>
#include <QImage>

// The system clipboard's plain text, as the bytes of a document: each byte
// is one character (Latin-1), so NUL and bytes 0x80-0xFF survive a round trip.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The clipboard's plain text; empty when it holds no text.
    virtual QByteArray text() const;
    // Puts text on the clipboard as plain text (empty text too).
    virtual void setText(const QByteArray &text);
    // Puts a picture on the clipboard; what it holds as a picture (null when none).
    virtual void setImage(const QImage &image);
    virtual QImage image() const;
};
