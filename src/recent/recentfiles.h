#pragma once

#include "recent/recentstore.h"

#include <QList>
#include <QObject>
#include <QStringList>

class Dialogs;
class QAction;
class SettingsStore;

// The recent-files list: the four files most recently opened with Open or
// saved with Save As, kept in the user's settings store across runs. Each
// window shows the list at the end of its File menu and fills its own items
// when the list is refreshed, so a window made after the last refresh shows
// nothing until the next one. Owned by EditorState; owns its store.
class RecentFiles : public QObject {
    Q_OBJECT

public:
    // What the main window's menu has room for (items 0 to 5).
    static constexpr int MainMenuEntries = 6;

    RecentFiles(SettingsStore &settings, Dialogs &dialogs);

    // Adds path at the top of the list unless it is listed, then refreshes the menus.
    void addRecentFile(const QString &path);
    // True when path is one of the entries the main window's menu shows (exact, case included).
    bool isRecentFile(const QString &path) const;
    // Moves the stored entries one place down and stores path as the first.
    void pushRecentFile(const QString &path);
    // Hands the stored list to every window's menu (refreshed); nothing when
    // RecentFile1 is empty, and the menus stay as they are.
    void refreshRecentMenus();

    // Every value of the section in the order its keys were created.
    QStringList entries() const { return m_store.entries(); }

    // Shows entries in items[first], items[first + 1], ... as far as they
    // reach: the caption shows the path as it is, the data holds the path.
    // Items beyond the entries keep their state.
    static void showEntries(const QList<QAction *> &items, int first, const QStringList &entries);

signals:
    // The menus are to show entries (no empty ones), newest first.
    void refreshed(const QStringList &entries);

private:
    RecentStore m_store;
    // What the main window's items 0 to 5 show: the entries of every refresh
    // so far, each position keeping its last entry.
    QStringList m_mainMenu;
};
