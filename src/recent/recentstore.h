#pragma once

#include <QString>
#include <QStringList>

class Dialogs;
class SettingsStore;

// The recent-files list as the settings store keeps it: section
// "Recent Files", keys RecentFile1 (the newest) to RecentFile4, values as the
// file dialog returned them. It keeps no copy of the list, so what the menus
// show is what the next run will find. Owned by RecentFiles; it remembers only
// whether the user has been told that the list cannot be saved, so that they
// are told once per run.
class RecentStore {
public:
    RecentStore(SettingsStore &settings, Dialogs &dialogs);

    // The value of RecentFile<number>; the empty text when it is absent.
    QString entry(int number) const;
    // Every value of the section in the order its keys were created.
    QStringList entries() const;
    // Stores path as RecentFile<number>. When the store cannot be written the
    // user is told (once per run); the command that called goes on regardless.
    void store(int number, const QString &path);

private:
    SettingsStore &m_settings;
    Dialogs &m_dialogs;
    bool m_toldNotSaved = false;
};
