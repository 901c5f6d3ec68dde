/*
 * Builds a complete Program for one test inside a temporary folder: settings redirected there,
 * scripted dialogs and fixed fonts in the platform, then the main window. The constructor orders
 * these steps so that settings are in place before the Program is built. The destructor closes
 * every document through its answered path before releasing the main window.
 */
#include "testprogram.h"

#include "documents/frmnotepad.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

TestProgram::TestProgram()
    : TestProgram(Options{})
{
}

TestProgram::TestProgram(Options options)
{
    Q_INIT_RESOURCE(resources);
    // An empty option puts the settings under the test's temporary folder.
    m_settingsFolder = options.settingsFolder.isEmpty() ? m_folder.filePath(QStringLiteral(".settings"))
                                                        : options.settingsFolder;
    QDir().mkpath(m_settingsFolder);
    // Must happen before the Program is built, so that it reads user-scope INI settings from this
    // folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsFolder);

    auto dialogs = std::make_unique<ScriptedDialogs>();
    // The raw pointer stays valid after the platform takes ownership of the dialogs.
    m_dialogs = dialogs.get();
    Platform platform;
    platform.dialogs = std::move(dialogs);
    platform.fonts = std::make_unique<FixedFonts>(options.fonts);
    const QString programFolder = options.programFolder.isEmpty() ? m_folder.path() : options.programFolder;
    const QString userFolder = options.userFolder.isEmpty() ? m_folder.filePath(QStringLiteral(".data/quillon82"))
                                                            : options.userFolder;
    // The data folder defaults to a path inside the temporary folder.
    m_program = std::make_unique<Program>(std::move(platform), programFolder, userFolder);
    m_mdi = std::make_unique<frmMDI>(*m_program);
    if (options.load)
        m_mdi->MDIForm_Load();
}

TestProgram::~TestProgram()
{
    // Close every document as answered, so no prompt waits at the end of a test.
    for (frmNotePad *window : m_program->documents().openWindows())
        window->closeAnswered();
    // Released while the Program it refers to still exists.
    m_mdi.reset();
}

frmNotePad *TestProgram::activeDocument() const
{
    return m_mdi->activeDocument();
}

frmNotePad *TestProgram::document(int slot) const
{
    return m_program->documents().window(slot);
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
