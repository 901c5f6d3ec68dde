#pragma once

#include "ti82/machine.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <vector>

// One instruction as the machine decodes it, for code with no source line.
struct DisassembledInstruction {
    quint16 address = 0;
    QByteArray bytes;
    QString text; // "ld a,(hl)"
};

// The machine as the debugger shows it when a run stops: a copy made in the
// machine's thread and handed to the windows, which never touch the machine.
struct MachineSnapshot {
    enum class State {
        Running,
        Paused,  // at a breakpoint, after a step or Pause: it can go on
        Ended,   // the program returned to the shell
        Stopped, // the sandbox or the user ended the run
    };
    State state = State::Running;
    ti82::Registers registers;
    QByteArray memory; // all 64 KB as the program reads it
    std::vector<ti82::CallFrame> callStack;
    // A few instructions before the PC and more after it, the PC's among them.
    std::vector<DisassembledInstruction> disassembly;
    quint64 cycles = 0;
    QString reason;        // why the run was stopped (State::Stopped)
    int faultAddress = -1; // where the instruction or call that stopped it stands; -1 none
    // A data breakpoint's stop: where the instruction that made the access starts; -1 none.
    int accessAddress = -1;
    // Paused inside a call the sandbox carries out that waits for a key.
    bool waitingForKey = false;
};

Q_DECLARE_METATYPE(MachineSnapshot)
