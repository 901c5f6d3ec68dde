#include "platform/processstarter.h"

#include <QProcess>

std::unique_ptr<QProcess> ProcessStarter::start(const QString &program, const QStringList &arguments,
                                                const QString &folder,
                                                const QProcessEnvironment &environment)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(folder);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QIODevice::ReadOnly);
    return process;
}
