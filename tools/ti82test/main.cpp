// ti82test: runs the tests of TI-82 routines (labels that start with test_)
// in the TI-82 sandbox, each in a fresh machine, and reports them.
//
// Exit status: 0 every test passed, 1 a test failed (or a source did not
// assemble or had no test), 3 a file cannot be read or written, 4 a bad call.

#include "asm/assembler.h"
#include "pack/atomicfile.h"
#include "ti82test/junitreport.h"
#include "ti82test/testprogram.h"
#include "ti82test/testrunner.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char Usage[] =
    "usage: ti82test [-I DIR]... [--junit FILE.xml] [--coverage FILE.csv] [--filter PATTERN] [--seconds S] SOURCE...\n"
    "  Assembles each SOURCE and runs every label that starts with test_ as a test, in a fresh TI-82\n"
    "  started as CrASH starts a program: setup first when the source has one, then the test from its\n"
    "  label to its RET. Assertions come from q82test.inc (shipped beside ti82test, as crash82.inc).\n"
    "  -I DIR            look for includes in DIR too (after the source's own folder)\n"
    "  --junit FILE      write the results as JUnit XML\n"
    "  --coverage FILE   write file,line,executions,tstates for every code line, run or not\n"
    "  --filter PATTERN  run only the tests whose name matches: a shell pattern (* ? [...]) the whole\n"
    "                    name, other text any part of it\n"
    "  --seconds S       emulated seconds a test may run before it fails (default 10)\n";

// The exit statuses main returns; --help also returns AllPassed.
constexpr int AllPassed = 0;
constexpr int TestsFailed = 1;
constexpr int FileError = 3;
constexpr int BadCall = 4;

// Prints the message and the usage text to stderr and returns the status for a bad call, so each
// check can end with return badCall(...).
int badCall(const std::string &message)
{
    std::fprintf(stderr, "ti82test: %s\n%s", message.c_str(), Usage);
    return BadCall;
}

// The folder part of a path: "." for a bare name, "/" for a file in the root, else all before the
// last slash; e.g. "a/b/t.asm" gives "a/b".
std::string folderOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The includes shipped beside the program (crash82.inc, q82test.inc), found
// whatever folder the test runs in.
std::vector<std::string> shippedIncludes()
{
    std::vector<std::string> paths;
    char self[PATH_MAX];
    // readlink does not terminate its buffer, hence one byte less and the length-bounded string
    // below. If /proc/self/exe cannot be read, no shipped include is offered.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return paths;
    const std::string folder = folderOf(std::string(self, size_t(n)));
    for (const char *name : {"crash82.inc", "q82test.inc"}) {
        struct stat st;
        const std::string path = folder + '/' + name;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            paths.push_back(path);
    }
    return paths;
}

std::string diagnosticLine(const z80asm::Diagnostic &d)
{
    char number[16];
    std::snprintf(number, sizeof number, "%04d", d.line);
    return d.file + " line " + number + ": " + (d.warning ? "warning: " : "") + d.message;
}

// Writes through writeFileAtomically and reports its error on stderr; false makes main exit with
// FileError.
bool write(const std::string &path, const std::string &bytes)
{
    std::string error;
    if (ti82::writeFileAtomically(path, bytes, error))
        return true;
    std::fprintf(stderr, "ti82test: %s\n", error.c_str());
    return false;
}

} // namespace

