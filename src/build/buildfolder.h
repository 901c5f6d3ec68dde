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

    // Where a build finds the includes that ship with the batch (as it ships
    // crash82.inc), without making or renewing anything: the copy this
    // editor builds in once a build made it, before that the installed
    // batch's folder (whose files the copy is made of), and exec/ beside a
    // program run from its build tree.
    QString includeFolder() const;
    // The files of includeFolder() that ship with the batch, relative to it:
    // a copy lists them in its stamp, and the sources earlier builds left in
    // it are none of them. Every file of any other folder ships.
    QStringList shippedNames() const;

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
    // The folder a copy is made from (empty when builds run beside the program).
    QString installedBatch() const;
    QString claimCopy(QString *problem);
    bool renew(const QString &installed, const QString &copy, const QByteArray &stamp,
               const QList<InstalledFile> &files, QString *problem);

    QString m_programFolder;
    QString m_userFolder;
    std::unique_ptr<QLockFile> m_lock;
    QString m_copy;
};
