#pragma once

#include "debug/machinesnapshot.h"
#include "debug/sourcemap.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class DocumentHost;
class LineProfile;
class QLabel;
class QStatusBar;
class Ti82Window;
class frmNotePad;

// Shows the machine where it stands: the registers, memory, call stack and
// watches of the TI-82 window, the cycles in the main window's status bar,
// the line of a stop marked in its document (an include is opened for it),
// and a run's cycle profile as heat in the margins of the open documents.
// Owned by the session; the cycle counter is a child of the status bar; the
// window is the session's.
class StopView : public QObject {
    Q_OBJECT

public:
    StopView(DocumentHost &host, Ti82Window &window, QStatusBar *statusBar, QObject *parent);

    // Empties the panes and hides the cycles: a new run starts.
    void clear();
    // The machine while it runs, a few times a second.
    void showRunning(const MachineSnapshot &snapshot, const SourceMap &map);
    // The machine at a stop; the watches are the list of program's.
    void showStop(const MachineSnapshot &snapshot, const std::shared_ptr<const SourceMap> &map, const QString &program);
    // The machine after the user edited its registers or memory at a stop.
    void showEdited(const MachineSnapshot &snapshot, const std::shared_ptr<const SourceMap> &map);
    // Marks line (from 1) of the file at path as where the program stands,
    // without selecting it; no location: no mark.
    void markLine(const std::optional<SourceLocation> &location);
    // The Hottest lines list and the heat in the margins of the program's open documents.
    void showProfile(const LineProfile &profile, const SourceMap &map);

    QLabel *cycleCounter() const { return m_cycles; }
    const MachineSnapshot &lastStop() const { return m_snapshot; }

private:
    void showMachine(const MachineSnapshot &snapshot, const SourceMap &map, bool atStop);
    void showCycles();

    DocumentHost &m_host;
    Ti82Window &m_window;
    QLabel *m_cycles;
    MachineSnapshot m_snapshot;
    QPointer<frmNotePad> m_markedDocument;
    quint64 m_cyclesAtStop = 0;
};
