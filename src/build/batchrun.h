#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class ProcessStarter;
class QProcess;
struct BuildPaths;

// One run of the build batch: started in the build folder with the base name
// as its one argument, the source's folder in QUILLON_SOURCE_DIR and the name
// of the copy it is to build in QUILLON_SOURCE_FILE, then waited for while
// user-interface events go on. Owns the batch's process; ends it if still
// running.
class BatchRun : public QObject {
    Q_OBJECT

public:
    enum class End {
        Finished,      // the batch ended by itself (see exitCode(), crashed())
        FailedToStart, // see startError()
        TimedOut,      // the bound passed; the batch was killed
        Interrupted,   // the program is quitting; the batch was killed
    };

    explicit BatchRun(ProcessStarter &processes, QObject *parent = nullptr);
    ~BatchRun() override;

    // Starts the batch and returns once it ended or the bound passed.
    End run(const BuildPaths &paths, std::chrono::milliseconds bound);

    int exitCode() const { return m_exitCode; }
    bool crashed() const { return m_crashed; }
    QString startError() const { return m_startError; }
    // Everything the batch printed, standard output and error as they came.
    const QByteArray &output() const { return m_output; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

signals:
    // Output of the batch as it arrives.
    void outputArrived(const QByteArray &bytes);

private:
    void readOutput();
    void stop();

    ProcessStarter &m_processes;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    QString m_startError;
    QElapsedTimer m_clock;
    int m_exitCode = -1;
    bool m_crashed = false;
};
