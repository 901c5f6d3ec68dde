#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

QByteArray Clipboard::text() const
{
    const QString text = QGuiApplication::clipboard()->text();
    // Text from other programs may hold characters beyond Latin-1; they
    // cannot be one byte each, so they become '?', as an 8-bit editor would.
    return text.toLatin1();
}

void Clipboard::setText(const QByteArray &text)
{
    QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
}

void Clipboard::setImage(const QImage &image)
{
    QGuiApplication::clipboard()->setImage(image);
}

QImage Clipboard::image() const
{
    return QGuiApplication::clipboard()->image();
}
