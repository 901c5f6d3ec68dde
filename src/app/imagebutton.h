#pragma once

#include <QLabel>
#include <QPixmap>

// One picture button of the toolbar strip: a plain image that makes its
// pressed look by hand, swapping between its raised and pressed twins while
// the mouse holds it, and emits clicked() when the left button is pressed
// and released over it.
class ImageButton : public QLabel {
    Q_OBJECT

public:
    ImageButton(const QPixmap &raised, const QPixmap &pressed, const QString &toolTip, QWidget *parent);

    // True while the pressed twin's picture is shown.
    bool showsPressed() const { return m_showsPressed; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void mouseDown(Qt::MouseButtons buttons);
    void mouseMove(Qt::MouseButtons buttons, const QPointF &pos);
    void mouseUp();
    void emitClick();
    void showPicture(bool pressed);

    const QPixmap m_raised;  // the raised twin, never shown itself
    const QPixmap m_pressed; // the pressed twin, never shown itself
    bool m_showsPressed = false;
    bool m_leftPressed = false;
};
