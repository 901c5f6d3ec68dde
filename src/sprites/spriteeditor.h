#pragma once

#include "lang/sprites.h"

#include <QDialog>

class QSpinBox;
class SpriteGrid;

// The sprite editor: the picture as a grid to draw on, with shift, flip,
// rotate and invert, and its width (whole bytes) and height. OK keeps the
// picture, Cancel drops it. Owns its grid and buttons as child widgets.
class SpriteEditor : public QDialog {
    Q_OBJECT

public:
    SpriteEditor(const z80lang::Bitmap &picture, const QString &title, QWidget *parent = nullptr);

    z80lang::Bitmap picture() const;
    SpriteGrid *grid() const { return m_grid; }
    QSpinBox *widthBox() const { return m_width; }
    QSpinBox *heightBox() const { return m_height; }

    // What the buttons do, so that a test can press them by name too.
    void shift(int dx, int dy);
    void flip(bool horizontally);
    void rotate();
    void invert();

private:
    void setPicture(const z80lang::Bitmap &picture);
    void sizeChosen();

    SpriteGrid *m_grid;
    QSpinBox *m_width;
    QSpinBox *m_height;
};
