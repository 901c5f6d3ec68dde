#pragma once

#include <QFileDevice>
#include <QList>
#include <QString>

#include <memory>

class QLockFile;

// The folder the build commands work in. Run from its build folder, the
// program has exec/ beside it and builds there, holding exec.lock beside it
// for as long as it runs. Installed, the batch's folder is shared and
// read-only, so each user builds in a copy of it under their own data
// folder: one copy per running editor (numbered, each held by a lock file
// for as long as its editor runs), so that two editors of one user never
// read each other's sources or take each other's program files; a second
// editor run from the build folder builds in such a copy of exec/ too. A
// copy is made on first use and renewed whenever its copied files or the
// installed ones differ in any byte from those it was copied from;
// otherwise it is kept, with whatever earlier builds left in it. Owns the
// lock of the folder it uses.
class BuildFolder {
public:
    // Where an installed program keeps its batch, relative to its own folder.
    static QString installedBatchFolder();

    // programFolder: the folder of the program file. userFolder: the
    // program's folder in the user's data folder, where the copies go.
    BuildFolder(QString programFolder, QString userFolder);
    ~BuildFolder();
    BuildFolder(const BuildFolder &) = delete;
    BuildFolder &operator=(const BuildFolder &) = delete;

    // The folder a build uses now, made or renewed first where needed.
    // Empty, with the reason for the user in problem, when it cannot be made.
    // Run from a folder without any batch it is exec/ beside the program,
    // which the build then reports missing.
    QString prepare(QString *problem);

    // The name of the file in a copy that tells which installed files it holds.
    static QString stampName();

    // One file of the installed batch's folder.
    struct InstalledFile {
        QString name; // relative to that folder
        QFileDevice::Permissions permissions;
        QByteArray sha256; // of its contents
    };

private:
    bool holdBeside();
    QString claimCopy(QString *problem);
    bool renew(const QString &installed, const QString &copy, const QByteArray &stamp,
               const QList<InstalledFile> &files, QString *problem);

    QString m_programFolder;
    QString m_userFolder;
    std::unique_ptr<QLockFile> m_lock;
    QString m_copy;
};
