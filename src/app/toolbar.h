#pragma once

#include <QWidget>

class ImageButton;

// The toolbar strip of the main window: New and Open, a gap, then Cut, Copy
// and Paste. Owns its five image buttons; the main window shows and hides
// the strip, and the edit buttons as EditorState's EditButtons say.
class Toolbar : public QWidget {
    Q_OBJECT

public:
    explicit Toolbar(QWidget *parent);

    ImageButton *imgFileNewButton = nullptr;
    ImageButton *imgFileOpenButton = nullptr;
    ImageButton *imgCutButton = nullptr;
    ImageButton *imgCopyButton = nullptr;
    ImageButton *imgPasteButton = nullptr;

    // Shows or hides the Cut, Copy and Paste buttons together.
    void setEditButtonsVisible(bool visible);
};
