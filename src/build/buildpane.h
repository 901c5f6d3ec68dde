#pragma once

#include "build/buildpaths.h"

#include <QDockWidget>

#include <optional>

class DocumentHost;
class QListWidget;
class QListWidgetItem;

// The Build pane: a dock at the bottom of the main window, hidden until a
// build runs, that shows what the batch prints as it prints it, then the
// outcome and the time taken. Lines that name a file and a line (the
// assembler's "FILE line NNNN: MESSAGE" and the common "FILE:LINE:") are
// marked; activating one shows that line of that file in its document
// window, opening the file if need be. The main window owns the pane; the
// pane keeps no document windows, only paths.
class BuildPane : public QDockWidget {
    Q_OBJECT

public:
    // A dock of parent (the main window), reaching documents through host.
    BuildPane(DocumentHost &host, QWidget *parent);

    // A place in a file that a message names; line counts from 1.
    struct Location {
        QString file;
        int line = 0;
    };
    // The file and line a line of the batch's output names, if it names one.
    static std::optional<Location> parseMessage(const QString &text);

    // Clears the pane for a build of paths and shows it.
    void beginBuild(const BuildPaths &paths);
    // Adds output of the batch; lines show as soon as they are complete.
    void appendOutput(const QByteArray &bytes);
    // Adds the outcome line after the rest of the output.
    void endBuild(const QString &outcome, bool succeeded);

    // The lines shown.
    QListWidget *lines() const { return m_lines; }
    // True when the line at row is a marked message.
    bool isMessage(int row) const;
    // The file (the user's own, not its copy in exec/) and line of the message at row.
    std::optional<Location> messageLocation(int row) const;
    // Shows the place the message at row names: activates its document
    // window (opening the file when no window shows it) and selects the line.
    void goToMessage(int row);
    // F4 and Shift+F4: the next or previous message after the current line, round the end.
    void nextMessage();
    void previousMessage();

private:
    void addLine(const QString &text);
    void stepMessage(int direction);
    void lineActivated(QListWidgetItem *item);
    QString userFile(const QString &named) const;

    DocumentHost &m_host;
    QListWidget *m_lines = nullptr;
    BuildPaths m_paths;
    QByteArray m_partialLine;
};
