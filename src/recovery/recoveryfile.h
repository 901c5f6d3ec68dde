#pragma once

#include <QByteArray>
#include <QString>

// One recovery file: the unsaved text of one document and what it needs to
// come back as it was. On disk a few header lines (a magic line, the editor
// that wrote it, the caption, the path, the text's length and checksum) and
// then the text's bytes exactly, so that a cut-short or altered file is told
// from a good one.
class RecoveryFile {
public:
    // The editor that wrote it (the name of its lock in the recovery folder).
    QString editor;
    // The document's caption ("Untitled:N" while it has no file) and its
    // path (empty while untitled).
    QString caption;
    QString path;
    QByteArray text;

    // The file's contents.
    QByteArray encode() const;
    // Reads contents written by encode(); false, with the reason in problem,
    // when they are not whole or not a recovery file at all.
    bool decode(const QByteArray &contents, QString *problem);

    // The ending of every recovery file's name.
    static QString suffix();
};
