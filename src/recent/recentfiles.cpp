#include "recent/recentfiles.h"

#include <QAction>

namespace {

// The store keeps RecentFile1 to RecentFile4; older entries fall off.
constexpr int StoredEntries = 4;

// A menu takes '&' as the mark of an access key and a tab as the start of
// the shortcut column; the caption must show the path as it is.
QString menuCaption(const QString &path)
{
    QString caption = path;
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    caption.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return caption;
}

} // namespace

RecentFiles::RecentFiles(SettingsStore &settings, Dialogs &dialogs)
    : m_store(settings, dialogs)
{
}

void RecentFiles::addRecentFile(const QString &path)
{
    if (!isRecentFile(path))
        pushRecentFile(path);
    refreshRecentMenus();
}

bool RecentFiles::isRecentFile(const QString &path) const
{
    return m_mainMenu.contains(path);
}

void RecentFiles::pushRecentFile(const QString &path)
{
    // An empty entry is not copied down: the one below it keeps its value.
    for (int number = StoredEntries - 1; number >= 1; --number) {
        const QString entry = m_store.entry(number);
        if (!entry.isEmpty())
            m_store.store(number + 1, entry);
    }
    m_store.store(1, path);
}

void RecentFiles::refreshRecentMenus()
{
    if (m_store.entry(1).isEmpty())
        return;
    QStringList listed = m_store.entries();
    // Only a store edited by hand holds empty values (or values that are no
    // text); an item for them would open nothing.
    listed.removeAll(QString());

    for (int k = 0; k < listed.size() && k < MainMenuEntries; ++k) {
        if (k < m_mainMenu.size())
            m_mainMenu[k] = listed.at(k);
        else
            m_mainMenu << listed.at(k);
    }
    emit refreshed(listed);
}

void RecentFiles::showEntries(const QList<QAction *> &items, int first, const QStringList &entries)
{
    const int room = int(items.size()) - first;
    for (int k = 0; k < entries.size() && k < room; ++k) {
        QAction *item = items.at(first + k);
        item->setText(menuCaption(entries.at(k)));
        item->setData(entries.at(k));
        item->setVisible(true);
    }
}
