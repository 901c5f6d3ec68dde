/*
 * Carries out the assertions a test program makes by a CALL to CheckAddress followed by a code
 * byte and its operands. onTrap takes that CALL, unwinds it, and hands the code's address to
 * check. check compares registers, flags, memory, the cycle count or the screen, or schedules
 * keys. It then either moves PC past the operands or calls fail, which puts PC back on the CALL
 * and stops the machine. The test's clock is m_start and m_excluded: the CALLs' cost and the timer
 * interrupt's go into m_excluded and are subtracted in testCycles, while install must come before
 * any trap and beginTest restarts the clock for each test.
 */
#include "testassertions.h"

#include "ti82/crashsystem.h"
#include "ti82/machine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace ti82test {

namespace {

// The system's timer interrupt, which the test's clock leaves out.
constexpr uint16_t InterruptHandler = 0x0038;
// What CALL nn costs, which a calculator running the routine never spends.
constexpr uint64_t CallCycles = 17;
// The IM 1 acknowledge that leads to the handler.
constexpr uint64_t AcknowledgeCycles = 13;
// The longest FAIL text or key script looked at.
constexpr int LongestText = 1024;

// The code byte after the CALL. Codes in RegA..RegL, RegBC..RegSP and FlagFirst..FlagLast index
// tables by their offset from the first of their range, so RegA to RegL is seven codes for A, B,
// C, D, E, H and L, and RegBC to RegSP six for BC, DE, HL, IX, IY and SP; a value in no range and
// not named, such as 08h, stops the machine as an unknown assertion.
enum Code : uint8_t {
    RegA = 0x01,
    RegL = 0x07,
    RegBC = 0x10,
    RegSP = 0x15,
    FlagFirst = 0x20,
    FlagLast = 0x27,
    Byte = 0x30,
    Word = 0x31,
    Bytes = 0x32,
    CyclesMax = 0x40,
    CyclesExact = 0x41,
    Screen = 0x50,
    ScreenFile = 0x51,
    Fail = 0x60,
    Keys = 0x70,
};

// Hex and decimal together, so 2Ah gives "2Ah (42)"; wordText below does the same with four hex
// digits.
std::string byteText(uint8_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%02Xh (%u)", value, unsigned(value));
    return text;
}

std::string wordText(uint16_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%04Xh (%u)", value, unsigned(value));
    return text;
}

// Bytes of a packed screen, eight pixels a byte: for the 96x64 screen parsePbm demands, 12 bytes a
// row by 64 rows is 768.
constexpr int ScreenBytes = ti82::Lcd::Width / 8 * ti82::Lcd::Height;

// The next token of a PBM header (blanks and # comments skipped).
bool pbmToken(const std::string &data, size_t &at, std::string &token)
{
    // Skips blanks and # comments up to the token; a comment runs to its newline, which the next
    // pass then skips as a blank.
    token.clear();
    while (at < data.size()) {
        const char c = data[at];
        if (c == '#') {
            while (at < data.size() && data[at] != '\n')
                ++at;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
        } else {
            break;
        }
    }
    // The token ends at any blank or at a # that starts a comment; false when the data ends with
    // nothing gathered.
    while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at])) && data[at] != '#')
        token += data[at++];
    return !token.empty();
}