// Reads the options, then assembles and runs each source in turn, prints a line per test and a
// summary, and writes the optional reports.
int main(int argc, char **argv)
{
    std::vector<std::string> includeDirs, sources;
    std::string junitPath, coveragePath, filter;
    bool filtered = false;
    double seconds = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A value is checked for only on options that take one; the joined form "-IDIR" is handled
        // apart below.
        const bool hasValue = i + 1 < argc;
        if (arg == "-I" || arg == "--junit" || arg == "--coverage" || arg == "--filter" || arg == "--seconds") {
            if (!hasValue)
                return badCall(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "-I") {
                includeDirs.push_back(value);
            } else if (arg == "--junit") {
                junitPath = value;
            } else if (arg == "--coverage") {
                coveragePath = value;
            } else if (arg == "--filter") {
                filter = value;
                filtered = true;
            } else {
                char *stop = nullptr;
                seconds = std::strtod(value.c_str(), &stop);
                // strtod must use the whole text; !(seconds > 0) rejects NaN as well as zero and
                // negatives, and the upper bound caps a test at a day.
                if (value.empty() || *stop || !(seconds > 0) || seconds > 86400)
                    return badCall("--seconds needs a number of seconds above 0 (at most a day)");
            }
        } else if (arg.size() > 2 && arg.compare(0, 2, "-I") == 0) {
            includeDirs.push_back(arg.substr(2));
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(Usage, stdout);
            return AllPassed;
        } else if (arg == "--") {
            // After "--" every remaining argument is a source, even one that starts with a dash.
            sources.insert(sources.end(), argv + i + 1, argv + argc);
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return badCall("unknown option " + arg);
        } else {
            sources.push_back(arg);
        }
    }
    if (sources.empty())
        return badCall("no test source named");
    // An empty --filter value passes the check for a value but is refused here, once all arguments
    // are read.
    if (filtered && filter.empty())
        return badCall("--filter needs a pattern");
    std::string error;
    // Checks the report paths before anything is assembled, so an unwritable path is reported
    // before the tests take their time.
    if (!ti82::canWriteFiles({junitPath, coveragePath}, error)) {
        std::fprintf(stderr, "ti82test: %s\n", error.c_str());
        return FileError;
    }

    const std::vector<std::string> shipped = shippedIncludes();
    // Seconds times 6,000,000; e.g. the default 10 gives 60,000,000.
    const uint64_t limit = uint64_t(seconds * 6000000);
    std::vector<ti82test::SourceReport> reports;
    ti82test::Coverage coverage;
    bool fileProblem = false;
    int run = 0, passed = 0;
    for (const std::string &source : sources) {
        ti82test::SourceReport report;
        report.source = source;
        // The source's own folder first, as the build batch looks.
        std::vector<std::string> folders{folderOf(source)};
        folders.insert(folders.end(), includeDirs.begin(), includeDirs.end());
        z80asm::Assembler assembler(folders);
        assembler.setShippedIncludes(shipped);
        const z80asm::AssemblyResult assembly = assembler.assembleFile(source, source);
        // A source that cannot be read is said once, on the FAIL line.
        for (const z80asm::Diagnostic &d : assembly.diagnostics)
            if (d.line > 0)
                std::fprintf(stderr, "%s\n", diagnosticLine(d).c_str());
        ti82test::TestProgram program;
        // An unreadable source sets fileProblem, which makes the exit status FileError even if
        // other tests pass; its text is the first assembly error when there is one.
        if (assembly.fileError) {
            fileProblem = true;
            report.problem = assembly.errors.empty() ? "cannot read the source" : assembly.errors.front().message;
        } else if (!program.load(assembly, error)) {
            report.problem = error;
        } else if (program.tests().empty()) {
            report.problem = "no tests: no label starts with test_";
        }
        // A source with a problem is reported once and kept without results, so the summary and
        // the JUnit report count it as not run.
        if (!report.problem.empty()) {
            std::printf("FAIL %s: %s\n", source.c_str(), report.problem.c_str());
            reports.push_back(std::move(report));
            continue;
        }
        // One runner serves every test of a source; its execution and T-state counts, read after
        // the loop, go into coverage.
        ti82test::TestRunner runner(program, limit);
        runner.setFolder(folderOf(source));
        for (const ti82test::TestCase &test : program.tests()) {
            // Filtered-out tests neither run nor appear in any report.
            if (filtered && !ti82test::matchesFilter(test.name, filter))
                continue;
            const ti82test::TestResult result = runner.run(test);
            std::printf("%s\n", ti82test::resultLine(result).c_str());
            std::fflush(stdout);
            ++run;
            passed += result.passed() ? 1 : 0;
            report.results.push_back(result);
        }
        // Only sources that loaded and had tests add to coverage.
        coverage.add(program, runner.executions(), runner.tstates());
        reports.push_back(std::move(report));
    }

    int problems = 0;
    for (const ti82test::SourceReport &report : reports)
        problems += report.problem.empty() ? 0 : 1;
    std::printf("%d test%s, %d passed, %d failed", run, run == 1 ? "" : "s", passed, run - passed);
    if (problems)
        std::printf(", %d source%s not run", problems, problems == 1 ? "" : "s");
    std::printf("\n");
    // This warns only when every source loaded; with run at 0 the status is still TestsFailed.
    if (filtered && run == 0 && problems == 0)
        std::fprintf(stderr, "ti82test: no test matches --filter %s\n", filter.c_str());

    // The JUnit report is written even when tests failed; a failed write returns FileError before
    // the coverage file is tried.
    if (!junitPath.empty() && !write(junitPath, ti82test::junitXml(reports)))
        return FileError;
    if (!coveragePath.empty() && !write(coveragePath, coverage.csv()))
        return FileError;
    // Checked after the reports, so an unreadable source still gets its reports written and then
    // makes the status FileError.
    if (fileProblem)
        return FileError;
    // Success needs at least one test run, every one passed and no source problem; e.g. 3 run, 3
    // passed and one source without tests gives TestsFailed.
    return run == passed && problems == 0 && run > 0 ? AllPassed : TestsFailed;
}
