/*
 * Every change goes through setVisible, which stores the state and emits visibilityChanged, even
 * when the value does not change.
 */
#include "documents/editbuttons.h"

void EditButtons::hideAfterLastDocument()
{
    setVisible(false);
    m_hidden = true;
}

void EditButtons::show()
{
    setVisible(true);
}

void EditButtons::showAgain()
{
    if (!m_hidden)
        return;
    setVisible(true);
    m_hidden = false;
}

void EditButtons::setVisible(bool visible)
{
    m_visible = visible;
    emit visibilityChanged(visible);
}
