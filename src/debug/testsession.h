#pragma once

#include <QByteArray>
#include <QFuture>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// One test's outcome as the Tests pane shows it.
struct TestOutcome {
    enum class Kind { Passed, Failed, Fault };
    QString name;
    Kind kind = Kind::Passed;
    QString message;
    QString path;      // the file to open at `line` (the test's, or its failing line's)
    QString shownFile; // as messages name it
    int line = 0;      // 0: no line to go to
    quint64 cycles = 0;
    double milliseconds = 0;
};
Q_DECLARE_METATYPE(TestOutcome)

// Runs the tests of one test source off the GUI thread (the sandbox's
// engine, tools/ti82test), one run at a time, and reports each test as it
// ends. The document's text is assembled as it stands in the window, its
// includes from its folder and the files shipped with the build batch.
// Deleting the session cancels a run and waits for the test under way.
class TestSession : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray text;            // the test source, or the program whose tests lie beside it
        QString path;               // its file; empty for a document never saved
        QString displayName;        // as messages name it
        QStringList includeFolders; // looked in, in order
        QStringList shippedIncludes;
        QString testsBeside; // run instead when `text` has no test_ label
    };

    explicit TestSession(QObject *parent = nullptr);
    ~TestSession() override;

    // False, starting nothing, while a run is under way.
    bool start(const Request &request);
    bool running() const { return m_future.isRunning(); }
    // Stops after the test under way.
    void cancel();

signals:
    void started(const QString &source);
    void testFinished(const TestOutcome &outcome);
    // The summary ("3 tests, 2 passed, 1 failed") or why none ran.
    void finished(const QString &summary, bool allPassed);

private:
    QFuture<void> m_future;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};
