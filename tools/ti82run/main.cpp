// ti82run: runs a CrASH program in the TI-82 sandbox with no calculator, no
// ROM and no CrASH, and says how it ended.
//
// Exit status: 0 the program returned (or quit to TI-OS), 2 it was still
// running when the time ran out, 5 it reached a --break address, 1 it
// stopped on an error (message on standard error), 3 a file cannot be read or
// written or a saved state belongs to another program, 4 a bad call.

#include "listingmap.h"
#include "pack/atomicfile.h"
#include "profilereport.h"
#include "ti82/crashprogram.h"
#include "ti82/crashsystem.h"
#include "ti82/cycleprofile.h"
#include "ti82/debugger.h"
#include "ti82/keypad.h"
#include "ti82/keyscript.h"
#include "ti82/linkaudio.h"
#include "ti82/machine.h"
#include "ti82/screenrecording.h"
#include "ti82/statefile.h"
#include "ti82debug/breakcondition.h"
#include "ti82debug/listingsymbols.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Printed after each bad call's message, and alone for -h or --help.
const char Usage[] = "usage: ti82run [--keys LIST] [--seconds S] [--lcd FILE.pbm|FILE.pgm] [--wav FILE.wav] "
                     "[--lst FILE.lst] [--trace] [--stop-on-code-write] [--gif FILE.gif] [--save-state FILE] "
                     "[--load-state FILE] [--profile FILE.csv] [--break ADDRESS[:CONDITION]]... PROGRAM.82p\n"
                     "  --keys LIST    MS:KEY[:HOLDMS],... keys pressed at emulated milliseconds, each held\n"
                     "                 HOLDMS ms (default 100; ENTER CLEAR UP DOWN LEFT RIGHT 2ND ALPHA MODE\n"
                     "                 DEL 0-9 F1-F5 SIN ...); MS:KEY:READ holds it until the program has\n"
                     "                 read it (at least 100 ms, at most 350 ms, below the key repeat)\n"
                     "  --seconds S    emulated seconds before the run is stopped (default 10)\n"
                     "  --lcd FILE     write the final screen as the eye sees it (the last 1/20 s): FILE.pgm\n"
                     "                 in grey, any other name as a plain PBM (96x64, 1 = dark from half grey)\n"
                     "  --wav FILE     write the sound of the link port's two lines (16-bit, 44100 Hz, red\n"
                     "                 line left, white right) for the whole run, at most an hour\n"
                     "  --lst FILE     the program's listing, to name source lines (default: BASE.lst beside it)\n"
                     "  --trace        print every instruction to standard error\n"
                     "  --stop-on-code-write  stop when the program writes over its own code that has run\n"
                     "                 (programs patch their own code on purpose; off by default)\n"
                     "  --gif FILE     record the screen as an animated GIF, a frame per screen shown\n"
                     "  --save-state FILE  save the whole machine when the run ends\n"
                     "  --load-state FILE  start from a saved state; a state of another PROGRAM than the one\n"
                     "                 named is refused (exit status 3); --keys and --seconds count from there\n"
                     "  --profile FILE.csv  write file,line,executions,tstates for every source line that ran\n"
                     "                 (lines from the listing; the main source is named BASE.asm or BASE.z80)\n"
                     "  --break ADDR   stop before the instruction at hex ADDR (9D95 or 9D95h) or at a label,\n"
                     "                 exit status 5; ADDR:CONDITION only when it holds there, such as 9D95:B=3\n"
                     "                 or loop:(COUNTER)<>0 && HL>=9000h (registers, flags ZF CF SF HF PF NF,\n"
                     "                 (address) for a byte of memory, numbers as the assembler writes them,\n"
                     "                 the labels and equates the listing defines, or BASE.sym beside it)\n";

