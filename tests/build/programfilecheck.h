#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#ifdef QUILLON_HAVE_TIFILES
// The libtifiles headers are C and use `restrict`, which C++ spells differently.
#define restrict __restrict
extern "C" {
#include <tifiles.h>
}
#undef restrict
#include <QScopeGuard>
#endif

// What is wrong with the CrASH program file at path, which should hold the
// assembled bytes `image` under the name DC + `name`; empty when nothing is.
// Checked against the file format by hand and, where the test is built with
// it, read back by Debian's libtifiles as an independent reader (which needs
// the .82p extension and tifiles_library_init()).
inline QString crashProgramProblem(const QString &path, const QByteArray &shownName, const QByteArray &image)
{
    const QByteArray name = "\xDC" + shownName;
    const QByteArray program = QByteArray::fromHex("D50011") + image;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(path, in.errorString());
    const QByteArray file = in.readAll();
    const int n = int(program.size());
    const auto word = [&file](int offset) {
        return int(quint8(file.at(offset))) | int(quint8(file.at(offset + 1))) << 8;
    };
    if (file.size() != 74 + n)
        return QStringLiteral("%1 bytes, not %2").arg(file.size()).arg(74 + n);
    if (!file.startsWith(QByteArray("**TI82**\x1a\x0a\x00", 11)))
        return QStringLiteral("no **TI82** signature");
    if (word(53) != 17 + n || word(55) != 11 || word(57) != n + 2 || word(68) != n + 2 || word(70) != n)
        return QStringLiteral("wrong lengths in the header");
    if (file.at(59) != 0x06)
        return QStringLiteral("type %1, not an edit-locked program").arg(int(file.at(59)));
    if (file.mid(60, 8) != name.leftJustified(8, '\0'))
        return QStringLiteral("named %1").arg(QString::fromLatin1(file.mid(60, 8).toHex(' ')));
    if (file.mid(72, n) != program)
        return QStringLiteral("program bytes %1").arg(QString::fromLatin1(file.mid(72, n).toHex(' ')));
    int sum = 0;
    for (int i = 55; i < 72 + n; ++i)
        sum += quint8(file.at(i));
    if ((sum & 0xFFFF) != word(72 + n))
        return QStringLiteral("bad checksum");

#ifdef QUILLON_HAVE_TIFILES
    FileContent *content = tifiles_content_create_regular(CALC_TI82);
    if (!content)
        return QStringLiteral("libtifiles: no content");
    auto cleanup = qScopeGuard([content] { tifiles_content_delete_regular(content); });
    if (tifiles_file_read_regular(QFile::encodeName(path).constData(), content) != 0)
        return QStringLiteral("libtifiles cannot read it");
    if (content->model != CALC_TI82 || content->num_entries != 1)
        return QStringLiteral("libtifiles: not one TI-82 variable");
    // libtifiles does not reject a bad checksum by itself.
    if (content->stored_checksum != content->checksum)
        return QStringLiteral("libtifiles: bad checksum");
    const VarEntry *entry = content->entries[0];
    if (QByteArray(entry->name) != name || entry->type != 0x06 || int(entry->size) != n + 2
        || QByteArray(reinterpret_cast<const char *>(entry->data) + 2, n) != program)
        return QStringLiteral("libtifiles reads another variable");
#endif
    return {};
}
