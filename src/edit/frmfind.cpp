/*
 * Builds the Find dialog from fixed twip positions and links each control to a handler that writes
 * the program's shared search state through m_host. Typing sets searchRestart and turns Find on
 * only for non-empty text. The case box and the direction buttons store their values as they
 * change. Find copies the text and runs one findText step with the dialog still open, while Cancel
 * copies the text and case before closing. Form_Load must run after the connections are made,
 * because it relies on toggled reaching the direction handler.
 */
#include "edit/frmfind.h"

#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "edit/findcommands.h"
#include "platform/designfont.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The dialog was laid out in twips, 15 to a pixel.
QRect twips(int left, int top, int width, int height)
{
    // Each value is rounded to the nearest pixel: twips(120, 240, 975, 255) gives x 8, y 16, width
    // 65, height 17.
    return QRect(qRound(left / 15.0), qRound(top / 15.0), qRound(width / 15.0), qRound(height / 15.0));
}

// Names, positions and sets the tool-tip of a new control and hands it back, so each control can
// be built inside the constructor's member list; an empty toolTip clears it.
template <typename Control>
Control *place(Control *control, const char *name, const QRect &geometry, const QString &toolTip = {})
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    control->setToolTip(toolTip);
    return control;
}

} // namespace

// Members are built in their declaration order, so Frame1 exists before optDirection, whose
// buttons are its children and are placed in its coordinates.
frmFind::frmFind(DocumentHost &host, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , Label1(place(new QLabel(tr("Fi&nd What:"), this), "Label1", twips(120, 240, 975, 255)))
    , Text1(place(new QLineEdit(this), "Text1", twips(1200, 120, 2415, 500), tr("Text to Find")))
    , cmdFind(place(new QPushButton(tr("&Find"), this), "cmdFind", twips(3720, 120, 1092, 372), tr("Start Search")))
    , cmdcancel(
          place(new QPushButton(tr("Cancel"), this), "cmdcancel", twips(3720, 600, 1092, 372), tr("Return to Notepad")))
    , chkCase(
          place(new QCheckBox(tr("Match &Case"), this), "chkCase", twips(120, 720, 1335, 495), tr("Case Sensitivity")))
    , Frame1(place(new QGroupBox(tr("Direction"), this), "Frame1", twips(1560, 720, 2052, 612)))
    , optDirection{place(new QRadioButton(tr("&Up"), Frame1), "optDirection0", twips(240, 240, 612, 252),
                         tr("Search to Beginning of Document")),
                   place(new QRadioButton(tr("&Down"), Frame1), "optDirection1", twips(960, 240, 852, 252),
                         tr("Search to End of Document"))}
    , m_host(host)
{
    setWindowTitle(tr("Find"));
    // The dialog has no icon. A null icon would fall back to the program's,
    // and X11 has no "none": a clear one shows nothing.
    QPixmap clear(16, 16);
    clear.fill(Qt::transparent);
    setWindowIcon(QIcon(clear));
    setFont(designFont());
    // 4950 by 1395 twips is 330 by 93 pixels, fixed so the dialog cannot be resized.
    setFixedSize(twips(0, 0, 4950, 1395).size());
    move(twips(2655, 3585, 0, 0).topLeft());

    Label1->setBuddy(Text1);
    cmdFind->setDefault(true);
    // Down is checked before any handler is connected, so this default writes nothing to the
    // search state; Form_Load settles the real direction.
    optDirection[1]->setChecked(true);
    QWidget::setTabOrder(Text1, chkCase);
    QWidget::setTabOrder(chkCase, optDirection[0]);
    QWidget::setTabOrder(optDirection[0], optDirection[1]);
    QWidget::setTabOrder(optDirection[1], cmdFind);
    QWidget::setTabOrder(cmdFind, cmdcancel);
    Text1->setFocus();

    connect(Text1, &QLineEdit::textChanged, this, &frmFind::Text1_Change);
    // toggled, not clicked: ticking the box from code runs the handler too.
    connect(chkCase, &QCheckBox::toggled, this, &frmFind::chkCase_Click);
    for (int index = 0; index < int(optDirection.size()); ++index) {
        // When the choice moves, both buttons emit toggled, one of them with false; only the
        // button turned on stores its index.
        connect(optDirection[index], &QRadioButton::toggled, this, [this, index](bool checked) {
            if (checked)
                optDirection_Click(index);
        });
    }
    connect(cmdFind, &QPushButton::clicked, this, &frmFind::cmdFind_Click);
    connect(cmdcancel, &QPushButton::clicked, this, &frmFind::cmdCancel_Click);

    Form_Load();
}

void frmFind::Form_Load()
{
    // Text1 starts empty, so Find starts off; text put into Text1 later runs Text1_Change, which
    // turns it on.
    cmdFind->setEnabled(false);
    const int direction = m_host.state().search().searchDirection;
    if (direction >= 0 && direction < int(optDirection.size())) {
        QRadioButton *chosen = optDirection[direction];
        // A button that is already checked emits no toggled, so its handler is called directly;
        // otherwise checking it emits toggled and the connected lambda stores the index. A stored
        // direction outside 0 to 1 leaves Down checked and the state untouched.
        if (chosen->isChecked())
            optDirection_Click(direction);
        else
            chosen->setChecked(true);
    }
}

void frmFind::Text1_Change()
{
    // Any edit to the text makes the next search start over instead of continuing from the last
    // match.
    m_host.state().search().searchRestart = true;
    cmdFind->setEnabled(!Text1->text().isEmpty());
}

void frmFind::chkCase_Click()
{
    m_host.state().search().searchMatchCase = chkCase->isChecked() ? 1 : 0;
}

void frmFind::optDirection_Click(int index)
{
    m_host.state().search().searchDirection = index;
}

void frmFind::cmdFind_Click()
{
    m_host.state().search().searchText = Text1->text().toLatin1();
    findText(m_host);
}

void frmFind::cmdCancel_Click()
{
    SearchState &search = m_host.state().search();
    // Text and case are kept even though the dialog is cancelled; the direction was already stored
    // as it changed.
    search.searchText = Text1->text().toLatin1();
    search.searchMatchCase = chkCase->isChecked() ? 1 : 0;
    reject();
}

void frmFind::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Clicking runs cmdCancel_Click, so the typed text is kept; Esc with a modifier goes on to
        // QDialog's own handling.
        cmdcancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
