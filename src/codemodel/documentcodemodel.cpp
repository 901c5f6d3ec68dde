#include "codemodel/documentcodemodel.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Freeing the assembly of a long source takes as long as a keystroke may:
// the last owner to let go of a code model hands it to the pool to delete.
void deleteOffThread(const CodeModel *model)
{
    if (QCoreApplication::instance() && !QCoreApplication::closingDown())
        QThreadPool::globalInstance()->start([model] { delete model; });
    else
        delete model;
}

} // namespace

DocumentCodeModel::DocumentCodeModel(QObject *parent)
    : QObject(parent)
{
    // A pool of its own: Qt paints large areas with the help of the global
    // pool's threads, and an assembly of seconds there would hold up painting.
    auto *pool = new QThreadPool(this);
    pool->setMaxThreadCount(1);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &DocumentCodeModel::arrived);
}

// The running assembly cannot be stopped: its pool is left to finish it and
// goes once it has, with the result, shared with nobody.
DocumentCodeModel::~DocumentCodeModel()
{
    if (m_running == 0)
        return;
    QThreadPool *pool = findChild<QThreadPool *>();
    pool->setParent(nullptr);
    auto *last = new QFutureWatcher<std::shared_ptr<const CodeModel>>(pool);
    connect(last, &QFutureWatcherBase::finished, pool, &QObject::deleteLater);
    last->setFuture(m_watcher.future());
}

void DocumentCodeModel::assemble(const QByteArray &text, const QString &sourcePath, const IncludeSearch &includes)
{
    m_textChanged = false;
    Job job{text, sourcePath, includes, ++m_requested};
    if (m_running != 0) {
        m_waiting = std::make_unique<Job>(std::move(job));
        return;
    }
    start(std::move(job));
}

void DocumentCodeModel::start(Job job)
{
    m_running = job.generation;
    QThreadPool *pool = findChild<QThreadPool *>();
    m_watcher.setFuture(QtConcurrent::run(pool, [job = std::move(job)]() -> std::shared_ptr<const CodeModel> {
        std::shared_ptr<CodeModel> model(new CodeModel, deleteOffThread);
        model->assemble(job.text, job.sourcePath, job.includes);
        return model;
    }));
}

void DocumentCodeModel::arrived()
{
    const quint64 generation = std::exchange(m_running, 0);
    std::shared_ptr<const CodeModel> result = m_watcher.future().result();
    if (m_waiting) {
        // Text handed over since: this result describes text that is gone.
        std::unique_ptr<Job> next = std::move(m_waiting);
        start(std::move(*next));
        return;
    }
    m_latest = std::move(result);
    m_latestGeneration = generation;
    // A waiter may hand over text or ask again: take the list first.
    std::vector<Waiter> due;
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        if (it->generation <= generation) {
            due.push_back(std::move(*it));
            it = m_waiters.erase(it);
        } else {
            ++it;
        }
    }
    const std::shared_ptr<const CodeModel> model = m_latest;
    emit updated();
    for (const Waiter &waiter : due) {
        if (waiter.context)
            waiter.done(*model);
    }
}

void DocumentCodeModel::whenAssembled(QObject *context, std::function<void(const CodeModel &)> done)
{
    if (m_latest && m_latestGeneration == m_requested && m_running == 0) {
        done(*m_latest);
        return;
    }
    m_waiters.push_back({m_requested, context, std::move(done)});
}
