#pragma once

#include "codemodel/codemodel.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

// The code model of one document window, assembled off the GUI thread: the
// window hands over a copy of its text and the assembler runs in the thread
// pool, reading each include once. One assembly runs at a time; text handed
// over meanwhile waits for it, and a result older than the last text handed
// over is dropped when it arrives. Each assembly has a generation number,
// counted up as text is handed over, so a result can be told from an older
// or a newer one. The editor never waits for the assembler: a command that
// needs the code model of the text as it is asks for it and is carried out
// when it arrives. Owns its results and the watcher of the running assembly;
// a result arriving after it is gone is discarded.
class DocumentCodeModel : public QObject {
    Q_OBJECT

public:
    explicit DocumentCodeModel(QObject *parent = nullptr);
    ~DocumentCodeModel() override;

    // Assembles text (a copy, made by the caller on its own thread).
    void assemble(const QByteArray &text, const QString &sourcePath, const IncludeSearch &includes);
    // The text changed after it was last handed over.
    void textChanged() { m_textChanged = true; }
    // True when the text changed since it was last handed over, or never was.
    bool needsText() const { return m_textChanged || m_requested == 0; }

    // The latest result to arrive (null before the first one).
    std::shared_ptr<const CodeModel> latest() const { return m_latest; }
    // True when latest() describes the text as it is now: it is the result
    // of the text handed over last, and the text has not changed since.
    bool isCurrent() const { return m_latest && m_latestGeneration == m_requested && !m_textChanged; }
    bool isAssembling() const { return m_running != 0; }
    // The generation of the text handed over last, and that of latest().
    quint64 requested() const { return m_requested; }
    quint64 latestGeneration() const { return m_latestGeneration; }

    // Calls done with the result of the text handed over last (or of text
    // handed over later), on this object's thread, once it arrives: at once
    // when it is in already. Not called when context goes first.
    void whenAssembled(QObject *context, std::function<void(const CodeModel &)> done);

signals:
    // latest() is a new result.
    void updated();

private:
    struct Job {
        QByteArray text;
        QString sourcePath;
        IncludeSearch includes;
        quint64 generation = 0;
    };
    struct Waiter {
        quint64 generation;
        QPointer<QObject> context;
        std::function<void(const CodeModel &)> done;
    };

    void start(Job job);
    void arrived();

    QFutureWatcher<std::shared_ptr<const CodeModel>> m_watcher;
    std::unique_ptr<Job> m_waiting; // handed over while another runs
    quint64 m_requested = 0;
    quint64 m_running = 0; // the generation being assembled; 0: none
    std::shared_ptr<const CodeModel> m_latest;
    quint64 m_latestGeneration = 0;
    bool m_textChanged = false;
    std::vector<Waiter> m_waiters;
};
