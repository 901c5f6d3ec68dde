#pragma once

#include <QObject>

class DocumentHost;
class QWidget;

// Files dropped from a file manager open as with File > Open, wherever in
// the main window they land: on the frame, or on a document's text box,
// which would otherwise take the drop as text and insert the files' paths.
// Watches the widgets it is given through an event filter; anything else
// dropped (text, web addresses) goes on to the widget as before. A child
// of the main window (parent), which it opens the files in through host.
class FileDrops : public QObject {
    Q_OBJECT

public:
    FileDrops(DocumentHost &host, QObject *parent);

    // Takes the drops of local files on widget (which then accepts drops).
    void watch(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DocumentHost &m_host;
};
