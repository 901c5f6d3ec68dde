#pragma once

#include <QDialog>

#include <array>

class DocumentHost;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The find dialog: what to find, match case and direction, with Find (which
// searches the active document and leaves the dialog open) and Cancel. It
// reads and writes the program's search state; it is modal to the main
// window and lives for one Search > Find. Owns its controls.
class frmFind : public QDialog {
    Q_OBJECT

public:
    // Builds the dialog as a child of parent (the main window) and runs Form_Load.
    frmFind(DocumentHost &host, QWidget *parent);

    QLabel *const Label1;
    QLineEdit *const Text1;
    QPushButton *const cmdFind;
    QPushButton *const cmdcancel;
    QCheckBox *const chkCase;
    QGroupBox *const Frame1;
    // 0 up, 1 down, inside Frame1.
    const std::array<QRadioButton *, 2> optDirection;

protected:
    // Esc presses Cancel, so it carries the typed text as Cancel does; the
    // close box still copies nothing.
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void Text1_Change();
    void chkCase_Click();
    void optDirection_Click(int index);
    void cmdFind_Click();
    void cmdCancel_Click();

private:
    void Form_Load();

    DocumentHost &m_host;
};