// Clock cycles (T-states) per emulated millisecond; releases waiting for a read are looked at this
// often.
constexpr uint64_t CyclesPerMs = ti82::Machine::ClockHz / 1000;
// The GIF's time step: the screen is looked at every hundredth of a second.
constexpr uint64_t CyclesPerGifTick = ti82::Machine::ClockHz / 100;
// GIF frames are stamped in emulated microseconds: the cycle count divided by this.
constexpr uint64_t CyclesPerMicrosecond = ti82::Machine::ClockHz / 1000000;

// Exit status for a file that cannot be read or written, and for a state of another program.
constexpr int FileError = 3;

int badCall(const std::string &message)
{
    std::fprintf(stderr, "ti82run: %s\n%s", message.c_str(), Usage);
    // 4 is the bad-call exit status.
    return 4;
}

// `error` is the cause alone; the caller names the path.
bool readFile(const std::string &path, std::vector<uint8_t> &data, std::string &error)
{
    // O_CLOEXEC keeps the descriptor out of any child process.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    data.clear();
    uint8_t buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Opening a folder read-only succeeds; the failure shows on read as EISDIR, reported
            // here in words.
            error = errno == EISDIR ? "is a folder" : std::strerror(errno);
            ::close(fd);
            return false;
        }
        data.insert(data.end(), buffer, buffer + n);
        // Reading stops once more than 1 MiB has been gathered, and the call still succeeds with
        // what it has, at most one buffer beyond that.
        if (data.size() > 1 << 20)
            break;
    }
    ::close(fd);
    return true;
}

// Every file the run writes goes through here, and every path through
// checkOutputs before the run starts.
bool writeOutput(const std::string &path, const std::string &bytes)
{
    std::string error;
    if (ti82::writeFileAtomically(path, bytes, error))
        return true;
    std::fprintf(stderr, "ti82run: %s\n", error.c_str());
    return false;
}

// Called before the emulation, so a path that cannot be written fails at once rather than after
// the whole run.
bool checkOutputs(const std::vector<std::string> &paths)
{
    std::string error;
    if (ti82::canWriteFiles(paths, error))
        return true;
    std::fprintf(stderr, "ti82run: %s\n", error.c_str());
    return false;
}

bool parseKeys(const std::string &list, std::vector<ti82::KeyEvent> &events, std::string &error)
{
    if (ti82::parseKeyScript(list, events, error))
        return true;
    // The option's name is put in front so the bad-call message says which option was wrong.
    error = "--keys: " + error;
    return false;
}

// A line of the program's sources: the include's file name, empty for the
// main source, and the line in that file.
struct SourceLine {
    std::string file;
    int line = 0;
};

// Address -> source line from a TASM-style listing: lines that start with a
// line number and a four-digit hex address; ";;; begin FILE" and
// ";;; end FILE" frame the lines of an include.
std::map<uint16_t, SourceLine> readListing(const std::string &path)
{
    // Keyed by address; the first row for an address wins and a later row at the same address does
    // not replace it.
    std::map<uint16_t, SourceLine> lines;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return lines;
    std::vector<std::string> includes;
    char text[1024];
    while (std::fgets(text, sizeof text, f)) {
        const std::string row = text;
        const std::string name = row.substr(0, row.find_last_not_of("\r\n") + 1);
        // ";;; begin FILE" pushes FILE and ";;; end" pops it; an end with nothing open is ignored.
        if (name.rfind(";;; begin ", 0) == 0) {
            includes.push_back(name.substr(10));
            continue;
        }
        if (name.rfind(";;; end ", 0) == 0) {
            if (!includes.empty())
                includes.pop_back();
            continue;
        }
        int line = 0;
        unsigned address = 0;
        char bytes[4] = {};
        // A row counts only when it reads as a line number, an address and two hex digits after
        // them; other rows map nothing.
        if (std::sscanf(text, "%d %4x %2s", &line, &address, bytes) == 3 && address <= 0xFFFF
            && std::strspn(bytes, "0123456789ABCDEFabcdef") == 2 && !lines.count(uint16_t(address)))
            lines[uint16_t(address)] = {includes.empty() ? std::string() : includes.back(), line};
    }
    std::fclose(f);
    return lines;
}

