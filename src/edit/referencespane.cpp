/*
 * Fills the References list while keeping m_entries in the same order as the list's rows, so the
 * row index of an activated item picks its entry.
 */
#include "edit/referencespane.h"

#include "documents/documenthost.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/filecommands.h"

#include <QAction>
#include <QFileInfo>
#include <QFontDatabase>
#include <QListWidget>

ReferencesPane::ReferencesPane(DocumentHost &host, QWidget *parent)
    : QDockWidget(parent)
    , m_host(host)
    , m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("referencesPane"));
    setWindowTitle(tr("References"));
    toggleViewAction()->setText(tr("&References"));
    setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
    m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    setWidget(m_list);
    connect(m_list, &QListWidget::itemActivated, this, &ReferencesPane::activated);
}

void ReferencesPane::showReferences(const QString &name, const QList<Entry> &entries)
{
    m_entries = entries;
    m_list->clear();
    // The title names the symbol and the count, as in References to COUNT (3); each row reads like
    // io.asm(12): ld a,b, with the line's text trimmed.
    setWindowTitle(tr("References to %1 (%2)").arg(name).arg(entries.size()));
    for (const Entry &entry : entries) {
        const QString file = entry.document ? QFileInfo(entry.document->caption()).fileName()
                                            : QFileInfo(entry.path).fileName();
        m_list->addItem(QStringLiteral("%1(%2): %3").arg(file).arg(entry.line).arg(entry.text.trimmed()));
    }
    if (!entries.isEmpty())
        m_list->setCurrentRow(0);
    show();
    raise();
}

void ReferencesPane::forget()
{
    m_entries.clear();
    m_list->clear();
    setWindowTitle(tr("References"));
}

void ReferencesPane::open(int row)
{
    if (row < 0 || row >= m_entries.size())
        return;
    const Entry &entry = m_entries.at(row);
    // A document entry has an empty path, so once its window has closed and the guarded pointer is
    // null, the entry does nothing.
    if (entry.document) {
        m_host.activateDocument(entry.document);
        entry.document->Text1->selectLine(entry.line - 1);
    } else if (!entry.path.isEmpty()) {
        showLineOfFile(m_host, entry.path, entry.line);
    }
}

void ReferencesPane::activated(QListWidgetItem *item)
{
    open(m_list->row(item));
}
