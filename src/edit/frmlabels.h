#pragma once

#include "codemodel/codemodel.h"

#include <QDialog>
#include <QList>

class QLineEdit;
class QListWidget;

// Search > Labels: the names the document's program defines, narrowed as
// the user types into the filter box; Enter (or a double click) chooses the
// highlighted one. Owns its controls.
class frmLabels : public QDialog {
    Q_OBJECT

public:
    frmLabels(const QList<ProgramSymbol> &symbols, QWidget *parent = nullptr);

    QLineEdit *const txtFilter;
    QListWidget *const lstLabels;

    // The symbol chosen, once the dialog was accepted.
    std::optional<ProgramSymbol> chosen() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFilter(const QString &filter);

    QList<ProgramSymbol> m_symbols;
};
