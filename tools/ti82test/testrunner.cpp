#include "testrunner.h"

#include "testassertions.h"
#include "ti82/crashsystem.h"
#include "ti82/cycleprofile.h"
#include "ti82/machine.h"

#include <chrono>
#include <cstdio>

namespace ti82test {

namespace {

// One millisecond of machine clock.
constexpr uint64_t SliceCycles = ti82::Machine::ClockHz / 1000;

// Runs until the machine stops for good or `limit` is reached, pressing and
// releasing the keys KEYS() asked for as they come due.
ti82::StopReason runTo(ti82::Machine &machine, TestAssertions &assertions, uint64_t limit)
{
    std::vector<ti82::KeyEvent> &keys = assertions.pendingKeys();
    for (;;) {
        size_t due = 0;
        // keys is sorted by cycle, so the due events are all at the front; those pressed or
        // released here are erased in one go.
        while (due < keys.size() && keys[due].cycle <= machine.cycles()) {
            if (keys[due].press)
                machine.pressKey(keys[due].key);
            else
                machine.releaseKey(keys[due].key);
            ++due;
        }
        keys.erase(keys.begin(), keys.begin() + std::ptrdiff_t(due));
        if (machine.cycles() >= limit)
            return ti82::StopReason::CycleLimit;
        // In slices of a millisecond, so keys KEYS() asks for while the
        // machine runs go down on time.
        uint64_t until = std::min(limit, machine.cycles() + SliceCycles);
        // A run also stops at the next key's cycle, so each key lands exactly when due; keys that
        // KEYS adds during the run join the same vector and are seen on the next pass.
        if (!keys.empty())
            until = std::min(until, keys.front().cycle);
        const ti82::StopReason reason = machine.run(until - machine.cycles());
        if (reason != ti82::StopReason::CycleLimit)
            return reason;
    }
}

// Where the program was: PC, or where the call or interrupt that left it
// came from when PC is in what the sandbox carries out.
uint16_t programAddress(const ti82::Machine &machine, const TestProgram &program)
{
    const uint16_t pc = machine.reg(ti82::Machine::PC);
    // PC inside the program's own lines is the answer; otherwise the call frames are searched from
    // the innermost outward for the first caller in the program.
    if (program.locate(pc).line > 0)
        return pc;
    const std::vector<ti82::CallFrame> &frames = machine.callFrames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (program.locate(it->from).line > 0)
            return it->from;
    return pc;
}

std::string limitText(uint64_t cycles)
{
    char text[96];
    std::snprintf(text, sizeof text, "still running after %g s (%llu T-states): time limit",
                  double(cycles) / ti82::Machine::ClockHz, static_cast<unsigned long long>(cycles));
    return text;
}

} // namespace

void Coverage::add(const TestProgram &program, const std::vector<uint64_t> &executions,
                   const std::vector<uint64_t> &tstates)
{
    for (const CodeLine &code : program.codeLines()) {
        // Lines are keyed by path, or by file name when there is none, plus line number, so
        // repeated runs of a source merge into the same rows, kept in first-seen order.
        const std::string &key = code.location.path.empty() ? code.location.file : code.location.path;
        auto [it, added] = m_index.emplace(std::make_pair(key, code.location.line), m_lines.size());
        if (added)
            m_lines.push_back({code.location.file, code.location.line, 0, 0});
        Line &line = m_lines[it->second];
        uint64_t runs = 0;
        for (unsigned i = 0; i < code.size; ++i) {
            const uint16_t address = uint16_t(code.address + i);
            // Executions come from the first byte with a nonzero count, while T-states add up over
            // all the line's bytes.
            if (!runs)
                runs = executions[address];
            line.tstates += tstates[address];
        }
        line.executions += runs;
    }
}

std::string Coverage::csv() const
{
    std::string text = ti82::ProfileCsvHeader;
    for (const Line &line : m_lines)
        text += ti82::profileCsvRow(line.file, line.line, line.executions, line.tstates);
    return text;
}

TestRunner::TestRunner(const TestProgram &program, uint64_t limitCycles)
    : m_program(program)
    , m_limit(limitCycles)
{
}

TestResult TestRunner::run(const TestCase &test)
{
    const auto began = std::chrono::steady_clock::now();
    TestResult result;
    result.name = test.name;
    result.location = test.location;

    // A fresh machine per test, so no test sees another's memory or registers; prepare() must come
    // before install(), which takes the traps over.
    ti82::Machine machine;
    ti82::CrashSystem system(machine);
    system.prepare();
    TestAssertions assertions(machine, system);
    assertions.install();
    assertions.setFolder(m_folder);
    const std::vector<uint8_t> &image = m_program.image();
    for (size_t i = 0; i < image.size(); ++i)
        machine.write(uint16_t(m_program.origin() + i), image[i]);
    const uint16_t end = uint16_t(m_program.origin() + image.size());
    machine.guardProgram(m_program.origin(), end);
    // An image that reaches FFFFh leaves the stack no room of its own.
    machine.setStackFloor(end == 0 ? 0xFFFF : end);
    ti82::CycleProfile profile;
    profile.attach(machine);

    auto fault = [&](const std::string &what) {
        result.outcome = TestResult::Outcome::Fault;
        result.message = what;
        result.stopAddress = machine.stopAddress();
    };
    bool ready = true;
    if (m_program.hasSetup()) {
        machine.setReg(ti82::Machine::PC, m_program.setup());
        const ti82::StopReason reason = runTo(machine, assertions, machine.cycles() + m_limit);
        // Only a return makes the test runnable: an assertion failure in setup counts as Failed,
        // anything else as a fault, with a time limit pointed at where the program was.
        if (reason != ti82::StopReason::Returned) {
            ready = false;
            if (assertions.failure()) {
                result.outcome = TestResult::Outcome::Failed;
                result.message = "setup: " + assertions.failure()->message;
                result.stopAddress = assertions.failure()->callSite;
            } else {
                fault("setup: "
                      + (reason == ti82::StopReason::CycleLimit ? limitText(m_limit) : machine.stopMessage()));
                if (reason == ti82::StopReason::CycleLimit)
                    result.stopAddress = programAddress(machine, m_program);
            }
        } else {
            // The setup's stop is cleared and CrashSystem::ReturnAddress pushed so the test's
            // closing RET has it to return to.
            machine.clearStop();
            machine.push(ti82::CrashSystem::ReturnAddress);
        }
    }
    if (ready) {
        machine.setReg(ti82::Machine::PC, test.address);
        // Restarted after setup, so the setup's cycles and its pending keys do not count toward
        // the test.
        assertions.beginTest();
        const ti82::StopReason reason = runTo(machine, assertions, machine.cycles() + m_limit);
        result.cycles = assertions.testCycles();
        if (reason == ti82::StopReason::Returned) {
            result.outcome = TestResult::Outcome::Passed;
        } else if (assertions.failure()) {
            result.outcome = TestResult::Outcome::Failed;
            result.message = assertions.failure()->message;
            result.stopAddress = assertions.failure()->callSite;
        } else if (reason == ti82::StopReason::CycleLimit) {
            fault(limitText(m_limit));
            result.stopAddress = programAddress(machine, m_program);
        } else if (reason == ti82::StopReason::ExitedToOs) {
            fault("the test quit to TI-OS (EXIT_2_TIOS) instead of returning");
            // The CALL that went there, by the address it would return to.
            result.stopAddress = uint16_t(machine.readWord(machine.reg(ti82::Machine::SP)) - 3);
        } else {
            fault(machine.stopMessage());
        }
    }
    // A failure or fault is reported at the line of its stop address when that lies in the
    // program, otherwise at the test's label.
    if (!result.passed()) {
        const SourceLocation where = m_program.locate(result.stopAddress);
        if (where.line > 0)
            result.location = where;
    }
    profile.settle(machine);
    // Adds this run's counts for all 65536 addresses to the runner's totals, which Coverage::add
    // reads.
    for (uint32_t a = 0; a < 0x10000; ++a) {
        m_executions[a] += profile.executions(uint16_t(a));
        m_tstates[a] += profile.tstates(uint16_t(a));
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return result;
}

std::string resultLine(const TestResult &result)
{
    if (result.passed())
        return "ok " + result.name + ' ' + std::to_string(result.cycles) + " T";
    std::string line = "FAIL " + result.name + ' ';
    if (result.location.line > 0)
        line += result.location.file + " line " + std::to_string(result.location.line) + ": ";
    return line + result.message;
}

} // namespace ti82test
