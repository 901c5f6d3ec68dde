#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// The folder of one end-to-end test: the program under test installed in
// program/ (see XSession::installProgram), so nothing it does reaches the
// build tree, and work/ for the files the test opens. Both go with the object.
class WorkFolder {
public:
    explicit WorkFolder(const QString &binary);

    // Empty while all is well; else what went wrong first.
    QString problem() const { return m_problem; }
    // The path of name inside work/.
    QString path(const QString &name) const;
    // Writes bytes whole to work/name; false, with problem(), when it could not.
    bool write(const QString &name, const QByteArray &bytes);

private:
    QTemporaryDir m_folder;
    QString m_problem;
};