// A 96x64 PBM (plain P1 or raw P4) as 768 bytes, 12 a row, bit 7 leftmost.
bool parsePbm(const std::string &data, std::vector<uint8_t> &picture, std::string &error)
{
    // Magic, width and height come as three tokens and are compared as text, so a width written
    // "096" is refused like any other size.
    size_t at = 0;
    std::string magic, width, height;
    if (!pbmToken(data, at, magic) || (magic != "P1" && magic != "P4") || !pbmToken(data, at, width)
        || !pbmToken(data, at, height)) {
        error = "not a PBM picture (P1 or P4)";
        return false;
    }
    if (width != "96" || height != "64") {
        error = "the picture is " + width + "x" + height + ", not the screen's 96x64";
        return false;
    }
    picture.assign(ScreenBytes, 0);
    if (magic == "P4") {
        // at points at the single blank byte after the height, and the raster begins right after
        // it. As 96 is a multiple of 8, P4 rows need no padding, so the raw bytes already have the
        // 768-byte layout and are copied as they stand.
        ++at; // the one blank after the header
        if (data.size() < at + ScreenBytes) {
            error = "the picture ends early";
            return false;
        }
        std::copy(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + ScreenBytes), picture.begin());
        return true;
    }
    // P1 gives one character per pixel in row-major order, with blanks and comments allowed
    // between them; pixel p sets bit 7 - p%8 of byte p/8, so pixel 13 sets 04h in byte 1, and each
    // 96-pixel row fills exactly 12 bytes.
    for (int pixel = 0; pixel < ti82::Lcd::Width * ti82::Lcd::Height; ++pixel) {
        while (at < data.size() && data[at] != '0' && data[at] != '1') {
            if (data[at] == '#') {
                while (at < data.size() && data[at] != '\n')
                    ++at;
            } else if (!std::isspace(static_cast<unsigned char>(data[at]))) {
                error = "the picture holds something other than 0 and 1";
                return false;
            } else {
                ++at;
            }
        }
        // Fewer than 6144 digits is an error; anything after the last one is not looked at.
        if (at >= data.size()) {
            error = "the picture ends early";
            return false;
        }
        if (data[at++] == '1')
            picture[size_t(pixel / 8)] |= uint8_t(0x80 >> (pixel % 8));
    }
    return true;
}

// The conditions of JP cc, by code from FlagFirst: the name, the flag's
// mask and whether the condition wants it set.
struct Condition {
    const char *name;
    // What the message reports as found: a flag test has only two outcomes, so a failed Z is
    // reported as NZ.
    const char *opposite;
    uint8_t mask;
    bool set;
};
// Ordered so code FlagFirst + i picks entry i; the masks are the Z80 F bits Z 40h, C 01h, P/V 04h
// and S 80h. Code 21h, for one, wants NZ and fails whenever bit 6 of F is set.
constexpr Condition Conditions[] = {
    {"Z", "NZ", 0x40, true},  {"NZ", "Z", 0x40, false},  {"C", "NC", 0x01, true}, {"NC", "C", 0x01, false},
    {"PE", "PO", 0x04, true}, {"PO", "PE", 0x04, false}, {"M", "P", 0x80, true},  {"P", "M", 0x80, false},
};

} // namespace

// Only keeps the references; the machine's traps stay with the system until install().
TestAssertions::TestAssertions(ti82::Machine &machine, ti82::CrashSystem &system)
    : m_machine(machine)
    , m_system(system)
{
}

void TestAssertions::install()
{
    // CheckAddress joins the traps and this object becomes the handler, so the traps the system
    // had set up now arrive in onTrap, which forwards those it does not handle.
    m_machine.addTrap(CheckAddress);
    m_machine.setTrapHandler(this);
    // A full reset clears the failure as well as the keys and the clock; beginTest clears only the
    // last two.
    m_failure.reset();
    m_keys.clear();
    m_start = m_machine.cycles();
    m_excluded = 0;
}

void TestAssertions::beginTest()
{
    // Unlike install(), keeps m_failure; keys a setup scheduled but not yet pressed are discarded
    // so they cannot reach the test.
    m_keys.clear();
    m_start = m_machine.cycles();
    m_excluded = 0;
}

uint64_t TestAssertions::testCycles() const
{
    // Machine cycles since m_start less those excluded, clamped at zero: with 1000 spent and 1030
    // excluded the result is 0 rather than a wrapped value.
    const uint64_t spent = m_machine.cycles() - m_start;
    return spent > m_excluded ? spent - m_excluded : 0;
}

