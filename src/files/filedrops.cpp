#include "files/filedrops.h"

#include "documents/documenthost.h"
#include "files/filecommands.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

// The local files a drop carries; empty when it carries anything else.
QStringList droppedFiles(const QMimeData *data)
{
    QStringList paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

FileDrops::FileDrops(DocumentHost &host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
}

void FileDrops::watch(QWidget *widget)
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool FileDrops::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = droppedFiles(drop->mimeData());
        if (paths.isEmpty())
            break;
        drop->acceptProposedAction();
        // The file manager waits for the drop to end: no message box may hold it.
        if (event->type() == QEvent::Drop)
            QTimer::singleShot(0, this, [this, paths] { openFiles(m_host, paths); });
        return true;
    }
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
