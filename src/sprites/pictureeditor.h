#pragma once

#include "lang/sprites.h"

#include <QString>

#include <optional>

class QWidget;

// Where the sprite commands have a picture edited: the sprite editor for the
// user, a script in tests. Nothing when the user cancelled.
class PictureEditor {
public:
    virtual ~PictureEditor() = default;
    virtual std::optional<z80lang::Bitmap> edit(const z80lang::Bitmap &picture, const QString &title,
                                                QWidget *parent) = 0;
};

// The sprite editor, shown modal to parent.
class DialogPictureEditor final : public PictureEditor {
public:
    std::optional<z80lang::Bitmap> edit(const z80lang::Bitmap &picture, const QString &title, QWidget *parent) override;
};
