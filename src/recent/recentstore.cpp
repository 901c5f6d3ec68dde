/*
 * Reads and writes the recent-files entries as keys RecentFile<number> in one settings section,
 * passing each call straight to the settings store. A failed write shows one warning box per store
 * object, and later failures stay silent, so the command that stored the entry goes on.
 */
#include "recent/recentstore.h"

#include "platform/dialogs.h"
#include "platform/programtitle.h"
#include "platform/settingsstore.h"

#include <QObject>

namespace {

const QString Section = QStringLiteral("Recent Files");

QString keyOf(int number)
{
    // The number is not padded; e.g. 10 gives RecentFile10, which a plain sort would put before
    // RecentFile2, so the settings store orders keys by their number.
    return QStringLiteral("RecentFile%1").arg(number);
}

} // namespace

RecentStore::RecentStore(SettingsStore &settings, Dialogs &dialogs)
    : m_settings(settings)
    , m_dialogs(dialogs)
{
}

QString RecentStore::entry(int number) const
{
    return m_settings.value(Section, keyOf(number));
}

QStringList RecentStore::entries() const
{
    return m_settings.values(Section);
}

void RecentStore::store(int number, const QString &path)
{
    if (m_settings.setValue(Section, keyOf(number), path) || m_toldNotSaved)
        return;
    // The document was opened or saved all the same: say so once, and never
    // hold up the command that got here.
    m_toldNotSaved = true;
    m_dialogs.showMessage({QObject::tr("The list of recent files could not be saved to %1.\n"
                                       "Your files are opened and saved as usual, but the list may be "
                                       "different the next time %2 starts.")
                               .arg(m_settings.fileName(), programTitle()),
                           programTitle(), MessageIcon::Exclamation, MessageButtons::Ok});
}
