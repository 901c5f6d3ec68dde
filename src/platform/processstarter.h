#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

// Starts a program as a separate process: a program and an argument list,
// never a shell command line, so no file name can change what runs.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Starts program in folder with arguments and environment; the caller
    // owns the process and reads its output and end from it. Standard output
    // and standard error arrive as one stream. On Unix the process leads a
    // process group of its own, so that stop() also ends what it started.
    virtual std::unique_ptr<QProcess> start(const QString &program, const QStringList &arguments, const QString &folder,
                                            const QProcessEnvironment &environment);
    // Kills a process from start() and everything it started, and waits for its end.
    virtual void stop(QProcess &process);
};
