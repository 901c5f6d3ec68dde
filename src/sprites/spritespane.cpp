/*
 * Fills a dock list with the sprites of the active document and of its includes, and rebuilds the
 * list in refresh. showDocument sends the document's change signals to a 300 ms single-shot timer:
 * each change restarts it, so the list is read again only after a pause, and only while the pane
 * is visible. refresh reads the document's own lines, then rebuilds each include's lines from the
 * latest analysis records and reads those too; each entry becomes an icon captioned with its label
 * and size. A click maps a row to its entry to show the label line, and a double-click edits one
 * of the document's own sprites through the PictureEditor.
 */
#include "sprites/spritespane.h"

#include "codemodel/codemodel.h"
#include "codemodel/documentcodemodel.h"
#include "codemodel/spriteimage.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/filecommands.h"
#include "lang/analysis.h"
#include "sprites/pictureeditor.h"
#include "sprites/spritecommands.h"

#include <QFileInfo>
#include <QListWidget>

#include <map>

namespace {

constexpr int IconSize = 64;

} // namespace

SpritesPane::SpritesPane(DocumentHost &host, QWidget *parent)
    : QDockWidget(tr("Sprites"), parent)
    , m_host(host)
    , m_list(new QListWidget(this))
    , m_ownEditor(std::make_unique<DialogPictureEditor>())
    , m_editor(m_ownEditor.get())
{
    setObjectName(QStringLiteral("SpritesPane"));
    toggleViewAction()->setText(tr("S&prites"));
    m_list->setViewMode(QListView::IconMode);
    // The icon area is twice as wide as it is high, at 128 by 64.
    m_list->setIconSize(QSize(IconSize * 2, IconSize));
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setWordWrap(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    setWidget(m_list);
    // Items are added in m_entries order, so a list row is also an index into m_entries.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { open(m_list->row(item)); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) { edit(m_list->row(item)); });
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(300);
    // A hidden pane reads nothing; it catches up when it shows.
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        // A timeout while the pane is hidden reads nothing; visibilityChanged below reads the
        // document when the pane shows again.
        if (isVisible())
            refresh();
    });
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            refresh();
    });
}

SpritesPane::~SpritesPane() = default;

void SpritesPane::showDocument(frmNotePad *document)
{
    // Returning here keeps a repeated call from connecting the same signals twice.
    if (document == m_document)
        return;
    // Dropping the old document's connections stops its edits from restarting the timer.
    for (const QMetaObject::Connection &c : std::as_const(m_documentConnections))
        disconnect(c);
    m_documentConnections.clear();
    m_document = document;
    if (document) {
        // Reading is quick, but not at every key: a pause in typing is enough.
        m_documentConnections << connect(document->Text1, &TextBox::changed, &m_refresh, qOverload<>(&QTimer::start));
        m_documentConnections << connect(document, &frmNotePad::assemblyChanged, &m_refresh,
                                         qOverload<>(&QTimer::start));
    }
    refresh();
}

void SpritesPane::refresh()
{
    // Stopping the timer keeps a pending timeout from reading everything again right after this.
    m_refresh.stop();
    m_entries.clear();
    m_list->clear();
    if (!m_document)
        return;
    // The document's own sprites get an empty path, which open and edit treat as the document
    // itself.
    for (z80lang::Sprite &s : z80lang::readSprites(documentLines(m_document->Text1->characters())))
        m_entries.append({QString(), std::move(s)});
    // The includes as the latest assembly read them.
    if (const DocumentCodeModel *code = m_document->codeModel()) {
        // With no code model, or no analysis yet, only the document's own sprites are listed.
        if (const std::shared_ptr<const CodeModel> model = code->latest(); model && model->analysis()) {
            std::map<std::string, std::vector<std::string>> includes;
            for (const z80asm::LineRecord &r : model->analysis()->result().lines) {
                // Main-file lines were already read from the text itself. Line numbers outside 1
                // to 1000000 are skipped, which bounds the resize below.
                if (r.inMain || r.path.empty() || r.line < 1 || r.line > 1000000)
                    continue;
                std::vector<std::string> &lines = includes[r.path];
                if (lines.size() < size_t(r.line))
                    lines.resize(size_t(r.line));
                lines[size_t(r.line - 1)] = r.text;
            }
            // std::map orders the includes by path, so they follow the document's own sprites in
            // path order.
            for (const auto &[path, lines] : includes) {
                for (z80lang::Sprite &s : z80lang::readSprites(lines, path))
                    m_entries.append({QString::fromStdString(path), std::move(s)});
            }
        }
    }
    for (const Entry &entry : std::as_const(m_entries)) {
        const z80lang::Sprite &s = entry.sprite;
        QString text = QString::fromStdString(s.table.label) + QLatin1Char('\n') + QString::fromStdString(s.sizeText());
        // Only an include's sprites have their file name added after the size.
        if (!entry.path.isEmpty())
            text += QLatin1Char(' ') + QFileInfo(entry.path).fileName();
        // The scale is for 64-pixel icons.
        const int scale = spriteimage::scaleFor(s.image.width, s.image.height, IconSize);
        auto *item = new QListWidgetItem(QIcon(QPixmap::fromImage(spriteimage::imageOf(s, scale))), text);
        item->setToolTip(QString::fromUtf8(z80lang::spriteText(s)));
        m_list->addItem(item);
    }
}

void SpritesPane::open(int row)
{
    if (row < 0 || row >= m_entries.size())
        return;
    const Entry &entry = m_entries.at(row);
    if (entry.path.isEmpty()) {
        if (!m_document)
            return;
        m_host.activateDocument(m_document);
        m_document->Text1->selectLine(entry.sprite.table.labelLine);
    } else {
        showLineOfFile(m_host, entry.path, entry.sprite.table.labelLine + 1);
    }
}

void SpritesPane::edit(int row)
{
    // Only the document's own sprites can be edited: an include's rows are in another file.
    if (row < 0 || row >= m_entries.size() || !m_entries.at(row).path.isEmpty() || !m_document)
        return;
    // The guarded pointer turns null if the document closes while it is being activated or edited.
    // In that case editSprite is skipped, and the list is read again only if the pane still shows
    // that same document.
    QPointer<frmNotePad> document = m_document;
    open(row);
    if (document)
        editSprite(*document, *m_editor);
    if (document == m_document)
        refresh();
}
