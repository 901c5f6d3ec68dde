#include "recent/recentstore.h"

#include "app/frmmdi.h"
#include "app/program.h"
#include "app/programtitle.h"

namespace {

const QString Section = QStringLiteral("Recent Files");

QString keyOf(int number)
{
    return QStringLiteral("RecentFile%1").arg(number);
}

} // namespace

RecentStore::RecentStore(frmMDI &mdi)
    : QObject(&mdi)
    , m_mdi(mdi)
{
}

RecentStore &RecentStore::of(frmMDI &mdi)
{
    if (auto *list = mdi.findChild<RecentStore *>(QString(), Qt::FindDirectChildrenOnly))
        return *list;
    return *new RecentStore(mdi);
}

QString RecentStore::entry(int number) const
{
    return m_mdi.program().settings().value(Section, keyOf(number));
}

QStringList RecentStore::entries() const
{
    return m_mdi.program().settings().values(Section);
}

void RecentStore::store(int number, const QString &path)
{
    SettingsStore &settings = m_mdi.program().settings();
    bool written = settings.setValue(Section, keyOf(number), path);
    // A damaged store file is rewritten whole by the first write, yet the
    // store reports the damage it met while reading as a failed write. The
    // same write once more tells that apart from a store that cannot be
    // written: the file it meets now is the clean one just written.
    if (!written)
        written = settings.setValue(Section, keyOf(number), path);
    if (written || m_toldNotSaved)
        return;
    // The document was opened or saved all the same: say so once, and never
    // hold up the command that got here.
    m_toldNotSaved = true;
    m_mdi.program().dialogs().showMessage(
        {QStringLiteral("The list of recent files could not be saved to %1.\r\n"
                        "Your files are opened and saved as usual, but the list may be "
                        "different the next time %2 starts.")
             .arg(settings.fileName(), ProgramTitle()),
         ProgramTitle(), MessageIcon::Exclamation, MessageButtons::Ok});
}
