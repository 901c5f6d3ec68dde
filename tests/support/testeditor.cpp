/*
 * Builds the whole editor for one test: settings redirected to a folder, scripted dialogs and
 * fixed fonts in the platform, then the state and the main window. Files a test writes go in the
 * same temporary folder, which goes away with the object. The destructor closes documents before
 * the main window is destroyed.
 */
#include "testeditor.h"

#include "documents/frmnotepad.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

TestEditor::TestEditor()
    : TestEditor(Options{})
{
}

TestEditor::TestEditor(Options options)
{
    Q_INIT_RESOURCE(resources);
    // An empty option puts the settings under the test's temporary folder.
    m_settingsFolder = options.settingsFolder.isEmpty() ? m_folder.filePath(QStringLiteral(".settings"))
                                                        : options.settingsFolder;
    QDir().mkpath(m_settingsFolder);
    // Redirects user-scope INI settings before the state is built, so the state reads them from
    // this folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsFolder);

    auto dialogs = std::make_unique<ScriptedDialogs>();
    // Keeps a pointer before ownership moves into the platform.
    m_dialogs = dialogs.get();
    Platform platform;
    platform.dialogs = std::move(dialogs);
    platform.fonts = std::make_unique<FixedFonts>(options.fonts);
    const QString programFolder = options.programFolder.isEmpty() ? m_folder.path() : options.programFolder;
    const QString userFolder = options.userFolder.isEmpty() ? m_folder.filePath(QStringLiteral(".data/quillon82"))
                                                            : options.userFolder;
    m_state = std::make_unique<EditorState>(std::move(platform), programFolder, userFolder);
    m_mdi = std::make_unique<frmMDI>(*m_state);
    if (options.load)
        m_mdi->MDIForm_Load();
}

TestEditor::~TestEditor()
{
    // Close every document as answered, so no prompt waits at the end of a test.
    for (frmNotePad *window : m_state->documents().openWindows())
        window->closeAnswered();
    // Destroys the main window while the state it refers to still exists.
    m_mdi.reset();
}

frmNotePad *TestEditor::activeDocument() const
{
    return m_mdi->activeDocument();
}

frmNotePad *TestEditor::document(int slot) const
{
    return m_state->documents().window(slot);
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // On failure QVERIFY2 returns from this function and marks the test failed; the caller still
    // carries on.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(data), data.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file gives the same empty result as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
