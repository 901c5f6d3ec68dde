#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// What a tool of the build folder said when a test ran it.
struct Run {
    int exitCode = -1; // -1: it crashed or did not finish
    QString out;
    QString err;
};

// Runs `program` (a file in `folder`) with `folder` as its working folder,
// waiting at most a minute, and returns its status and output.
inline Run runTool(const QString &folder, const QString &program, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(folder + QLatin1Char('/') + program, args);
    Run result;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        result.err = program + " did not finish within 60 s";
        return result;
    }
    result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    result.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(p.readAllStandardError());
    return result;
}
