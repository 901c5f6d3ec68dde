#pragma once

#include <QString>
#include <QStringList>

// What the program was asked on its command line, `quillon82 [OPTION]...
// [FILE]...`: run and open the files once the main window is up, or print a
// text (help, version, a mistake) and end with a status.
struct CommandLine {
    enum class Action { Run, Print, Fail };

    Action action = Action::Run;
    // Absolute paths of the files to open, in the order given.
    QStringList files;
    // For standard output (Print) or standard error (Fail).
    QString text;
    int exitCode = 0;

    // Reads arguments (the program's name first); relative file names are
    // taken from workingFolder, since the main window later changes the
    // working directory. A name after "--" is a file even when it starts
    // with a dash; "file://" addresses are taken as their local paths.
    static CommandLine parse(const QStringList &arguments, const QString &workingFolder);
    // arguments without the options that Qt's application object takes for
    // itself (-platform NAME, -style=NAME, -reverse, ...; with one dash or
    // two), up to a "--": what parse() sees once that object has taken
    // them, known before it exists, so that a mistake is told where no
    // display is.
    static QStringList withoutToolkitOptions(const QStringList &arguments);
    // The program's name and version, as --version prints them.
    static QString versionText();
};