std::string where(uint16_t address, const std::map<uint16_t, SourceLine> &lines)
{
    char text[64];
    std::snprintf(text, sizeof text, "at %04Xh", address);
    std::string result = text;
    // The row at or below the address: upper_bound finds the first row above it and the step back
    // gives the one before.
    auto it = lines.upper_bound(address);
    if (it != lines.begin()) {
        --it;
        // Named only within 8 bytes of that row: with rows at 9D95h and 9DA0h, 9D9Ah gets 9D95h's
        // line, while an address more than 7 bytes past the nearest row gets none.
        if (address - it->first < 8)
            result += ", " + (it->second.file.empty() ? std::string("source") : it->second.file) + " line "
                      + std::to_string(it->second.line);
    }
    return result;
}

// A program that ended leaves its last picture on the glass for good; one
// still running is seen as the eye sees it at that moment. A .pgm shows the
// greys; any other name is black and white, dark from half grey.
std::string screenFile(const std::string &path, const ti82::Lcd &lcd, bool settled)
{
    uint8_t levels[ti82::Lcd::Width * ti82::Lcd::Height];
    // Levels are darkness from 0 to 255: 128 or more counts as dark in the PBM below.
    lcd.greyLevels(levels, settled);
    const bool grey = path.size() >= 4 && path.compare(path.size() - 4, 4, ".pgm") == 0;
    // P5 is binary greyscale with 255 as white; P1 is the plain-text bitmap with 1 for black.
    std::string text = grey ? "P5\n96 64\n255\n" : "P1\n96 64\n";
    for (int y = 0; y < ti82::Lcd::Height; ++y) {
        for (int x = 0; x < ti82::Lcd::Width; ++x) {
            const uint8_t level = levels[y * ti82::Lcd::Width + x];
            if (grey) {
                // Inverted because PGM counts brightness: a fully dark pixel (255) is written as
                // 0.
                text += char(255 - level);
            } else {
                text += level >= 128 ? '1' : '0';
                // Values on a row are spaced, and each of the 64 rows ends with a newline.
                text += x + 1 < ti82::Lcd::Width ? ' ' : '\n';
            }
        }
    }
    return text;
}

void trace(const ti82::Machine &m, uint16_t pc)
{
    const ti82::Registers r = m.registers();
    // At a trap address the sandbox runs a handler in place of the code there, so nothing is
    // disassembled.
    const std::string text = m.isTrap(pc) ? std::string("(call carried out by the sandbox)") : m.disassemble(pc);
    // T is the machine's running cycle count, which after --load-state does not start from 0.
    std::fprintf(stderr, "%04X  %-24s AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X SP=%04X  T=%llu\n", pc,
                 text.c_str(), r.af, r.bc, r.de, r.hl, r.ix, r.iy, r.sp, static_cast<unsigned long long>(m.cycles()));
}

// BASE.lst for BASE.82p; nothing for no program.
std::string listingBeside(const std::string &programPath)
{
    if (programPath.empty())
        return {};
    const size_t dot = programPath.find_last_of('.');
    const size_t slash = programPath.find_last_of('/');
    // Example: "games/snake.82p" gives "games/snake.lst"; "./prog" has its only dot in the folder
    // part and gives "./prog.lst".
    return (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? programPath.substr(0, dot)
                                                                                    : programPath)
           + ".lst";
}

