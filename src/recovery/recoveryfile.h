#pragma once

#include "recovery/diskstate.h"

#include <QByteArray>
#include <QString>

// One recovery file: the unsaved text of one document and what it needs to
// come back as it was. On disk a few header lines (a magic line, the editor
// that wrote it, the caption, the path, what the file at the path held, the
// text's length and checksum) and then the text's bytes exactly, so that a
// cut-short or altered file is told from a good one.
class RecoveryFile {
public:
    // The editor that wrote it (the name of its lock in the recovery folder).
    QString editor;
    // The document's caption ("Untitled:N" while it has no file) and its
    // path (empty while untitled).
    QString caption;
    QString path;
    // What the file at path held when the document last matched it.
    DiskState disk;
    QByteArray text;

    // How much of a recovery file could be read.
    enum class Reading {
        Whole,   // every check holds
        Damaged, // the text is there, but a check failed: it may not be what was typed
        Unusable // not a recovery file, or no text in it
    };

    // The file's contents.
    QByteArray encode() const;
    // Reads contents written by encode(), with the reason in problem when
    // they are not Whole. A damaged file gives what its header still says
    // and the bytes after the header as the text.
    Reading read(const QByteArray &contents, QString *problem);
    // read() gave Whole.
    bool decode(const QByteArray &contents, QString *problem) { return read(contents, problem) == Reading::Whole; }

    // The ending of every recovery file's name.
    static QString suffix();
    // The most a recovery file may hold: the largest document and its header.
    static qint64 largestFile();
};
