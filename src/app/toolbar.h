#pragma once

#include <QWidget>

class frmMDI;
class ImageButton;
class QAction;

// The toolbar strip of the main window: New and Open, a gap, then Cut, Copy
// and Paste. Owns its five image buttons.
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

// Options > Toolbar of the main window or of a document window: inverts the
// item's check mark, carries it to the main window's item and shows or hides
// the strip to match.
void ToggleToolbar(frmMDI &mdi, QAction *item);
