/*
 * Assembles the request's text on a worker thread started by QtConcurrent, loads it as a test
 * program and runs its tests one after another. When the text does not load or has no test, the
 * file named by testsBeside is assembled from disk and used instead. Each outcome and the closing
 * summary are posted back with queued invokeMethod calls on the session, so testFinished and
 * finished are emitted on the session's own thread. A fresh shared atomic flag for each run lets
 * cancel stop the loop between tests, and the destructor sets it and waits for the future.
 */
#include "testsession.h"

#include "asm/assembler.h"
#include "ti82test/testprogram.h"
#include "ti82test/testrunner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtConcurrent>

namespace {

// Each path goes through QFile::encodeName, so the assembler gets it in the local 8-bit file-name
// encoding; an empty list gives an empty vector.
std::vector<std::string> toStd(const QStringList &list)
{
    std::vector<std::string> out;
    for (const QString &s : list)
        out.push_back(QFile::encodeName(s).toStdString());
    return out;
}

QString fromStd(const std::string &s)
{
    return QString::fromLocal8Bit(s.data(), qsizetype(s.size()));
}

// Any outcome other than Passed or Failed becomes Fault. An empty location path means the line
// lies in the main source, so mainPath is used; 0.0125 seconds becomes 12.5 milliseconds.
TestOutcome outcomeOf(const ti82test::TestResult &r, const QString &mainPath)
{
    TestOutcome o;
    o.name = fromStd(r.name);
    o.kind = r.outcome == ti82test::TestResult::Outcome::Passed   ? TestOutcome::Kind::Passed
             : r.outcome == ti82test::TestResult::Outcome::Failed ? TestOutcome::Kind::Failed
                                                                  : TestOutcome::Kind::Fault;
    o.message = fromStd(r.message);
    o.shownFile = fromStd(r.location.file);
    o.path = r.location.path.empty() ? mainPath : fromStd(r.location.path);
    o.line = r.location.line;
    o.cycles = r.cycles;
    o.milliseconds = r.seconds * 1000;
    return o;
}

} // namespace

TestSession::TestSession(QObject *parent)
    : QObject(parent)
{
}

// The flag goes first so the loop stops before its next test; the wait is needed because the task
// holds a raw pointer to this session.
TestSession::~TestSession()
{
    cancel();
    m_future.waitForFinished();
}

void TestSession::cancel()
{
    // Before the first start there is no flag, and nothing is set.
    if (m_cancel)
        m_cancel->store(true);
}

bool TestSession::start(const Request &request)
{
    if (running())
        return false;
    // Each run gets its own flag. The task keeps its own copy of the pointer, so the flag it reads
    // is never swapped out from under it.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    emit started(request.displayName);
    // Each report goes back to the GUI thread, queued to the session, which
    // outlives the run (its destructor waits): one still queued when it goes
    // is dropped with it.
    TestSession *self = this;
    auto post = [self](auto report) { QMetaObject::invokeMethod(self, report, Qt::QueuedConnection); };
    // The request is captured by value, so the task keeps its own copy while it runs.
    m_future = QtConcurrent::run([request, cancel = m_cancel, post, self] {
        z80asm::Assembler assembler(toStd(request.includeFolders));
        assembler.setShippedIncludes(toStd(request.shippedIncludes));
        z80asm::AssemblyResult assembly = assembler.assembleText(request.text.toStdString(),
                                                                 request.displayName.toStdString());
        QString mainPath = request.path;
        ti82test::TestProgram program;
        std::string error;
        bool loaded = program.load(assembly, error);
        // The fallback is taken only when the window's text failed to load or holds no test, and
        // testsBeside names an existing file; mainPath then follows it, so outcomes point at that
        // file.
        if ((!loaded || program.tests().empty()) && !request.testsBeside.isEmpty()
            && QFileInfo(request.testsBeside).isFile()) {
            mainPath = request.testsBeside;
            assembly = assembler.assembleFile(QFile::encodeName(mainPath).toStdString(),
                                              QFileInfo(mainPath).fileName().toStdString());
            loaded = program.load(assembly, error);
        }
        QString problem;
        if (!loaded) {
            problem = fromStd(error);
            if (!assembly.errors.empty()) {
                const z80asm::Diagnostic &d = assembly.errors.front();
                problem = QCoreApplication::translate("TestSession", "%1 line %2: %3")
                              .arg(fromStd(d.file))
                              .arg(d.line)
                              .arg(fromStd(d.message));
            }
        } else if (program.tests().empty()) {
            problem = QCoreApplication::translate("TestSession", "No tests: no label starts with test_.");
        }
        // A run that never started ends here, with allPassed false.
        if (!problem.isEmpty()) {
            post([self, problem] { emit self->finished(problem, false); });
            return;
        }
        ti82test::TestRunner runner(program);
        // An unsaved document with no tests beside it gives the runner no folder.
        if (!mainPath.isEmpty())
            runner.setFolder(QFile::encodeName(QFileInfo(mainPath).absolutePath()).toStdString());
        int run = 0, passed = 0;
        for (const ti82test::TestCase &test : program.tests()) {
            // The flag is read only between tests, so a test under way always runs to its end.
            if (cancel->load())
                break;
            const TestOutcome outcome = outcomeOf(runner.run(test), mainPath);
            ++run;
            passed += outcome.kind == TestOutcome::Kind::Passed ? 1 : 0;
            post([self, outcome] { emit self->testFinished(outcome); });
        }
        // With 3 tests run and 2 passed the summary reads "3 tests, 2 passed, 1 failed".
        const QString summary = (run == 1
                                     ? QCoreApplication::translate("TestSession", "1 test, %2 passed, %3 failed")
                                     : QCoreApplication::translate("TestSession", "%1 tests, %2 passed, %3 failed"))
                                    .arg(run)
                                    .arg(passed)
                                    .arg(run - passed);
        // A cancelled run never counts as all passed, even if every test it ran passed.
        const bool all = run == passed && !cancel->load();
        post([self, summary, all] { emit self->finished(summary, all); });
    });
    return true;
}
