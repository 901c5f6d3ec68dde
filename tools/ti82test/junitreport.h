#pragma once

#include "testrunner.h"

#include <string>
#include <vector>

namespace ti82test {

// What one test source gave: its results, or why none could run (then
// `problem` says it, and the source counts as one error).
struct SourceReport {
    std::string source; // as given on the command line
    std::vector<TestResult> results;
    std::string problem;
};

// The results as JUnit XML, as CI systems read it: a <testsuite> per source,
// a <testcase> per test, <failure> for an assertion that did not hold and
// <error> for a fault (or a source that could not run).
std::string junitXml(const std::vector<SourceReport> &reports);

} // namespace ti82test