void TestAssertions::onTrap(ti82::Machine &machine, uint16_t address)
{
    if (address == CheckAddress) {
        // What the CALL and the way back cost is left out before the check,
        // so EXPECT_CYCLES sees only the program's own T-states.
        const uint64_t before = machine.cycles();
        // returnFromCall pops the return address into PC, so PC now points at the code byte after
        // the CALL nn; the CALL is charged as the fixed CallCycles, the return as whatever the pop
        // took.
        machine.returnFromCall();
        m_excluded += CallCycles + (machine.cycles() - before);
        const uint16_t operands = machine.reg(ti82::Machine::PC);
        // CALL nn is three bytes, so the CALL stands three below the code: a CALL at 9200h returns
        // to 9203h, where the code is read.
        check(uint16_t(operands - 3), operands);
        return;
    }
    if (address == InterruptHandler) {
        const uint64_t before = machine.cycles();
        // Read before the system's handler runs; the acknowledge cost is only excluded in
        // interrupt mode 1.
        const bool acknowledged = machine.reg(ti82::Machine::IM) == 1;
        m_system.onTrap(machine, address);
        // All the handler spent is excluded too, so the measured cycles stay the same however many
        // interrupts land during a test.
        m_excluded += machine.cycles() - before + (acknowledged ? AcknowledgeCycles : 0);
        return;
    }
    // Any other trap belongs to the system alone.
    m_system.onTrap(machine, address);
}

void TestAssertions::fail(uint16_t callSite, std::string message)
{
    // PC goes back to the CALL so the stop points at the assertion's line; the failure is recorded
    // before stop() so the runner reports Failed rather than a fault.
    m_machine.setReg(ti82::Machine::PC, callSite);
    m_failure = AssertionFailure{message, callSite};
    m_machine.stop(ti82::StopReason::CallError, std::move(message), callSite);
}

std::string TestAssertions::screenDifference(const std::vector<uint8_t> &picture) const
{
    int differing = 0, firstX = 0, firstY = 0;
    bool firstDark = false;
    for (int y = 0; y < ti82::Lcd::Height; ++y) {
        for (int x = 0; x < ti82::Lcd::Width; ++x) {
            // Same layout as the picture: row y starts at byte y*12, and x picks bit 7 - x%8 of
            // byte x/8 within it.
            const bool expected = (picture[size_t(y * 12 + x / 8)] >> (7 - x % 8)) & 1;
            // Counts every mismatch but keeps only the first in row order, as the post-increment
            // reads zero just once.
            if (m_machine.lcd().pixel(x, y) != expected && differing++ == 0) {
                firstX = x;
                firstY = y;
                firstDark = expected;
            }
        }
    }
    if (!differing)
        return {};
    // For example " in 3 pixels; the first at x 5, y 0 should be dark", which the caller appends
    // to its own opening.
    return " in " + std::to_string(differing) + " pixels; the first at x " + std::to_string(firstX) + ", y "
           + std::to_string(firstY) + " should be " + (firstDark ? "dark" : "light");
}

bool TestAssertions::readPicture(const std::string &name, std::vector<uint8_t> &picture, std::string &error) const
{
    // A name of a file beside the test, nothing else: the source cannot send
    // the sandbox to read elsewhere.
    if (m_folder.empty() || name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
        error = "a picture is named by its file name alone, beside the test source";
        return false;
    }
    std::ifstream in(m_folder + '/' + name, std::ios::binary);
    if (!in) {
        // The message comes from errno as the failed open left it.
        error = std::strerror(errno);
        return false;
    }
    // Reads at most 64 KiB, far more than a 96x64 picture needs, then cuts the string to what was
    // read so no trailing zeros reach parsePbm.
    std::string data(64 * 1024, '\0');
    in.read(&data[0], std::streamsize(data.size()));
    data.resize(size_t(in.gcount()));
    return parsePbm(data, picture, error);
}

bool TestAssertions::text(uint16_t address, std::string &out, uint16_t &end) const
{
    out.clear();
    // At most LongestText bytes are read and addresses wrap at FFFFh; end is the zero's own
    // address, so the next operand starts at end + 1.
    for (int i = 0; i < LongestText; ++i) {
        const uint16_t at = uint16_t(address + i);
        const uint8_t c = m_machine.read(at);
        if (c == 0) {
            end = at;
            return true;
        }
        out += char(c);
    }
    return false;
}

