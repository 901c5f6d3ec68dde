#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The splash window shown first: the picture, a credit line and
// "Continue...", which asks for the main window and closes the splash.
// Owns its controls.
class frmSplash : public QWidget {
    Q_OBJECT

public:
    explicit frmSplash(QWidget *parent = nullptr);

    QLabel *Pic = nullptr;
    QPushButton *cmdOK = nullptr;
    QLabel *lblNfo = nullptr;

signals:
    // "Continue..." was pressed: the main window is to be shown now.
    void continueRequested();

private slots:
    void cmdOK_Click();
};
