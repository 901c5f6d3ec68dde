/*
 * Builds the main window's strip of five image buttons, each made from a raised and a pressed
 * bitmap in the program's resources and placed at a fixed pixel rectangle.
 */
#include "app/toolbar.h"

#include "app/imagebutton.h"

namespace {

ImageButton *makeButton(const QString &name, const QString &toolTip, QRect geometry, QWidget *parent)
{
    // A name such as "new" loads ":/toolbar/new_up.bmp" as the raised picture and
    // ":/toolbar/new_dn.bmp" as the pressed one.
    auto *button = new ImageButton(QPixmap(QStringLiteral(":/toolbar/%1_up.bmp").arg(name)),
                                   QPixmap(QStringLiteral(":/toolbar/%1_dn.bmp").arg(name)), toolTip, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    return button;
}

} // namespace

Toolbar::Toolbar(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    // 405 twips at 15 per pixel gives 27 pixels.
    setFixedHeight(27); // 405 twips
    // Positions and sizes from twips at 15 per pixel; a 120-twip gap parts
    // the file buttons from the edit buttons.
    imgFileNewButton = makeButton(QStringLiteral("new"), tr("New File"), {0, 0, 24, 22}, this);
    imgFileOpenButton = makeButton(QStringLiteral("open"), tr("Open File"), {24, 0, 24, 22}, this);
    // Open ends at 24 + 24 = 48; the 120-twip gap is 8 pixels, so Cut starts at 56.
    imgCutButton = makeButton(QStringLiteral("cut"), tr("Cut"), {56, 0, 25, 22}, this);
    imgCopyButton = makeButton(QStringLiteral("copy"), tr("Copy"), {80, 0, 25, 22}, this);
    imgPasteButton = makeButton(QStringLiteral("paste"), tr("Paste"), {104, 0, 25, 22}, this);
}

void Toolbar::setEditButtonsVisible(bool visible)
{
    imgCutButton->setVisible(visible);
    imgCopyButton->setVisible(visible);
    imgPasteButton->setVisible(visible);
}
