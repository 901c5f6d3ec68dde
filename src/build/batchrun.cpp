#include "build/batchrun.h"

#include "build/buildpaths.h"
#include "platform/processstarter.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

BatchRun::BatchRun(ProcessStarter &processes, QObject *parent)
    : QObject(parent)
    , m_processes(processes)
{
}

BatchRun::~BatchRun()
{
    stop();
}

BatchRun::End BatchRun::run(const BuildPaths &paths, std::chrono::milliseconds bound)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLON_SOURCE_DIR"), paths.sourceFolder);
    // The batch builds exactly the copy made for this build, never another
    // file of the same base name left in the build folder.
    environment.insert(QStringLiteral("QUILLON_SOURCE_FILE"), paths.fileName);
    m_clock.start();
    m_process = m_processes.start(paths.batch, {paths.base}, paths.buildFolder, environment);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire a little early; the bound is a promise to the user.
    timer.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, &BatchRun::readOutput);
    // Covers both a normal end and a program that could not be run.
    connect(m_process.get(), &QProcess::stateChanged, &loop, [&](QProcess::ProcessState state) {
        if (state == QProcess::NotRunning)
            loop.quit();
    });
    if (m_process->state() != QProcess::NotRunning) {
        timer.start(bound);
        loop.exec();
    }
    readOutput();

    if (m_process->state() != QProcess::NotRunning) {
        stop();
        readOutput();
        // Only the bound or the program quitting (which ends every event
        // loop at once) get here with the batch still running.
        return timedOut ? End::TimedOut : End::Interrupted;
    }
    if (m_process->error() == QProcess::FailedToStart) {
        m_startError = m_process->errorString();
        return End::FailedToStart;
    }
    m_crashed = m_process->exitStatus() == QProcess::CrashExit;
    m_exitCode = m_process->exitCode();
    return End::Finished;
}

void BatchRun::readOutput()
{
    if (!m_process)
        return;
    const QByteArray bytes = m_process->readAll();
    if (bytes.isEmpty())
        return;
    m_output += bytes;
    emit outputArrived(bytes);
}

void BatchRun::stop()
{
    if (m_process)
        m_processes.stop(*m_process);
}
