/*
 * Fills the debugger's panes from machine snapshots: showStop at a stop, showRunning for a look
 * while running, showEdited after the user changed values, and clear when a run starts. It keeps
 * the last stop's snapshot and its cycle count, so the status bar can show the cycles since the
 * previous stop. It also remembers the one notepad window whose line is marked, so markLine can
 * unmark it. showProfile pushes per-line heat into every open editor.
 */
#include "debug/stopview.h"

#include "debug/disassemblypane.h"
#include "debug/lineprofile.h"
#include "debug/memoryview.h"
#include "debug/profilepane.h"
#include "debug/registerspane.h"
#include "debug/ti82window.h"
#include "debug/watchpane.h"
#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/filecommands.h"

#include <QLabel>
#include <QListWidget>
#include <QStatusBar>

StopView::StopView(DocumentHost &host, Ti82Window &window, QStatusBar *statusBar, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_window(window)
    , m_cycles(new QLabel(statusBar))
{
    // A permanent widget sits at the right of the status bar and is not covered by temporary
    // messages; the label stays hidden until a snapshot gives it cycles.
    statusBar->addPermanentWidget(m_cycles);
    m_cycles->hide();
}

void StopView::clear()
{
    // With zero cycles at the stop, the next stop reports all its cycles as "since".
    m_cyclesAtStop = 0;
    m_snapshot = MachineSnapshot{};
    m_window.registers()->clear();
    m_window.memory()->setMemory({}, {});
    m_window.callStack()->clear();
    m_window.disassembly()->clear();
    m_cycles->hide();
}

void StopView::showRunning(const MachineSnapshot &snapshot, const SourceMap &map)
{
    // A look while running leaves m_snapshot and m_cyclesAtStop at the last stop, so showEdited
    // and showCycles still work from it.
    showMachine(snapshot, map, false);
}

void StopView::showStop(const MachineSnapshot &snapshot, const std::shared_ptr<const SourceMap> &shared,
                        const QString &program)
{
    const SourceMap &map = *shared;
    m_snapshot = snapshot;
    showMachine(snapshot, map, true);
    // The new map first: switching lists works the values out at once.
    m_window.watches()->update(snapshot, shared);
    m_window.watches()->setProgram(program);
    m_window.disassembly()->show(snapshot, map);
    // Where no source line stands, the instructions are what there is to see.
    if (snapshot.state == MachineSnapshot::State::Paused && !map.location(snapshot.registers.pc))
        m_window.showPane(m_window.disassembly());
    // Runs last, once m_snapshot holds the new count, and moves m_cyclesAtStop forward for the
    // next stop.
    showCycles();
}

void StopView::showEdited(const MachineSnapshot &snapshot, const std::shared_ptr<const SourceMap> &shared)
{
    const SourceMap &map = *shared;
    // The panes show the edit already; what is worked out from the machine follows it.
    m_snapshot.registers = snapshot.registers;
    // Only the machine's contents are taken; the state, call stack and cycles stay as they were at
    // the stop, so an edit does not count as a new stop.
    m_snapshot.memory = snapshot.memory;
    m_snapshot.disassembly = snapshot.disassembly;
    m_window.watches()->update(m_snapshot, shared);
    m_window.disassembly()->show(m_snapshot, map);
}

void StopView::showMachine(const MachineSnapshot &snapshot, const SourceMap &map, bool atStop)
{
    const ti82::Registers &r = snapshot.registers;
    // atStop false marks changes against the previous stop without making this look the new one.
    m_window.registers()->setRegisters(r, atStop);
    // The lambda resolves a register name typed in the memory view; r is captured by copy, and
    // names match exactly, so "hl" finds nothing.
    m_window.memory()->setMemory(
        snapshot.memory,
        [r](const QString &name) -> std::optional<quint16> {
            const struct {
                const char *name;
                quint16 value;
            } registers[] = {{"AF", r.af}, {"BC", r.bc}, {"DE", r.de}, {"HL", r.hl},
                             {"IX", r.ix}, {"IY", r.iy}, {"SP", r.sp}, {"PC", r.pc}};
            for (const auto &entry : registers) {
                if (name == QLatin1String(entry.name))
                    return entry.value;
            }
            return std::nullopt;
        },
        atStop);
    QListWidget *stack = m_window.callStack();
    stack->clear();
    // Each entry keeps its address, so a double-click can show its line.
    const auto addEntry = [stack](const QString &text, quint16 address) {
        auto *item = new QListWidgetItem(text, stack);
        item->setData(Qt::UserRole, address);
    };
    // The top entry is where the program is now; callStack is walked from its end, so its last
    // frame is listed right below it.
    addEntry(map.nameOf(r.pc), r.pc);
    for (auto frame = snapshot.callStack.rbegin(); frame != snapshot.callStack.rend(); ++frame)
        addEntry(frame->interrupt ? tr("%1 (interrupt)").arg(map.nameOf(frame->from)) : map.nameOf(frame->from),
                 frame->from);
    // Only a look while running sets the label here; at a stop, showCycles writes it with the
    // difference.
    if (!atStop) {
        m_cycles->setText(tr("Cycles: %1 (running)").arg(snapshot.cycles));
        m_cycles->show();
    }
}

void StopView::showCycles()
{
    // If the count went down, since is 0 rather than wrapping round as an unsigned number.
    // Example: 1200 at the last stop and 1500 now gives "+300".
    const quint64 since = m_snapshot.cycles - std::min(m_cyclesAtStop, m_snapshot.cycles);
    m_cycles->setText(tr("Cycles: %1 (+%2 since the last stop)").arg(m_snapshot.cycles).arg(since));
    m_cycles->show();
    m_cyclesAtStop = m_snapshot.cycles;
}

void StopView::markLine(const std::optional<SourceLocation> &location)
{
    // The earlier window is unmarked first, so at most one window shows a current line; a null
    // location only unmarks.
    if (m_markedDocument)
        m_markedDocument->Text1->setCurrentLine(-1);
    m_markedDocument = nullptr;
    if (!location)
        return;
    frmNotePad *window = windowOfFile(m_host, location->path);
    if (!window) {
        // Opened with nothing selected: the next key typed must not replace the line.
        window = showFile(m_host, location->path);
        if (!window)
            return;
        window->Text1->setDebugMarginVisible(true);
    } else if (m_host.activeDocument() != window) {
        m_host.activateDocument(window);
    }
    // Source lines count from 1, the editor's from 0.
    window->Text1->setCurrentLine(location->line - 1);
    window->Text1->ensureLineVisible(location->line - 1);
    m_markedDocument = window;
}

void StopView::showProfile(const LineProfile &profile, const SourceMap &map)
{
    m_window.profile()->setProfile(profile);
    const bool empty = profile.lines().isEmpty();
    // Each open window is matched to the name the map knows its file by; an empty profile skips
    // the lookup.
    QHash<frmNotePad *, QString> fileOfWindow;
    if (!empty) {
        for (const QString &file : map.files()) {
            if (frmNotePad *window = windowOfFile(m_host, file))
                fileOfWindow.insert(window, file);
        }
    }
    // Every open window is set, and one with no file in the profile gets an empty heat map, which
    // removes the heat of an earlier profile.
    for (frmNotePad *open : m_host.state().documents().openWindows()) {
        const auto file = fileOfWindow.constFind(open);
        open->Text1->setHeat(file == fileOfWindow.constEnd() ? QHash<qint64, int>()
                                                             : profile.heat(*file, map, TextBox::HeatLevels));
    }
}
