/*
 * Shows a bitmap as a grid of square cells and lets the left mouse button edit it. setPicture asks
 * spriteimage::scaleFor for a cell size with 384 as its bound, then resizes and repaints the
 * widget. paintEvent fills each cell by its pixel, draws thin grid lines, and draws darker lines
 * every 8 columns. A press picks the value to paint from the cell under it, a move paints every
 * cell along the line from the last one, and a release ends the drag. paintCell writes only pixels
 * that change and emits pictureChanged for each of them.
 */
#include "sprites/spritegrid.h"

#include "codemodel/spriteimage.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

SpriteGrid::SpriteGrid(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SpriteGrid::setPicture(const z80lang::Bitmap &picture)
{
    m_picture = picture;
    m_cell = spriteimage::scaleFor(picture.width, picture.height, 384);
    // At least 4 screen pixels per cell, whatever scaleFor returns.
    m_cell = std::max(m_cell, 4);
    // The scroll area does not resize the grid, so the grid takes its new sizeHint itself.
    updateGeometry();
    adjustSize();
    update();
}

QRect SpriteGrid::cellRect(int x, int y) const
{
    return QRect(x * m_cell, y * m_cell, m_cell, m_cell);
}

QSize SpriteGrid::sizeHint() const
{
    // The +1 keeps the last grid line, drawn at width*cell, inside the widget: 8 cells of 16 give
    // 129.
    return QSize(m_picture.width * m_cell + 1, m_picture.height * m_cell + 1);
}

void SpriteGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int y = 0; y < m_picture.height; ++y) {
        for (int x = 0; x < m_picture.width; ++x)
            painter.fillRect(cellRect(x, y), spriteimage::shadeColour(m_picture.at(x, y) ? 1 : 0, 2));
    }
    painter.setPen(QColor(0x90, 0x9C, 0x88));
    for (int x = 0; x <= m_picture.width; ++x)
        painter.drawLine(x * m_cell, 0, x * m_cell, m_picture.height * m_cell);
    for (int y = 0; y <= m_picture.height; ++y)
        painter.drawLine(0, y * m_cell, m_picture.width * m_cell, y * m_cell);
    // Byte boundaries, so the rows' values can be read off the grid.
    painter.setPen(QColor(0x50, 0x60, 0x50));
    for (int x = 8; x < m_picture.width; x += 8)
        painter.drawLine(x * m_cell, 0, x * m_cell, m_picture.height * m_cell);
}

void SpriteGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint cell = cellAt(event->position().toPoint());
    // A press outside the picture starts no drag, because m_last stays at -1.
    if (cell.x() < 0 || cell.y() < 0 || cell.x() >= m_picture.width || cell.y() >= m_picture.height)
        return;
    // The drag writes the opposite of the pressed pixel, so dragging from a set pixel clears the
    // cells it crosses.
    m_paint = m_picture.at(cell.x(), cell.y()) ? 0 : 1;
    m_last = cell;
    paintCell(cell);
}

void SpriteGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_last.x() < 0)
        return;
    // A quick drag skips cells between two moves: paint the line between them.
    const QPoint cell = cellAt(event->position().toPoint());
    // Steps is the larger of the two distances. From (2,3) to (6,5) it is 4, and the cells painted
    // are (3,3), (4,4), (5,4) and (6,5). The same cell gives 0 steps and paints nothing. Cells off
    // the grid are dropped in paintCell, so a drag that leaves the grid and comes back still draws
    // a joined line.
    const int steps = std::max(std::abs(cell.x() - m_last.x()), std::abs(cell.y() - m_last.y()));
    for (int i = 1; i <= steps; ++i) {
        paintCell(
            QPoint(m_last.x() + (cell.x() - m_last.x()) * i / steps, m_last.y() + (cell.y() - m_last.y()) * i / steps));
    }
    m_last = cell;
}

void SpriteGrid::mouseReleaseEvent(QMouseEvent *)
{
    // After a release, a move with the button held paints nothing until a press lands inside the
    // grid again.
    m_last = QPoint(-1, -1);
}

QPoint SpriteGrid::cellAt(const QPoint &point) const
{
    // Floor division, so a point left of or above the grid is outside it.
    const auto cell = [this](int v) { return v < 0 ? -1 : v / m_cell; };
    // With cells of 16, x = -3 would divide to 0, the first column; the lambda maps it to -1
    // instead.
    return QPoint(cell(point.x()), cell(point.y()));
}

void SpriteGrid::paintCell(const QPoint &cell)
{
    if (cell.x() < 0 || cell.y() < 0 || cell.x() >= m_picture.width || cell.y() >= m_picture.height)
        return;
    // Pixels are stored row by row: the index is y*width+x.
    uint8_t &pixel = m_picture.pixels[size_t(cell.y()) * size_t(m_picture.width) + size_t(cell.x())];
    // An unchanged pixel is neither redrawn nor signalled, so going back over painted cells emits
    // nothing.
    if (pixel == m_paint)
        return;
    pixel = m_paint;
    update(cellRect(cell.x(), cell.y()));
    emit pictureChanged();
}
