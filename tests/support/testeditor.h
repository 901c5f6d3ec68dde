#pragma once

#include "app/frmmdi.h"
#include "documents/editorstate.h"
#include "platform/screenfonts.h"
#include "scripteddialogs.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class frmNotePad;

// A screen-font list fixed by the test.
class FixedFonts : public ScreenFonts {
public:
    explicit FixedFonts(QStringList families)
        : m_families(std::move(families))
    {
    }
    QStringList families() const override { return m_families; }

private:
    QStringList m_families;
};

// The whole program for one test: scripted dialogs, the settings store in a
// fresh temporary folder (never the user's own), and the main window after
// its start-up sequence. Destroying it closes every window without prompts.
class TestEditor {
public:
    struct Options {
        QStringList fonts = {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono")};
        QString programFolder;  // empty: a temporary folder
        QString settingsFolder; // empty: a fresh temporary folder
        QString userFolder;     // the program's data folder; empty: in the temporary folder
        bool load = true;       // run the main window's start-up sequence
    };

    TestEditor();
    explicit TestEditor(Options options);
    ~TestEditor();

    ScriptedDialogs &dialogs() { return *m_dialogs; }
    EditorState &state() { return *m_state; }
    frmMDI &mdi() { return *m_mdi; }
    // The temporary folder of this test, for its files.
    QString folder() const { return m_folder.path(); }
    QString path(const QString &name) const { return m_folder.filePath(name); }
    QString settingsFolder() const { return m_settingsFolder; }

    frmNotePad *activeDocument() const;
    frmNotePad *document(int slot) const;

private:
    QTemporaryDir m_folder;
    QString m_settingsFolder;
    ScriptedDialogs *m_dialogs = nullptr; // owned by the program's platform
    std::unique_ptr<EditorState> m_state;
    std::unique_ptr<frmMDI> m_mdi;
};

// Writes data to path; fails the test when it cannot.
void writeFile(const QString &path, const QByteArray &data);
// The bytes of the file at path (empty when it cannot be read).
QByteArray readFile(const QString &path);
