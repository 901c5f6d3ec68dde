#pragma once

#include "testprogram.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ti82test {

// How a test ended and where: the failing assertion's line, the fault's, or
// the test's own label when it passed.
struct TestResult {
    enum class Outcome { Passed, Failed, Fault };
    std::string name;
    Outcome outcome = Outcome::Passed;
    std::string message; // what failed, or the fault
    SourceLocation location;
    uint16_t stopAddress = 0; // where the failing assertion's CALL or the fault lies
    uint64_t cycles = 0;      // T-states of the test, assertions and the timer interrupt left out
    double seconds = 0;       // how long the run took here
    bool passed() const { return outcome == Outcome::Passed; }
};

// Executions and T-states per source line over every test run, from the
// cycle profile: every code line of the sources, run or not, so that untested
// lines show.
class Coverage {
public:
    struct Line {
        std::string file;
        int line = 0;
        uint64_t executions = 0; // of the line's first instruction that ran
        uint64_t tstates = 0;    // of all its bytes
    };

    // Adds a program's figures (executions and T-states by address).
    void add(const TestProgram &program, const std::vector<uint64_t> &executions, const std::vector<uint64_t> &tstates);
    // The lines in the order first met; lines of a file that several sources
    // include are counted together.
    const std::vector<Line> &lines() const { return m_lines; }
    // `file,line,executions,tstates`, a header first.
    std::string csv() const;

private:
    std::vector<Line> m_lines;
    std::map<std::pair<std::string, int>, size_t> m_index;
};

// Runs the tests of one program, each in a fresh TI-82 started as CrASH
// starts a program: setup (when there is one), then the test from its label
// to its RET, within a time limit. Keeps the cycle profile's figures of all
// the runs for the coverage.
class TestRunner {
public:
    static constexpr uint64_t DefaultLimit = 10ull * 6000000; // 10 s of the calculator's time

    explicit TestRunner(const TestProgram &program, uint64_t limitCycles = DefaultLimit);

    // The test source's folder, for pictures EXPECT_SCREEN_FILE names.
    void setFolder(std::string folder) { m_folder = std::move(folder); }

    TestResult run(const TestCase &test);

    const std::vector<uint64_t> &executions() const { return m_executions; }
    const std::vector<uint64_t> &tstates() const { return m_tstates; }

private:
    const TestProgram &m_program;
    uint64_t m_limit;
    std::string m_folder;
    std::vector<uint64_t> m_executions = std::vector<uint64_t>(0x10000);
    std::vector<uint64_t> m_tstates = std::vector<uint64_t>(0x10000);
};

// One line of ti82test's report: "ok test_adds 47 T" or
// "FAIL test_fails t.asm line 17: A expected 05h (5), got 04h (4)".
std::string resultLine(const TestResult &result);

} // namespace ti82test
