#include "recent/recentfiles.h"

#include "app/frmmdi.h"
#include "app/program.h"
#include "app/toolbar.h"
#include "documents/frmnotepad.h"
#include "files/documentfiles.h"
#include "recent/recentstore.h"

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

void showEntry(QAction *item, const QString &path)
{
    item->setText(menuCaption(path));
    item->setData(path);
    item->setVisible(true);
}

// Shows entries in items[first], items[first + 1], ... as far as they reach.
void showEntries(const QList<QAction *> &items, int first, const QStringList &entries)
{
    const int room = int(items.size()) - first;
    for (int k = 0; k < entries.size() && k < room; ++k)
        showEntry(items.at(first + k), entries.at(k));
}

} // namespace

void AddRecentFile(frmMDI &mdi, const QString &path)
{
    if (!IsRecentFile(mdi, path))
        PushRecentFile(mdi, path);
    RefreshRecentMenus(mdi);
}

bool IsRecentFile(frmMDI &mdi, const QString &path)
{
    for (const QAction *item : std::as_const(mdi.mnuRecentFile)) {
        if (item->isVisible() && item->data().toString() == path)
            return true;
    }
    return false;
}

void PushRecentFile(frmMDI &mdi, const QString &path)
{
    RecentStore &list = mdi.program().recent();
    // An empty entry is not copied down: the one below it keeps its value.
    for (int number = StoredEntries - 1; number >= 1; --number) {
        const QString entry = list.entry(number);
        if (!entry.isEmpty())
            list.store(number + 1, entry);
    }
    list.store(1, path);
}

void RefreshRecentMenus(frmMDI &mdi)
{
    const RecentStore &list = mdi.program().recent();
    if (list.entry(1).isEmpty())
        return;
    QStringList entries = list.entries();
    // Only a store edited by hand holds empty values (or values that are no
    // text); an item for them would open nothing.
    entries.removeAll(QString());

    showEntries(mdi.mnuRecentFile, 0, entries);
    for (frmNotePad *window : mdi.program().documents().openWindows()) {
        // Item 0 of a document window is the separator above the entries.
        window->mnuRecentFile.at(0)->setVisible(true);
        showEntries(window->mnuRecentFile, 1, entries);
    }
}

void OpenRecentFile(frmMDI &mdi, const QString &path)
{
    LoadDocument(mdi, path);
    RefreshRecentMenus(mdi);
    Program &program = mdi.program();
    if (program.EditButtonsHidden) {
        mdi.picToolbar().setEditButtonsVisible(true);
        program.EditButtonsHidden = false;
    }
}
