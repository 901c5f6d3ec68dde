/*
 * Shows the sprite editor modal on the picture; returns the edited picture, or nothing unless the
 * dialog was accepted.
 */
#include "sprites/pictureeditor.h"

#include "sprites/spriteeditor.h"

std::optional<z80lang::Bitmap> DialogPictureEditor::edit(const z80lang::Bitmap &picture, const QString &title,
                                                         QWidget *parent)
{
    SpriteEditor editor(picture, title, parent);
    if (editor.exec() != QDialog::Accepted)
        return std::nullopt;
    return editor.picture();
}