// --break's ADDRESS[:CONDITION]: a name of the program (a label, an equate)
// or a hex address, and a condition that may name them too. A name the
// program defines wins over the same letters read as hex.
std::optional<ti82::Breakpoint> parseBreak(const std::string &text, const ti82debug::ListingSymbols &symbols,
                                           const std::string &listPath, std::string &error)
{
    const size_t colon = text.find(':');
    // Without a colon, find gives npos and the whole text is the address.
    const std::string where = text.substr(0, colon);
    long address = -1;
    // Names are tried first: a label called BEEF breaks at its value, not at BEEFh.
    if (const std::optional<int32_t> named = symbols.value(where)) {
        // An equate can hold any value, so a named value is range-checked before it is used as an
        // address.
        if (*named < 0 || *named > 0xFFFF) {
            error = "--break " + where + " is " + std::to_string(*named) + ", no address from 0000 to FFFF";
            return std::nullopt;
        }
        address = *named;
    } else {
        char *stop = nullptr;
        const unsigned long hex = std::strtoul(where.c_str(), &stop, 16);
        // The text must start with a hex digit and end there or with one h or H: "9D95" and
        // "9D95h" pass, "9D95x" and "-1" do not.
        if (!where.empty() && std::isxdigit(static_cast<unsigned char>(where[0]))
            && (!*stop || std::strcmp(stop, "h") == 0 || std::strcmp(stop, "H") == 0) && hex <= 0xFFFF)
            address = long(hex);
    }
    if (address < 0) {
        error = "--break needs a hex address from 0000 to FFFF or a name the program defines, not \"" + where + "\""
                + (symbols.empty() ? " (no names: cannot read the listing " + listPath + ")" : std::string());
        return std::nullopt;
    }
    ti82::Breakpoint breakpoint{uint16_t(address), true, {}, 0};
    if (colon != std::string::npos) {
        std::string why;
        const std::optional<ti82debug::BreakCondition> condition = ti82debug::BreakCondition::compile(
            text.substr(colon + 1), symbols.lookup(), why);
        if (!condition) {
            error = "--break " + text + ": " + why;
            return std::nullopt;
        }
        // function() holds its own copy of the condition, so `condition` may go out of scope here.
        breakpoint.condition = condition->function();
    }
    return breakpoint;
}

// The main source beside its listing, as the build batch leaves them.
std::string mainSourceOf(const std::string &listPath)
{
    // BASE is the listing's path without its extension; only the file name is kept for the
    // profile.
    const size_t dot = listPath.find_last_of('.');
    const size_t slash = listPath.find_last_of('/');
    const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? listPath.substr(0, dot)
                                 : listPath;
    const std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
    FILE *asmFile = std::fopen((base + ".asm").c_str(), "r");
    // .z80 is tried only when BASE.asm cannot be opened; with neither there, the name is BASE.asm.
    FILE *z80File = asmFile ? nullptr : std::fopen((base + ".z80").c_str(), "r");
    for (FILE *f : {asmFile, z80File})
        if (f)
            std::fclose(f);
    return name + (z80File ? ".z80" : ".asm");
}

