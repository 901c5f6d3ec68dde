#pragma once

// What every benchmark here needs: medians, peak memory, and a Z80 source
// shaped like a real calculator program. Header only, no Qt.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The peak resident memory (VmHWM) of a process in KiB; pid 0 is this one.
inline long long peakMemoryKib(long long pid = 0)
{
    std::ifstream status(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    }
    return -1;
}

// The resident memory (VmRSS) of this process in KiB.
inline long long residentMemoryKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6));
    }
    return -1;
}

// A small loop of assembly with CR LF line ends, repeated and cut to exactly size bytes.
inline std::string loopSourceOfSize(long long size)
{
    const std::string lines = "loop:\r\n\tld a,(hl)\t\t; next byte of the table\r\n\tinc hl\r\n"
                              "\tcp $2A\r\n\tjr nz,loop\r\n\tcall _puts\r\n\tret\r\n";
    std::string text;
    text.reserve(size_t(size) + lines.size());
    while ((long long)text.size() < size)
        text += lines;
    text.resize(size_t(size));
    return text;
}

// A source of about `lines` lines shaped like a calculator program: macros,
// equates, modules with local labels, loops, index registers, tables and
// text, comments on most lines.
inline std::string z80ProgramSource(int lines, const std::string &lineEnd = "\n")
{
    static const char *const block[] = {
        " .module m%",
        "routine%:",
        "_start:\tld hl,table%\t\t; walk the table",
        "\tld b,16\t\t; sixteen entries",
        "_loop:\tld a,(hl)",
        "\tadd a,(ix+5)\t; offset",
        "\tld (iy-3),a",
        "\tinc hl \\ djnz _loop",
        "\tbit 7,(ix+1)",
        "\tjr nz,_done",
        "\tCLEAR(a)",
        "\tld de,(TEXT_ROW*2+buffer)",
        "\tsbc hl,de",
        "\tjp c,routine%",
        "\tcall routine%",
        "_done:\tbcall(4700h)",
        "\tret",
        "table%:\t.db 1,2,3,4,5,6,7,8,$10,0Fh,%1010,@17,'A',\"text; not a comment\",0",
        "\t.dw routine%, _start, $",
        "\t.fill 4",
    };
    const char *const header[] = {
        "#define bcall(x) rst 28h \\ .dw x",
        "#define CLEAR(r) xor r \\ ld r,0",
        "TEXT_ROW .equ 8",
        "buffer = 8265h",
        " .org 9327h",
    };
    std::string s;
    for (const char *line : header)
        s += line + lineEnd;
    const int blockLines = int(std::size(block));
    int n = int(std::size(header));
    for (int b = 0; n + blockLines <= lines; ++b, n += blockLines) {
        for (const char *line : block) {
            // `%` stands for the block number, except in the binary number %1010.
            for (const char *c = line; *c; ++c) {
                if (*c == '%' && c[1] != '1')
                    s += std::to_string(b);
                else
                    s += *c;
            }
            s += lineEnd;
        }
    }
    for (; n < lines; ++n)
        s += "\tnop\t\t; padding" + lineEnd;
    return s;
}

} // namespace bench
