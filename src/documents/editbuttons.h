#pragma once

#include <QObject>

// Whether the toolbar's Cut, Copy and Paste buttons show, and the flag
// editButtonsHidden behind them: the one place that changes either. The
// toolbar follows visibilityChanged. Owned by EditorState.
class EditButtons : public QObject {
    Q_OBJECT

public:
    bool visible() const { return m_visible; }
    // Set when the last document closed and hid the buttons; cleared when
    // Open, a recent file or a build message shows them again.
    bool editButtonsHidden() const { return m_hidden; }

    // The last document closed: hides the buttons and sets the flag.
    void hideAfterLastDocument();
    // File > New: shows the buttons; the flag stays as it is.
    void show();
    // Open, a recent file or a build message opened a file: when the flag is
    // set, shows the buttons and clears it (also when the file could not be read).
    void showAgain();

signals:
    void visibilityChanged(bool visible);

private:
    void setVisible(bool visible);

    bool m_visible = true;
    bool m_hidden = false;
};
