// ti82run: runs a CrASH program in the TI-82 sandbox with no calculator, no
// ROM and no CrASH, and says how it ended.
//
// Exit status: 0 the program returned (or quit to TI-OS), 2 it was still
// running when the time ran out, 3 it reached a --break address, 1 it
// stopped on an error (message on standard error), 4 a bad call.

#include "ti82/crashprogram.h"
#include "ti82/crashsystem.h"
#include "ti82/debugger.h"
#include "ti82/keypad.h"
#include "ti82/machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const char Usage[] = "usage: ti82run [--keys LIST] [--seconds S] [--lcd FILE.pbm] [--lst FILE.lst] [--trace] "
                     "[--break ADDRESS]... PROGRAM.82p\n"
                     "  --keys LIST    MS:KEY,... keys pressed at emulated milliseconds, each held 50 ms\n"
                     "                 (ENTER CLEAR UP DOWN LEFT RIGHT 2ND ALPHA MODE DEL 0-9 F1-F5 SIN ...)\n"
                     "  --seconds S    emulated seconds before the run is stopped (default 10)\n"
                     "  --lcd FILE     write the final screen as a plain PBM (96x64, 1 = dark)\n"
                     "  --lst FILE     the program's listing, to name source lines (default: BASE.lst beside it)\n"
                     "  --trace        print every instruction to standard error\n"
                     "  --break ADDR   stop before the instruction at hex ADDR (9D95 or 9D95h), exit status 3\n";

constexpr uint64_t CyclesPerMs = ti82::Machine::ClockHz / 1000;
constexpr uint64_t KeyHoldMs = 50;

struct KeyEvent {
    uint64_t cycle;
    bool press;
    uint8_t key;
};

int badCall(const std::string &message)
{
    std::fprintf(stderr, "ti82run: %s\n%s", message.c_str(), Usage);
    return 4;
}

bool readFile(const std::string &path, std::vector<uint8_t> &data, std::string &error)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    data.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        data.insert(data.end(), buffer, buffer + n);
        if (data.size() > 1 << 20)
            break;
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = path + ": read error";
        return false;
    }
    return true;
}

bool parseKeys(const std::string &list, std::vector<KeyEvent> &events, std::string &error)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string item = list.substr(start, end - start);
        const size_t colon = item.find(':');
        char *stop = nullptr;
        const std::string ms = colon == std::string::npos ? std::string() : item.substr(0, colon);
        const unsigned long long when = std::strtoull(ms.c_str(), &stop, 10);
        if (colon == std::string::npos || ms.empty() || *stop || when > 100000000ull) {
            error = "--keys: \"" + item + "\" is not MS:KEY (milliseconds, a colon, a key name)";
            return false;
        }
        const uint8_t key = ti82::Keypad::keyFromName(item.substr(colon + 1));
        if (!key) {
            error = "--keys: unknown key \"" + item.substr(colon + 1) + "\"";
            return false;
        }
        events.push_back({when * CyclesPerMs, true, key});
        events.push_back({(when + KeyHoldMs) * CyclesPerMs, false, key});
        start = end + 1;
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const KeyEvent &a, const KeyEvent &b) { return a.cycle < b.cycle; });
    return true;
}

// Address -> source line from a TASM-style listing: lines that start with a
// line number and a four-digit hex address.
std::map<uint16_t, int> readListing(const std::string &path)
{
    std::map<uint16_t, int> lines;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return lines;
    char text[1024];
    while (std::fgets(text, sizeof text, f)) {
        int line = 0;
        unsigned address = 0;
        char bytes[4] = {};
        if (std::sscanf(text, "%d %4x %2s", &line, &address, bytes) == 3 && address <= 0xFFFF
            && std::strspn(bytes, "0123456789ABCDEFabcdef") == 2 && !lines.count(uint16_t(address)))
            lines[uint16_t(address)] = line;
    }
    std::fclose(f);
    return lines;
}

std::string where(uint16_t address, const std::map<uint16_t, int> &lines)
{
    char text[64];
    std::snprintf(text, sizeof text, "at %04Xh", address);
    std::string result = text;
    auto it = lines.upper_bound(address);
    if (it != lines.begin()) {
        --it;
        if (address - it->first < 8)
            result += ", source line " + std::to_string(it->second);
    }
    return result;
}

