/*
 * A QLabel that behaves as a push button with two pictures. Pressing any mouse button shows the
 * pressed picture; dragging with only the left button held swaps pictures as the pointer leaves or
 * re-enters; any release restores the raised one. clicked is emitted only when a left press is
 * released inside the label.
 */
#include "app/imagebutton.h"

#include <QMouseEvent>

ImageButton::ImageButton(const QPixmap &raised, const QPixmap &pressed, const QString &toolTip, QWidget *parent)
    : QLabel(parent)
    , m_raised(raised)
    , m_pressed(pressed)
{
    setToolTip(toolTip);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    showPicture(false);
}

void ImageButton::showPicture(bool pressed)
{
    m_showsPressed = pressed;
    setPixmap(pressed ? m_pressed : m_raised);
}

void ImageButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_leftPressed = true;
    mouseDown(event->buttons());
}

void ImageButton::mouseMoveEvent(QMouseEvent *event)
{
    mouseMove(event->buttons(), event->position());
}

void ImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    mouseUp();
    // A left press followed by a release outside the label, or a release of some other button, is
    // not a click.
    const bool click = event->button() == Qt::LeftButton && m_leftPressed
                       && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_leftPressed = false;
    if (click)
        emitClick();
}

void ImageButton::mouseDown(Qt::MouseButtons)
{
    showPicture(true);
}

void ImageButton::mouseMove(Qt::MouseButtons buttons, const QPointF &pos)
{
    // Any button combination other than the left button alone leaves the picture as it is.
    if (buttons != Qt::LeftButton)
        return;
    // The left edge counts as outside and the top edge as inside.
    const bool outside = pos.x() <= 0 || pos.x() > width() || pos.y() < 0 || pos.y() > height();
    showPicture(!outside);
}

void ImageButton::mouseUp()
{
    showPicture(false);
}

void ImageButton::emitClick()
{
    // Repainted at once, so the raised picture shows before the slots connected to clicked run.
    repaint();
    emit clicked();
}
