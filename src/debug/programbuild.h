#pragma once

#include "debug/linemap.h"
#include "debug/sourcemap.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

class DocumentHost;
class QObject;
class frmNotePad;

// The program of a run and what it was built from: F2's build of the
// document, the program file that build wrote, the document's text and path
// then, and the source map of that text. The map is the build's until the
// next build: the lines it names are the build's lines, whatever the text
// has become since. Owned by the session; holds the document through a
// QPointer (it may close).
class ProgramBuild {
public:
    explicit ProgramBuild(DocumentHost &host);

    enum class Outcome { Built, NothingBuilt, Unreadable };
    // Builds document as F2 does, prompts and all. Built: the build wrote a
    // program file, now programFile(); NothingBuilt: cancelled or failed (F2
    // has told the user); Unreadable: the written file could not be read, why
    // in error. Only Built replaces what an earlier build left.
    Outcome build(frmNotePad &document, QString &error);
    // The files of a build as the assembler read them, by canonical path.
    using Texts = QHash<QString, QByteArray>;
    // Assembles the built source again for its line records in worker's
    // thread, and hands the map and the texts it was made of to done in
    // context's thread (not when context has gone).
    void assemble(QObject *worker, QObject *context,
                  const std::function<void(const std::shared_ptr<SourceMap> &, const Texts &)> &done) const;
    // Takes map as the build's when it makes exactly the program file;
    // otherwise an empty map, and false.
    bool setMap(const std::shared_ptr<SourceMap> &map, const Texts &texts);
    // How the lines of file as built map to its lines now (the open
    // document's text, else the file's).
    LineMap linesSinceBuild(const QString &file) const;

    // True when document is not what was built, as it reads now: another
    // document, its text edited, or an include changed (saved or not).
    bool sourceChanged(frmNotePad &document) const;
    // The built document; null before the first build and after it closed.
    frmNotePad *document() const { return m_document; }
    const QString &path() const { return m_path; }
    const QByteArray &programFile() const { return m_programFile; }
    const SourceMap &map() const { return *m_map; }
    // The map, for a view that keeps it past the next build.
    std::shared_ptr<const SourceMap> sharedMap() const { return m_map; }

private:
    DocumentHost &m_host;
    QPointer<frmNotePad> m_document;
    QByteArray m_text;
    QString m_path;
    QString m_sourcePath;
    QByteArray m_programFile;
    QDateTime m_builtAt;
    std::shared_ptr<SourceMap> m_map;
    Texts m_texts;
};