bool writePbm(const std::string &path, const ti82::Lcd &lcd, std::string &error)
{
    std::string text = "P1\n96 64\n";
    for (int y = 0; y < ti82::Lcd::Height; ++y) {
        for (int x = 0; x < ti82::Lcd::Width; ++x) {
            text += lcd.pixel(x, y) ? '1' : '0';
            text += x + 1 < ti82::Lcd::Width ? ' ' : '\n';
        }
    }
    // Written beside the target and renamed, so a reader never sees half a picture.
    const std::string temp = path + ".tmp";
    FILE *f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

void trace(const ti82::Machine &m, uint16_t pc)
{
    const ti82::Registers r = m.registers();
    const std::string text = m.isTrap(pc) ? std::string("(call carried out by the sandbox)") : m.disassemble(pc);
    std::fprintf(stderr, "%04X  %-24s AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X SP=%04X  T=%llu\n", pc,
                 text.c_str(), r.af, r.bc, r.de, r.hl, r.ix, r.iy, r.sp, static_cast<unsigned long long>(m.cycles()));
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<KeyEvent> events;
    double seconds = 10;
    std::string lcdPath, listPath, programPath;
    bool tracing = false;
    std::vector<uint16_t> breakpoints;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--keys" || arg == "--seconds" || arg == "--lcd" || arg == "--lst" || arg == "--break") {
            if (!hasValue)
                return badCall(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--keys") {
                std::string error;
                if (!parseKeys(value, events, error))
                    return badCall(error);
            } else if (arg == "--seconds") {
                char *stop = nullptr;
                seconds = std::strtod(value.c_str(), &stop);
                if (value.empty() || *stop || !(seconds > 0) || seconds > 86400)
                    return badCall("--seconds needs a number of seconds above 0 (at most a day)");
            } else if (arg == "--break") {
                char *stop = nullptr;
                const unsigned long address = std::strtoul(value.c_str(), &stop, 16);
                if (value.empty() || (*stop && std::strcmp(stop, "h") != 0 && std::strcmp(stop, "H") != 0)
                    || address > 0xFFFF)
                    return badCall("--break needs a hex address from 0000 to FFFF, not \"" + value + "\"");
                breakpoints.push_back(uint16_t(address));
            } else if (arg == "--lcd") {
                lcdPath = value;
            } else {
                listPath = value;
            }
        } else if (arg == "--trace") {
            tracing = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return badCall("unknown option " + arg);
        } else if (programPath.empty()) {
            programPath = arg;
        } else {
            return badCall("one program at a time");
        }
    }
    if (programPath.empty())
        return badCall("no program named");

    std::vector<uint8_t> file;
    std::string error;
    ti82::CrashProgram program;
    if (!readFile(programPath, file, error) || !ti82::CrashProgram::fromFile(file, program, error)) {
        std::fprintf(stderr, "ti82run: %s: %s\n", programPath.c_str(), error.c_str());
        return 1;
    }
    if (listPath.empty()) {
        const size_t dot = programPath.find_last_of('.');
        const size_t slash = programPath.find_last_of('/');
        listPath = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? programPath.substr(0, dot)
                                                                                            : programPath)
                   + ".lst";
    }

    ti82::Machine machine;
    ti82::CrashSystem system(machine);
    if (!system.start(program, error)) {
        std::fprintf(stderr, "ti82run: %s: %s\n", programPath.c_str(), error.c_str());
        return 1;
    }
    if (tracing)
        machine.setTraceHook(&trace);
    ti82::Debugger debugger(machine);
    debugger.setBreakpoints(breakpoints);
    debugger.start();

    const uint64_t limit = uint64_t(seconds * ti82::Machine::ClockHz);
    size_t next = 0;
    ti82::StopReason reason = ti82::StopReason::None;
    for (;;) {
        while (next < events.size() && events[next].cycle <= machine.cycles()) {
            if (events[next].press)
                machine.pressKey(events[next].key);
            else
                machine.releaseKey(events[next].key);
            ++next;
        }
        uint64_t until = limit;
        if (next < events.size())
            until = std::min(until, events[next].cycle);
        if (machine.cycles() >= limit) {
            reason = ti82::StopReason::CycleLimit;
            break;
        }
        reason = debugger.advance(until - machine.cycles());
        if (reason != ti82::StopReason::CycleLimit)
            break;
    }

    if (!lcdPath.empty() && !writePbm(lcdPath, machine.lcd(), error)) {
        std::fprintf(stderr, "ti82run: %s\n", error.c_str());
        return 1;
    }
    const unsigned long long cycles = machine.cycles();
    switch (reason) {
    case ti82::StopReason::Returned: std::printf("returned after %llu T-states\n", cycles); return 0;
    case ti82::StopReason::ExitedToOs: std::printf("quit to TI-OS after %llu T-states\n", cycles); return 0;
    case ti82::StopReason::CycleLimit:
        std::printf("still running after %g seconds (%llu T-states): time limit\n", seconds, cycles);
        return 2;
    case ti82::StopReason::Breakpoint:
        std::printf("breakpoint %s after %llu T-states\n",
                    where(machine.reg(ti82::Machine::PC), readListing(listPath)).c_str(), cycles);
        return 3;
    default: {
        const std::string place = where(machine.stopAddress(), readListing(listPath));
        std::fprintf(stderr, "ti82run: %s (%s, after %llu T-states)\n", machine.stopMessage().c_str(), place.c_str(),
                     cycles);
        return 1;
    }
    }
}
