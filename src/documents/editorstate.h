#pragma once

#include "documents/documenttable.h"
#include "documents/editbuttons.h"
#include "documents/searchstate.h"
#include "documents/viewoptions.h"
#include "platform/platform.h"
#include "recent/recentfiles.h"

#include <QString>

// The editor's application state and services (not to be confused with the Z80
// program a document holds). Created once in main.cpp (or by a
// test, with its own dialogs and settings folder) and handed by reference to
// frmMDI, which hands it to every window it creates. It owns the platform
// services, the document table, the search state, the recent-files list,
// the state of the toolbar's edit buttons, the view options, whether a build
// is running and where the build folder goes; it owns no window.
class EditorState {
public:
    // userFolder: the program's folder in the user's data folder, where an
    // installed program builds (see BuildFolder, which the main window
    // owns); without one it cannot build.
    EditorState(Platform platform, QString programFolder, QString userFolder = QString());

    Dialogs &dialogs() { return *m_platform.dialogs; }
    Clock &clock() { return *m_platform.clock; }
    ScreenFonts &fonts() { return *m_platform.fonts; }
    Clipboard &clipboard() { return *m_platform.clipboard; }
    ProcessStarter &processes() { return *m_platform.processes; }
    SettingsStore &settings() { return m_platform.settings; }

    // The folder of the program file; the build batch lives in its exec/.
    const QString &programFolder() const { return m_programFolder; }
    // The program's folder in the user's data folder; empty when there is none.
    const QString &userFolder() const { return m_userFolder; }

    DocumentTable &documents() { return m_documents; }
    SearchState &search() { return m_search; }
    RecentFiles &recent() { return m_recent; }
    EditButtons &editButtons() { return m_editButtons; }
    // How every document window shows its text (line numbers).
    ViewOptions &view() { return m_view; }

    // True from the start of a build's batch to its end: two batches in one
    // build folder would take each other's files.
    bool buildRunning() const { return m_buildRunning; }
    void setBuildRunning(bool running) { m_buildRunning = running; }

private:
    Platform m_platform;
    QString m_programFolder;
    QString m_userFolder;
    DocumentTable m_documents;
    SearchState m_search;
    RecentFiles m_recent;
    EditButtons m_editButtons;
    ViewOptions m_view;
    bool m_buildRunning = false;
};
