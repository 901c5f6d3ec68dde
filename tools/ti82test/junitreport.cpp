/*
 * Builds a JUnit XML report as one string: each SourceReport becomes a <testsuite> whose counts
 * and time are summed from its results, and each result becomes a <testcase>, with a <failure> or
 * <error> child when it did not pass. A source with a problem adds an extra (assembly) error case.
 * Every attribute and text goes through escaped, which turns XML specials into entities, replaces
 * other control characters, and re-encodes text that is not UTF-8 from Latin-1. Totals over all
 * suites go on the <testsuites> root, which is written last around the suites.
 */
#include "junitreport.h"

#include <cstdio>

namespace ti82test {

namespace {

// Whether `text` holds UTF-8 (what file names and the program's texts
// mostly are); anything else is taken as Latin-1, so the XML stays valid.
bool validUtf8(const std::string &text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the count of continuation bytes; 0xC0 and 0xC1 would start overlong
        // two-byte forms, and leads above 0xF4 go beyond U+10FFFF, so both give -1.
        const int more = c < 0x80                          ? 0
                         : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 1
                         : (c & 0xF0) == 0xE0              ? 2
                         : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 3
                                                           : -1;
        // With `more` continuations, index i + more must exist; the size_t(more == 0) term turns
        // the ASCII case into i >= size, which never holds inside the loop. E.g. size 3, i 1, more
        // 2: 3 >= 3, so the text is cut short and rejected.
        if (more < 0 || i + size_t(more) >= text.size() + size_t(more == 0))
            return false;
        for (int k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(text[i + size_t(k)]) & 0xC0) != 0x80)
                return false;
        i += size_t(more) + 1;
    }
    return true;
}

std::string escaped(const std::string &text)
{
    const bool utf8 = validUtf8(text);
    std::string out;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        case '\t': out += "&#9;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if (c < 0x20) {
                // No XML 1.0 document may hold these, not even escaped.
                out += '?';
            } else if (c >= 0x80 && !utf8) {
                // A Latin-1 byte from 0x80 to 0xFF becomes two UTF-8 bytes; e.g. 0xE9 gives 0xC3
                // 0xA9.
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            } else {
                out += ch;
            }
        }
    }
    return out;
}

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

std::string where(const TestResult &result)
{
    // The failure text's prefix, empty when the result has no line (0 or below).
    return result.location.line > 0 ? result.location.file + " line " + std::to_string(result.location.line) + ": "
                                    : std::string();
}

} // namespace

std::string junitXml(const std::vector<SourceReport> &reports)
{
    int tests = 0, failures = 0, errors = 0;
    double total = 0;
    std::string suites;
    for (const SourceReport &report : reports) {
        int suiteFailures = 0, suiteErrors = 0;
        double suiteTime = 0;
        std::string cases;
        for (const TestResult &r : report.results) {
            suiteTime += r.seconds;
            cases += "    <testcase name=\"" + escaped(r.name) + "\" classname=\"" + escaped(report.source)
                     + "\" time=\"" + seconds(r.seconds) + "\"";
            if (r.location.line > 0)
                cases += " file=\"" + escaped(r.location.file) + "\" line=\"" + std::to_string(r.location.line) + "\"";
            if (r.passed()) {
                cases += "/>\n";
                continue;
            }
            const bool failed = r.outcome == TestResult::Outcome::Failed;
            (failed ? suiteFailures : suiteErrors) += 1;
            const char *element = failed ? "failure" : "error";
            cases += ">\n      <" + std::string(element) + " message=\"" + escaped(r.message) + "\" type=\""
                     + (failed ? "assertion" : "fault") + "\">" + escaped(where(r) + r.message) + "</" + element
                     + ">\n    </testcase>\n";
        }
        int suiteTests = int(report.results.size());
        // A problem adds one extra testcase and one error to the suite, so a source that never ran
        // still shows as a failing suite.
        if (!report.problem.empty()) {
            ++suiteTests;
            ++suiteErrors;
            cases += "    <testcase name=\"(assembly)\" classname=\"" + escaped(report.source)
                     + "\" time=\"0.000000\">\n      <error message=\"" + escaped(report.problem)
                     + "\" type=\"source\">" + escaped(report.problem) + "</error>\n    </testcase>\n";
        }
        suites += "  <testsuite name=\"" + escaped(report.source) + "\" tests=\"" + std::to_string(suiteTests)
                  + "\" failures=\"" + std::to_string(suiteFailures) + "\" errors=\"" + std::to_string(suiteErrors)
                  + "\" skipped=\"0\" time=\"" + seconds(suiteTime) + "\">\n" + cases + "  </testsuite>\n";
        tests += suiteTests;
        failures += suiteFailures;
        errors += suiteErrors;
        total += suiteTime;
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"ti82test\" tests=\"" + std::to_string(tests)
           + "\" failures=\"" + std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\" time=\""
           + seconds(total) + "\">\n" + suites + "</testsuites>\n";
}

} // namespace ti82test
