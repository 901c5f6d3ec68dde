#pragma once

#include "ti82/keyscript.h"
#include "ti82/traphandler.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ti82 {
class CrashSystem;
class Machine;
} // namespace ti82

namespace ti82test {

// An assertion that did not hold: what it says and where its CALL stands.
struct AssertionFailure {
    std::string message;
    uint16_t callSite = 0;
};

// The assertions of q82test.inc, carried out in the sandbox: a CALL to
// CheckAddress followed by a code and its operands. It sits in front of the
// CrASH stand-in and hands it every other trap. A failed assertion stops
// the machine at its CALL, registers as they were before it, so a debugger
// shows the line. It also keeps the test's clock: the T-states since
// beginTest(), without those of the assertions' own CALLs and of the
// system's timer interrupt. Both the machine and the system are borrowed.
class TestAssertions : public ti82::TrapHandler {
public:
    static constexpr uint16_t CheckAddress = 0x3FF0;

    TestAssertions(ti82::Machine &machine, ti82::CrashSystem &system);

    // Takes the machine's traps over from the system (after its prepare())
    // and forgets the last test.
    void install();
    // The test's clock starts now; keys scheduled before are dropped.
    void beginTest();
    uint64_t testCycles() const;

    void onTrap(ti82::Machine &machine, uint16_t address) override;

    // The test source's folder, where EXPECT_SCREEN_FILE finds pictures.
    void setFolder(std::string folder) { m_folder = std::move(folder); }

    const std::optional<AssertionFailure> &failure() const { return m_failure; }
    // Key events KEYS() asked for, at machine cycles, sorted; taken by the
    // runner as they come due.
    std::vector<ti82::KeyEvent> &pendingKeys() { return m_keys; }

private:
    void check(uint16_t callSite, uint16_t operands);
    void fail(uint16_t callSite, std::string message);
    // A zero-terminated text at `address`; false when no zero ends it.
    bool text(uint16_t address, std::string &out, uint16_t &end) const;
    // How the screen differs from a 768-byte picture; empty when it does not.
    std::string screenDifference(const std::vector<uint8_t> &picture) const;
    bool readPicture(const std::string &name, std::vector<uint8_t> &picture, std::string &error) const;

    ti82::Machine &m_machine;
    ti82::CrashSystem &m_system;
    std::optional<AssertionFailure> m_failure;
    std::vector<ti82::KeyEvent> m_keys;
    uint64_t m_start = 0;
    uint64_t m_excluded = 0;
    std::string m_folder;
};

} // namespace ti82test