// callSite is the CALL, operands its code byte. Each branch reads its operands after the code and
// sets next just past them; a return through fail() leaves PC on the CALL instead.
void TestAssertions::check(uint16_t callSite, uint16_t operands)
{
    ti82::Machine &m = m_machine;
    const uint8_t code = m.read(operands);
    const uint16_t args = uint16_t(operands + 1);
    // Flag codes take no operands, so for them next stays on the byte after the code.
    uint16_t next = args;
    if (code >= RegA && code <= RegL) {
        static const char *const names[] = {"A", "B", "C", "D", "E", "H", "L"};
        static const ti82::Machine::Reg pairs[] = {ti82::Machine::AF, ti82::Machine::BC, ti82::Machine::BC,
                                                   ti82::Machine::DE, ti82::Machine::DE, ti82::Machine::HL,
                                                   ti82::Machine::HL};
        const int index = code - RegA;
        const uint16_t pair = m.reg(pairs[index]);
        // A, B, D and H are the high bytes of their pairs.
        const bool high = index == 0 || index % 2 == 1;
        const uint8_t actual = high ? uint8_t(pair >> 8) : uint8_t(pair);
        const uint8_t expected = m.read(args);
        if (actual != expected)
            return fail(callSite,
                        std::string(names[index]) + " expected " + byteText(expected) + ", got " + byteText(actual));
        next = uint16_t(args + 1);
    } else if (code >= RegBC && code <= RegSP) {
        static const char *const names[] = {"BC", "DE", "HL", "IX", "IY", "SP"};
        static const ti82::Machine::Reg regs[] = {ti82::Machine::BC, ti82::Machine::DE, ti82::Machine::HL,
                                                  ti82::Machine::IX, ti82::Machine::IY, ti82::Machine::SP};
        const uint16_t actual = m.reg(regs[code - RegBC]);
        const uint16_t expected = m.readWord(args);
        if (actual != expected)
            return fail(callSite, std::string(names[code - RegBC]) + " expected " + wordText(expected) + ", got "
                                      + wordText(actual));
        next = uint16_t(args + 2);
    } else if (code >= FlagFirst && code <= FlagLast) {
        const Condition &c = Conditions[code - FlagFirst];
        // True when the masked flag is set; the condition holds when that equals c.set.
        if (((m.flags() & c.mask) != 0) != c.set)
            return fail(callSite, std::string("flags expected ") + c.name + ", got " + c.opposite);
    } else if (code == Byte) {
        // Operands: the address, then the expected byte, three bytes in all.
        const uint16_t address = m.readWord(args);
        const uint8_t expected = m.read(uint16_t(args + 2));
        const uint8_t actual = m.read(address);
        if (actual != expected)
            return fail(callSite, "byte at " + ti82::hex4(address) + " expected " + byteText(expected) + ", got "
                                      + byteText(actual));
        next = uint16_t(args + 3);
    } else if (code == Word) {
        // Operands: the address, then the expected word, four bytes in all.
        const uint16_t address = m.readWord(args);
        const uint16_t expected = m.readWord(uint16_t(args + 2));
        const uint16_t actual = m.readWord(address);
        if (actual != expected)
            return fail(callSite, "word at " + ti82::hex4(address) + " expected " + wordText(expected) + ", got "
                                      + wordText(actual));
        next = uint16_t(args + 4);
    } else if (code == Bytes) {
        // Operands: the address checked, the address of the expected table and a count, six bytes
        // in all; a count of 0 always passes, and both ranges wrap at FFFFh.
        const uint16_t address = m.readWord(args);
        const uint16_t table = m.readWord(uint16_t(args + 2));
        const uint16_t count = m.readWord(uint16_t(args + 4));
        int differing = 0;
        int first = -1;
        for (int i = 0; i < count; ++i) {
            if (m.read(uint16_t(address + i)) != m.read(uint16_t(table + i))) {
                ++differing;
                if (first < 0)
                    first = i;
            }
        }
        if (differing) {
            const uint16_t at = uint16_t(address + first);
            return fail(callSite, std::to_string(differing) + " of " + std::to_string(count) + " bytes at "
                                      + ti82::hex4(address) + " differ from the table at " + ti82::hex4(table)
                                      + "; the first, byte " + std::to_string(first) + " (" + ti82::hex4(at)
                                      + "), expected " + byteText(m.read(uint16_t(table + first))) + ", got "
                                      + byteText(m.read(at)));
        }
        next = uint16_t(args + 6);
    } else if (code == CyclesMax || code == CyclesExact) {
        // Two words, low first, make a 32-bit limit: 86A0h then 0001h give 186A0h, 100000
        // T-states.
        const uint64_t limit = m.readWord(args) | uint64_t(m.readWord(uint16_t(args + 2))) << 16;
        const uint64_t took = testCycles();
        // CyclesMax fails only above the limit, CyclesExact on any difference.
        if (code == CyclesMax ? took > limit : took != limit)
            return fail(callSite, std::string(code == CyclesMax ? "expected at most " : "expected exactly ")
                                      + std::to_string(limit) + " T-states, took " + std::to_string(took));
        next = uint16_t(args + 4);
    } else if (code == Screen) {
        // The expected screen is 768 bytes in the program's own memory at the operand address, in
        // the same packed layout as a picture.
        const uint16_t table = m.readWord(args);
        std::vector<uint8_t> picture(ScreenBytes);
        for (int i = 0; i < ScreenBytes; ++i)
            picture[size_t(i)] = m.read(uint16_t(table + i));
        const std::string differs = screenDifference(picture);
        if (!differs.empty())
            return fail(callSite, "the screen differs from the table at " + ti82::hex4(table) + differs);
        next = uint16_t(args + 2);
    } else if (code == ScreenFile) {
        std::string name;
        uint16_t end = 0;
        // The file name follows the code inline, ended by a zero; execution resumes after that
        // zero.
        if (!text(args, name, end))
            return fail(callSite, "EXPECT_SCREEN_FILE: the name has no 00h ending it");
        std::vector<uint8_t> picture;
        std::string error;
        if (!readPicture(name, picture, error))
            return fail(callSite, "EXPECT_SCREEN_FILE: " + name + ": " + error);
        const std::string differs = screenDifference(picture);
        if (!differs.empty())
            return fail(callSite, "the screen differs from " + name + differs);
        next = uint16_t(end + 1);
    } else if (code == Fail || code == Keys) {
        std::string value;
        uint16_t end = 0;
        if (!text(args, value, end))
            return fail(callSite, std::string(code == Fail ? "FAIL" : "KEYS") + ": the text has no 00h ending it");
        // FAIL never passes: it stops with its own text, or with "FAIL" when the text is empty.
        if (code == Fail)
            return fail(callSite, value.empty() ? std::string("FAIL") : value);
        std::vector<ti82::KeyEvent> events;
        std::string error;
        if (!ti82::parseKeyScript(value, events, error))
            return fail(callSite, "KEYS: " + error);
        // A test's keys come at fixed times, so that a test runs the same way every time.
        if (std::any_of(events.begin(), events.end(), [](const ti82::KeyEvent &e) { return e.giveUp != 0; }))
            return fail(callSite,
                        "KEYS: \"" + value + "\" holds a key until read, which a test does not take (give HOLDMS)");
        // The script's cycles count from this moment, so they are moved onto the machine's clock
        // before joining the queue the runner drains.
        for (ti82::KeyEvent &event : events)
            event.cycle += m.cycles();
        m_keys.insert(m_keys.end(), events.begin(), events.end());
        // Stable, so events due at the same cycle keep the order they were given in, across KEYS
        // calls as well.
        std::stable_sort(m_keys.begin(), m_keys.end(),
                         [](const ti82::KeyEvent &a, const ti82::KeyEvent &b) { return a.cycle < b.cycle; });
        next = uint16_t(end + 1);
    } else {
        // An unknown code stops the machine at the CALL without setting m_failure, so the runner
        // reports it as a fault, not a failed assertion.
        m_machine.setReg(ti82::Machine::PC, callSite);
        m_machine.stop(ti82::StopReason::CallError,
                       "unknown assertion " + byteText(code) + " at " + ti82::hex4(callSite)
                           + " (q82test.inc from another version of the sandbox?)",
                       callSite);
        return;
    }
    // The assertion held: the program goes on past its operands.
    m.setReg(ti82::Machine::PC, next);
}

} // namespace ti82test
