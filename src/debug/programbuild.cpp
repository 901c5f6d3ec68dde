#include "debug/programbuild.h"

#include "asm/assembler.h"
#include "build/buildcommands.h"
#include "build/buildpaths.h"
#include "codemodel/codemodel.h"
#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/filecommands.h"
#include "ti82/crashprogram.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

namespace {

QDateTime modified(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified() : QDateTime();
}

} // namespace

ProgramBuild::ProgramBuild(DocumentHost &host)
    : m_host(host)
    , m_map(std::make_shared<SourceMap>())
{
}

ProgramBuild::Outcome ProgramBuild::build(frmNotePad &document, QString &error)
{
    const QString before = document.isUntitled() ? QString() : document.caption();
    const QDateTime builtBefore = before.isEmpty()
                                      ? QDateTime()
                                      : modified(BuildPaths::inFolder(m_host.shippedIncludeFolder(), before).target);
    // Seconds: some file systems keep no finer times.
    const qint64 buildStarted = QDateTime::currentSecsSinceEpoch();
    QPointer<frmNotePad> guard(&document);
    const QByteArray text = document.Text1->bytes();
    compileSave(document);
    if (!guard || guard->isUntitled())
        return Outcome::NothingBuilt;
    const BuildPaths paths = BuildPaths::inFolder(m_host.shippedIncludeFolder(), guard->caption());
    const QDateTime builtAfter = modified(paths.target);
    // Only a program file this build wrote is run: never one left by an
    // earlier build when this one failed or was cancelled.
    if (!builtAfter.isValid() || builtAfter.toSecsSinceEpoch() < buildStarted
        || (builtBefore.isValid() && builtAfter == builtBefore && before == guard->caption()))
        return Outcome::NothingBuilt;
    QFile file(paths.target);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return Outcome::Unreadable;
    }
    m_programFile = file.read(1 << 20);
    m_document = guard;
    m_path = guard->caption();
    m_sourcePath = paths.source;
    m_text = text;
    m_builtAt = QDateTime::currentDateTime();
    return Outcome::Built;
}

void ProgramBuild::assemble(QObject *worker, QObject *context,
                            const std::function<void(const std::shared_ptr<SourceMap> &, const Texts &)> &done) const
{
    // Includes as the build found them: beside the source, then what the
    // build folder ships. A long source takes a moment the window must not
    // wait for.
    const IncludeSearch includes = IncludeSearch::forSource(m_sourcePath, m_host.shippedIncludeFolder(),
                                                            m_host.shippedIncludeNames());
    QPointer<QObject> receiver(context);
    QMetaObject::invokeMethod(
        worker,
        [receiver, done, sourcePath = m_sourcePath, includes] {
            z80asm::Assembler assembler(includes.folderPaths());
            assembler.setShippedIncludes(includes.shippedPaths());
            const z80asm::AssemblyResult result = assembler.assembleFile(
                sourcePath.toStdString(), QFileInfo(sourcePath).fileName().toStdString());
            auto map = std::make_shared<SourceMap>(result);
            // Read just after the assembler: what it read, unless a save came between.
            Texts texts;
            for (const QString &file : map->files()) {
                QFile source(file);
                if (source.open(QIODevice::ReadOnly))
                    texts.insert(file, source.readAll());
            }
            if (receiver)
                QMetaObject::invokeMethod(receiver, [receiver, done, map, texts] {
                    if (receiver)
                        done(map, texts);
                });
        },
        Qt::QueuedConnection);
}

bool ProgramBuild::setMap(const std::shared_ptr<SourceMap> &map, const Texts &texts)
{
    // Source lines are shown only for the program the source makes now: a
    // changed include would send every mark to the wrong line.
    ti82::CrashProgram program;
    std::string error;
    const std::vector<uint8_t> bytes(m_programFile.begin(), m_programFile.end());
    const bool parsed = ti82::CrashProgram::fromFile(bytes, program, error);
    const QByteArray image(reinterpret_cast<const char *>(program.image.data()), qsizetype(program.image.size()));
    if (parsed && map->origin() == ti82::CrashProgram::StartAddress && map->image() == image) {
        m_map = map;
        m_texts = texts;
        return true;
    }
    m_map = std::make_shared<SourceMap>();
    m_texts.clear();
    return false;
}

LineMap ProgramBuild::linesSinceBuild(const QString &file) const
{
    const auto built = m_texts.constFind(file);
    if (built == m_texts.cend())
        return LineMap();
    if (frmNotePad *window = windowOfFile(m_host, file))
        return LineMap(*built, window->Text1->bytes());
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return LineMap();
    return LineMap(*built, source.readAll());
}

bool ProgramBuild::sourceChanged(frmNotePad &document) const
{
    if (m_document != &document || document.caption() != m_path || document.Text1->bytes() != m_text)
        return true;
    // An include edited in its own window, saved or not, or changed on disk.
    for (const QString &file : m_map->filesRead()) {
        if (QFileInfo(file).lastModified() > m_builtAt)
            return true;
    }
    EditorState &state = m_host.state();
    for (frmNotePad *window : state.documents().openWindows()) {
        if (window != &document && state.documents().state(window->slot()).changed
            && m_map->readFile(window->caption()))
            return true;
    }
    return false;
}