bool writeProfile(const std::string &path, ti82::CycleProfile &profile, const ti82::Machine &machine,
                  const std::string &listPath, std::string &error)
{
    ListingMap lines;
    // ListingMap::read fails only when its fopen does, so errno still holds that cause here.
    if (!lines.read(listPath, mainSourceOf(listPath))) {
        error = "--profile needs the program's listing: cannot read " + listPath + ": " + std::strerror(errno);
        return false;
    }
    profile.settle(machine);
    const std::string csv = profileCsv(profile, lines);
    return ti82::writeFileAtomically(path, reinterpret_cast<const uint8_t *>(csv.data()), csv.size(), error);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<ti82::KeyEvent> events;
    double seconds = 10;
    std::string lcdPath, listPath, programPath, wavPath;
    bool tracing = false;
    bool stopOnCodeWrite = false;
    std::vector<std::string> breakTexts;
    // Files the run leaves behind besides the screen.
    std::string gifPath, saveStatePath, loadStatePath, profilePath;
    // Options may come in any order; each that takes a value consumes the next argument.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--gif" || arg == "--save-state" || arg == "--load-state" || arg == "--profile") {
            if (!hasValue)
                return badCall(arg + " needs a value");
            // The conditional chain yields a reference to one of the four strings, which then gets
            // the value.
            const std::string value = argv[++i];
            (arg == "--gif"          ? gifPath
             : arg == "--save-state" ? saveStatePath
             : arg == "--profile"    ? profilePath
                                     : loadStatePath) = value;
        } else if (arg == "--keys" || arg == "--seconds" || arg == "--lcd" || arg == "--lst" || arg == "--wav"
                   || arg == "--break") {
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
                // !(seconds > 0) also refuses NaN, and *stop refuses trailing text such as "10s".
                if (value.empty() || *stop || !(seconds > 0) || seconds > 86400)
                    return badCall("--seconds needs a number of seconds above 0 (at most a day)");
            } else if (arg == "--break") {
                // Taken once the listing is known: it names the program's labels and equates.
                breakTexts.push_back(value);
            } else if (arg == "--lcd") {
                lcdPath = value;
            } else if (arg == "--wav") {
                wavPath = value;
            } else {
                listPath = value;
            }
        } else if (arg == "--trace") {
            tracing = true;
        } else if (arg == "--stop-on-code-write") {
            stopOnCodeWrite = true;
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
    // A saved state can stand in for the program.
    if (programPath.empty() && loadStatePath.empty())
        return badCall("no program named");
    // An hour of sound is 635 MB, held until the run ends.
    if (!wavPath.empty() && seconds > 3600)
        return badCall("--wav records at most an hour (--seconds 3600)");

    std::string error;
    // The names in --break come from the listing (the one beside the program when none is named).
    const std::string namesFrom = !listPath.empty() ? listPath : listingBeside(programPath);
    ti82debug::ListingSymbols symbols;
    std::string unread; // a listing that cannot be read names nothing; the --break that needs a name says so
    // Read only when there is a --break to name.
    if (!breakTexts.empty() && !namesFrom.empty())
        symbols.read(namesFrom, unread);
    std::vector<ti82::Breakpoint> breakpoints;
    for (const std::string &text : breakTexts) {
        // Breakpoints are parsed before the program is read, so a bad --break ends as a bad call
        // (status 4) before any file work.
        std::optional<ti82::Breakpoint> breakpoint = parseBreak(text, symbols, namesFrom, error);
        if (!breakpoint)
            return badCall(error);
        breakpoints.push_back(std::move(*breakpoint));
    }

    std::vector<uint8_t> file;
    ti82::CrashProgram program;
    if (!programPath.empty()) {
        if (!readFile(programPath, file, error)) {
            std::fprintf(stderr, "ti82run: %s: %s\n", programPath.c_str(), error.c_str());
            // A program that cannot be read is a file error (3); one that reads but is refused as
            // a CrASH program below gives status 1.
            return FileError;
        }
        if (!ti82::CrashProgram::fromFile(file, program, error)) {
            std::fprintf(stderr, "ti82run: %s: %s\n", programPath.c_str(), error.c_str());
            return 1;
        }
        // Only a warning; the run goes on.
        if (!program.crashMark)
            std::fprintf(stderr,
                         "ti82run: warning: %s: the program's name \"%s\" does not start with CrASH's mark (DCh), so "
                         "CrASH's menu would not list it under that name\n",
                         programPath.c_str(), program.name.c_str());
    }
    // Checked after the inputs are read but before the machine is built.
    if (!checkOutputs({lcdPath, wavPath, gifPath, saveStatePath, profilePath}))
        return FileError;
    // A listing named on the command line must be there; the one beside the
    // program is used when it is.
    std::vector<uint8_t> listing;
    // A listing named on the command line that cannot be read ends the run with status 3 before it
    // starts.
    if (!listPath.empty() && !readFile(listPath, listing, error)) {
        std::fprintf(stderr, "ti82run: %s: %s\n", listPath.c_str(), error.c_str());
        return FileError;
    }
    // From here listPath names the listing used for --profile and for naming where the run
    // stopped.
    if (listPath.empty())
        listPath = listingBeside(programPath);

    ti82::Machine machine;
    machine.setStopOnCodeWrite(stopOnCodeWrite);
    ti82::CrashSystem system(machine);
    // The program is loaded first so that StateFile::read can refuse a state saved from another
    // program; with no program, prepare() sets the system up alone.
    if (!loadStatePath.empty()) {
        // Started first, so that the state is checked against the program.
        if (programPath.empty())
            system.prepare();
        else if (!system.start(program, error)) {
            std::fprintf(stderr, "ti82run: %s: %s\n", programPath.c_str(), error.c_str());
            return 1;
        }
        ti82::StateFile::Refusal refusal = ti82::StateFile::Refusal::None;
        if (!ti82::StateFile::read(loadStatePath, machine, system, error, &refusal)) {
            std::fprintf(stderr, "ti82run: %s%s\n", error.c_str(),
                         refusal == ti82::StateFile::Refusal::OtherProgram ? (", not to " + programPath).c_str() : "");
            // Status 3 for another program's state, 1 for any other failure.
            return refusal == ti82::StateFile::Refusal::OtherProgram ? FileError : 1;
        }
    } else if (!system.start(program, error)) {
        std::fprintf(stderr, "ti82run: %s: %s\n", programPath.c_str(), error.c_str());
        return 1;
    }
    // Key times and the time limit count from where this run starts.
    const uint64_t startCycle = machine.cycles();
    // Example: after loading a state saved at cycle N, a key at 500 ms is pressed at N plus 500 ms
    // of cycles.
    for (ti82::KeyEvent &event : events) {
        event.cycle += startCycle;
        // A giveUp of 0 means the release does not wait for a read, so it stays 0.
        if (event.giveUp)
            event.giveUp += startCycle;
    }
    // Releases waiting for the program to read their key.
    std::vector<ti82::KeyEvent> waiting;
    ti82::CycleProfile profile;
    // The profile takes the trace hook itself, so --trace still prints while profiling.
    if (!profilePath.empty())
        profile.attach(machine, tracing ? &trace : nullptr);
    else if (tracing)
        machine.setTraceHook(&trace);
    ti82::LinkAudio audio;
    if (!wavPath.empty()) {
        // Audio starts at the current cycle and the port's current level, so after a loaded state
        // the lines start where they were.
        audio.reset(machine.cycles(), machine.linkPort());
        // The hook hands each link-port value with its cycle to the audio; render() later turns
        // them into samples.
        machine.setLinkHook([&audio](uint64_t cycle, uint8_t value) { audio.write(cycle, value); });
    }
    ti82::Debugger debugger(machine);
    debugger.setBreakpoints(std::move(breakpoints));
    debugger.start();

    // Example: --seconds 10 stops 10 × ClockHz cycles after startCycle.
    const uint64_t limit = startCycle + uint64_t(seconds * ti82::Machine::ClockHz);
    ti82::ScreenRecording recording;
    const bool recordingGif = !gifPath.empty();
    if (recordingGif)
        recording.add(ti82::ScreenRecording::capture(machine.lcd()), machine.cycles() / CyclesPerMicrosecond);
    size_t next = 0;
    ti82::StopReason reason = ti82::StopReason::None;
    for (;;) {
        // Every event due by now is applied before running on, in list order.
        while (next < events.size() && events[next].cycle <= machine.cycles()) {
            if (events[next].press) {
                machine.pressKey(events[next].key);
                // A new press of a key drops any release still waiting for it, so an older READ
                // release cannot cut the new press short.
                waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                             [&](const ti82::KeyEvent &w) { return w.key == events[next].key; }),
                              waiting.end());
            } else if (events[next].giveUp) {
                // A release with a give-up cycle waits until the program has read the key.
                waiting.push_back(events[next]);
            } else {
                machine.releaseKey(events[next].key);
            }
            ++next;
        }
        waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                     [&machine](const ti82::KeyEvent &w) {
                                         // Kept while the program has not seen the key and the
                                         // give-up cycle is not reached; otherwise the key is
                                         // released and the entry dropped.
                                         if (!machine.keypad().seen(w.key) && machine.cycles() < w.giveUp)
                                             return false;
                                         machine.releaseKey(w.key);
                                         return true;
                                     }),
                      waiting.end());
        // The run advances to the earliest of the time limit, the next key event, a millisecond
        // ahead when releases wait, and the next GIF tick.
        uint64_t until = limit;
        if (next < events.size())
            until = std::min(until, events[next].cycle);
        // A key waiting to be read is looked at every millisecond.
        if (!waiting.empty())
            until = std::min(until, machine.cycles() + CyclesPerMs);
        // Checked before advancing, so a run at the limit stops with CycleLimit without running
        // further.
        if (machine.cycles() >= limit) {
            reason = ti82::StopReason::CycleLimit;
            break;
        }
        if (recordingGif)
            until = std::min(until, (machine.cycles() / CyclesPerGifTick + 1) * CyclesPerGifTick);
        // The debugger gives CycleLimit when the budget ran out; any other reason ends the loop.
        reason = debugger.advance(until - machine.cycles());
        if (recordingGif)
            recording.add(ti82::ScreenRecording::capture(machine.lcd()), machine.cycles() / CyclesPerMicrosecond);
        if (reason != ti82::StopReason::CycleLimit)
            break;
    }

    // Outputs are written in this order; the first that fails exits with status 3 and leaves the
    // later ones unwritten.
    if (!profilePath.empty() && !writeProfile(profilePath, profile, machine, listPath, error)) {
        std::fprintf(stderr, "ti82run: %s\n", error.c_str());
        return FileError;
    }
    if (!saveStatePath.empty() && !ti82::StateFile::write(saveStatePath, machine, system, error)) {
        std::fprintf(stderr, "ti82run: %s\n", error.c_str());
        return FileError;
    }
    if (recordingGif && !recording.finish(machine.cycles() / CyclesPerMicrosecond, gifPath, error)) {
        std::fprintf(stderr, "ti82run: %s\n", error.c_str());
        return FileError;
    }
    if (!lcdPath.empty()
        && !writeOutput(lcdPath, screenFile(lcdPath, machine.lcd(), reason != ti82::StopReason::CycleLimit)))
        return FileError;
    if (!wavPath.empty()) {
        // Sound is rendered up to the final cycle, covering the whole run.
        audio.render(machine.cycles());
        const std::vector<uint8_t> wav = ti82::LinkAudio::wavFile(audio.samples());
        if (!writeOutput(wavPath, std::string(wav.begin(), wav.end())))
            return FileError;
    }
    const unsigned long long cycles = machine.cycles();
    switch (reason) {
    case ti82::StopReason::Returned: std::printf("returned after %llu T-states\n", cycles); return 0;
    case ti82::StopReason::ExitedToOs: std::printf("quit to TI-OS after %llu T-states\n", cycles); return 0;
    case ti82::StopReason::CycleLimit:
        std::printf("still running after %g seconds (%llu T-states): time limit\n", seconds, cycles);
        return 2;
    case ti82::StopReason::Breakpoint:
        // The machine stops before the breakpoint's instruction, so PC is its address; the listing
        // is read only now, when a place is named.
        std::printf("breakpoint %s after %llu T-states\n",
                    where(machine.reg(ti82::Machine::PC), readListing(listPath)).c_str(), cycles);
        return 5;
    default: {
        // stopAddress and stopMessage say where and why an error stop happened; every reason
        // without its own case exits with 1.
        const std::string place = where(machine.stopAddress(), readListing(listPath));
        std::fprintf(stderr, "ti82run: %s (%s, after %llu T-states)\n", machine.stopMessage().c_str(), place.c_str(),
                     cycles);
        return 1;
    }
    }
}
