#include "recovery/recoveryfile.h"

#include <QCryptographicHash>
#include <QList>
#include <QObject>

namespace {

const QByteArray Magic = QByteArrayLiteral("Quillon 82 recovery file 1");

// Captions and paths may hold any character but NUL, a line end among them.
QByteArray field(const QByteArray &name, const QString &value)
{
    return name + ' ' + value.toUtf8().toPercentEncoding() + '\n';
}

QByteArray checksum(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

} // namespace

QString RecoveryFile::suffix()
{
    return QStringLiteral(".recovery");
}

QByteArray RecoveryFile::encode() const
{
    QByteArray contents;
    contents.reserve(text.size() + 512);
    contents += Magic + '\n';
    contents += field("editor", editor);
    contents += field("caption", caption);
    contents += field("path", path);
    contents += "length " + QByteArray::number(text.size()) + '\n';
    contents += "sha256 " + checksum(text) + '\n';
    contents += '\n';
    contents += text;
    return contents;
}

bool RecoveryFile::decode(const QByteArray &contents, QString *problem)
{
    const auto fail = [problem](const QString &reason) {
        *problem = reason;
        return false;
    };
    const qsizetype headerEnd = contents.indexOf("\n\n");
    if (!contents.startsWith(Magic + '\n') || headerEnd < 0)
        return fail(QObject::tr("It is not a recovery file."));
    const QList<QByteArray> lines = contents.left(headerEnd).split('\n');
    const QList<QByteArray> names = {"editor", "caption", "path", "length", "sha256"};
    if (lines.size() != names.size() + 1)
        return fail(QObject::tr("Its header is damaged."));
    QList<QByteArray> values;
    for (int index = 0; index < names.size(); ++index) {
        const QByteArray &line = lines.at(index + 1);
        if (!line.startsWith(names.at(index) + ' '))
            return fail(QObject::tr("Its header is damaged."));
        values << line.mid(names.at(index).size() + 1);
    }
    bool isNumber = false;
    const qint64 length = values.at(3).toLongLong(&isNumber);
    const QByteArray body = contents.mid(headerEnd + 2);
    if (!isNumber || length != body.size())
        return fail(QObject::tr("It holds %1 bytes of text where %2 were written.").arg(body.size()).arg(values.at(3)));
    if (checksum(body) != values.at(4))
        return fail(QObject::tr("Its text is damaged."));
    editor = QString::fromUtf8(QByteArray::fromPercentEncoding(values.at(0)));
    caption = QString::fromUtf8(QByteArray::fromPercentEncoding(values.at(1)));
    path = QString::fromUtf8(QByteArray::fromPercentEncoding(values.at(2)));
    text = body;
    if (caption.isEmpty())
        return fail(QObject::tr("Its header is damaged."));
    return true;
}
