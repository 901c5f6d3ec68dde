/*
 * Builds each process from a program, an argument list, a folder and an environment, with its
 * output and errors merged into one stream. Ending a process kills it and, on Unix, the whole
 * process group it leads, then waits a bounded time for it to finish.
 */
#include "platform/processstarter.h"

#include <QProcess>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif

std::unique_ptr<QProcess> ProcessStarter::start(const QString &program, const QStringList &arguments,
                                                const QString &folder, const QProcessEnvironment &environment)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(folder);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_UNIX
    // A batch is a shell script: killing the shell alone would leave the
    // tools it runs going, holding its output open.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    process->start(QIODevice::ReadOnly);
    return process;
}

void ProcessStarter::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
#ifdef Q_OS_UNIX
    const qint64 id = process.processId();
    if (id > 0)
        ::kill(-static_cast<pid_t>(id), SIGKILL);
#endif
    process.kill();
    process.waitForFinished(5000);
}
