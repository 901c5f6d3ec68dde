#pragma once

#include "lang/sprites.h"

#include <QWidget>

// The sprite editor's drawing area: the picture's pixels as cells; a click
// sets a clear pixel or clears a set one, and dragging paints the same value
// over every cell the mouse crosses. Holds its own copy of the picture.
class SpriteGrid : public QWidget {
    Q_OBJECT

public:
    explicit SpriteGrid(QWidget *parent = nullptr);

    const z80lang::Bitmap &picture() const { return m_picture; }
    void setPicture(const z80lang::Bitmap &picture);
    // Screen pixels a cell takes.
    int cellSize() const { return m_cell; }
    // The cell's rectangle, for a click on pixel (x, y).
    QRect cellRect(int x, int y) const;

    QSize sizeHint() const override;

signals:
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint cellAt(const QPoint &point) const;
    void paintCell(const QPoint &cell);

    z80lang::Bitmap m_picture;
    int m_cell = 16;
    uint8_t m_paint = 1;   // what a drag writes: the opposite of the first cell it pressed
    QPoint m_last{-1, -1}; // the cell a drag last painted; none between drags
};
