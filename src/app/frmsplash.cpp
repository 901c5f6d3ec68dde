/*
 * Builds the fixed-size splash dialog: a picture label fills the window and carries the Continue
 * button and the credit label as its children. Continue emits continueRequested and then closes
 * the window.
 */
#include "app/frmsplash.h"

#include <QLabel>
#include <QPushButton>

// Title bar with a close button only, and no resizing.
frmSplash::frmSplash(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setWindowTitle(tr("Quillon"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/quillon82.png")));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    setFont(font);
    // Twips at 15 per pixel: placed at 1860, 705; client 6015 x 5280.
    move(124, 47);
    setFixedSize(401, 352);

    Pic = new QLabel(this);
    // Starts one pixel above the window and is one pixel taller than it.
    Pic->setGeometry(0, -1, 401, 353);
    const QPixmap picture(QStringLiteral(":/splash/splash.png"));
    Pic->setPixmap(picture);
    // The window is a pixel or two larger than the picture: fill the rest in
    // the picture's own edge colour rather than a light seam.
    if (!picture.isNull()) {
        QPalette background = Pic->palette();
        // The fill colour is the picture's bottom-left pixel.
        background.setColor(QPalette::Window, picture.toImage().pixelColor(0, picture.height() - 1));
        Pic->setPalette(background);
        Pic->setAutoFillBackground(true);
    }
    Pic->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Pic->setFocusPolicy(Qt::StrongFocus);

    cmdOK = new QPushButton(tr("Continue..."), Pic);
    cmdOK->setGeometry(160, 280, 81, 17);
    // Neither default nor auto-default, so only a click or a key press on the button itself
    // triggers it.
    cmdOK->setAutoDefault(false);
    cmdOK->setDefault(false);

    lblNfo = new QLabel(tr("by the Quillon team"), Pic);
    lblNfo->setGeometry(136, 216, 137, 17);
    lblNfo->setAlignment(Qt::AlignCenter);
    lblNfo->setFrameShape(QFrame::Box);
    lblNfo->setAutoFillBackground(true);
    QPalette palette = lblNfo->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::red);
    lblNfo->setPalette(palette);
    QFont bold = font;
    bold.setBold(true);
    lblNfo->setFont(bold);

    setTabOrder(Pic, cmdOK);
    // Focus starts on the picture, not on the button.
    Pic->setFocus();
    connect(cmdOK, &QPushButton::clicked, this, &frmSplash::cmdOK_Click);
}

void frmSplash::cmdOK_Click()
{
    // Emitted before close, so receivers act while the splash is still open.
    emit continueRequested();
    close();
}
