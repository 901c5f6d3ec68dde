/*
 * Writes a recovery file as a magic line, name-value header lines, a blank line and the raw text,
 * and reads it back by splitting at the first blank line. Header values are percent-encoded UTF-8,
 * so a header line never holds a line end. The text follows unencoded and is checked against the
 * recorded length and SHA-256. Reading keeps going past damage and keeps only the first problem,
 * so a damaged file still yields its text.
 */
#include "recovery/recoveryfile.h"

#include <QHash>
#include <QList>
#include <QObject>

namespace {

const QByteArray Magic = QByteArrayLiteral("Quillon 82 recovery file 1");

// The largest text the editor keeps for recovery; the header (two
// percent-encoded paths at most) fits in the megabyte over it.
constexpr qint64 LargestText = qint64(1) << 30;
constexpr qint64 LargestHeader = qint64(1) << 20;

// Captions and paths may hold any character but NUL, a line end among them.
QByteArray field(const QByteArray &name, const QString &value)
{
    // Percent-encoding turns spaces and line ends into %20 and %0A, so a value never splits its
    // line or ends the header early; e.g. caption "a b" is written as "caption a%20b".
    return name + ' ' + value.toUtf8().toPercentEncoding() + '\n';
}

QString textOf(const QByteArray &value)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

// "SIZE MODIFIED SHA256"; false when it is not.
bool readDiskState(const QByteArray &value, DiskState *disk)
{
    const QList<QByteArray> parts = value.split(' ');
    if (parts.size() != 3)
        return false;
    bool sizeRead = false;
    bool timeRead = false;
    DiskState read;
    read.size = parts.at(0).toLongLong(&sizeRead);
    read.modified = parts.at(1).toLongLong(&timeRead);
    read.sha256 = parts.at(2);
    // A SHA-256 hash is 32 bytes, which is 64 hex digits.
    if (!sizeRead || !timeRead || read.size < 0 || read.sha256.size() != 64)
        return false;
    *disk = read;
    return true;
}

} // namespace

QString RecoveryFile::suffix()
{
    return QStringLiteral(".recovery");
}

qint64 RecoveryFile::largestFile()
{
    return LargestText + LargestHeader;
}

QByteArray RecoveryFile::encode() const
{
    QByteArray contents;
    contents.reserve(text.size() + 512);
    contents += Magic + '\n';
    contents += field("editor", editor);
    contents += field("caption", caption);
    contents += field("path", path);
    // Editors before this line knew nothing of the disk; theirs come without it.
    if (disk.isKnown())
        contents += "disk " + QByteArray::number(disk.size) + ' ' + QByteArray::number(disk.modified) + ' '
                    + disk.sha256 + '\n';
    contents += "length " + QByteArray::number(text.size()) + '\n';
    contents += "sha256 " + DiskState::hashOf(text) + '\n';
    // Each header line starts with its name, so no header line is empty and the first "\n\n"
    // always marks the end of the header.
    contents += '\n';
    contents += text;
    return contents;
}

RecoveryFile::Reading RecoveryFile::read(const QByteArray &contents, QString *problem)
{
    const qsizetype headerEnd = contents.indexOf("\n\n");
    if (!contents.startsWith(Magic + '\n')) {
        *problem = QObject::tr("It is not a recovery file.");
        return Reading::Unusable;
    }
    if (headerEnd < 0) {
        *problem = QObject::tr("It ends before its text.");
        return Reading::Unusable;
    }
    // The text is taken before any header check, so it survives a damaged header.
    text = contents.mid(headerEnd + 2);

    // Whatever fails below, the text is offered: one wrong byte must not
    // lose the rest.
    QString damage;
    const auto damaged = [&damage](const QString &reason) {
        if (damage.isEmpty())
            damage = reason;
    };
    const QString headerDamaged = QObject::tr("Its header is damaged.");
    QHash<QByteArray, QByteArray> values;
    const QList<QByteArray> lines = contents.left(headerEnd).split('\n');
    // Index 0 is the magic line, which is already checked. A line with no space, or with a name
    // seen before, marks the header damaged, and the first value of that name is kept.
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray &line = lines.at(index);
        const qsizetype blank = line.indexOf(' ');
        const QByteArray name = line.left(blank);
        if (blank < 0 || values.contains(name))
            damaged(headerDamaged);
        else
            values.insert(name, line.mid(blank + 1));
    }
    for (const char *name : {"editor", "caption", "path", "length", "sha256"}) {
        if (!values.contains(name))
            damaged(headerDamaged);
    }
    editor = textOf(values.value("editor"));
    caption = textOf(values.value("caption"));
    path = textOf(values.value("path"));
    if (caption.isEmpty())
        damaged(headerDamaged);
    if (values.contains("disk") && !readDiskState(values.value("disk"), &disk))
        damaged(headerDamaged);
    bool isNumber = false;
    const qint64 length = values.value("length").toLongLong(&isNumber);
    // E.g. "length 12" over 10 bytes of text reports that it holds 10 bytes where 12 were written.
    if (values.contains("length") && (!isNumber || length != text.size()))
        damaged(QObject::tr("It holds %1 bytes of text where %2 were written.")
                    .arg(text.size())
                    .arg(QString::fromLatin1(values.value("length"))));
    if (values.contains("sha256") && DiskState::hashOf(text) != values.value("sha256"))
        damaged(QObject::tr("Its text is damaged."));
    if (damage.isEmpty())
        return Reading::Whole;
    *problem = damage;
    return Reading::Damaged;
}
