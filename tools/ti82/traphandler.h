#pragma once

#include <cstdint>

namespace ti82 {

class Machine;
class StateReader;
class StateWriter;

// What runs in place of code the sandbox does not have (the ROM's routines,
// the shell's calls): the machine calls it when the next instruction is at a
// trap address. It changes registers and memory through the machine and ends
// with Machine::returnFromCall(), Machine::stop(), or, to wait, only adds
// cycles and leaves PC where it is.
class TrapHandler {
public:
    virtual ~TrapHandler() = default;
    virtual void onTrap(Machine &machine, uint16_t address) = 0;
    // What it remembers between calls, for saved states and stepping back
    // (the same number of bytes each time); loadState() returns false and
    // changes nothing for bytes saveState() cannot have written. A handler
    // that remembers nothing keeps these.
    virtual void saveState(StateWriter &) const {}
    virtual bool loadState(StateReader &) { return true; }
};

} // namespace ti82
