// The .82p packer: a base name, a comment and program bytes taken from the
// input, packed as a TI-OS and as a CrASH program. The names must follow the
// calculator's and CrASH's rules and every field of the file must say what
// the layout says (offsets as in DESIGN.md's table).
#include "pack/programfile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

size_t word(const std::vector<uint8_t> &file, size_t at)
{
    return size_t(file[at]) | size_t(file[at + 1]) << 8;
}

// Takes a length byte and that many bytes (as far as they go) from the input.
std::string_view take(std::string_view &input)
{
    if (input.empty())
        return {};
    const size_t length = uint8_t(input[0]);
    input.remove_prefix(1);
    const std::string_view part = input.substr(0, length);
    input.remove_prefix(part.size());
    return part;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::string_view base = take(input);
    const std::string_view comment = take(input);
    const std::vector<uint8_t> program(input.begin(), input.end());

    std::string name;
    std::string error;
    if (!ti82::programNameFromBase(base, name, error)) {
        check(!error.empty());
        name = "FUZZ";
    }
    check(!name.empty() && name.size() <= 8 && name[0] >= 'A' && name[0] <= 'Z');
    for (char c : name)
        check((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));

    const std::vector<uint8_t> file = ti82::buildProgramFile(program, name, comment);
    const size_t n = program.size() < ti82::MaxProgramSize ? program.size() : ti82::MaxProgramSize;
    check(file.size() == 74 + n);
    check(std::string_view(reinterpret_cast<const char *>(file.data()), 11)
          == std::string_view("**TI82**\x1A\x0A\x00", 11));
    for (size_t i = 0; i < 42; ++i)
        check(file[11 + i] == (i < comment.size() ? uint8_t(comment[i]) : 0));
    check(word(file, 53) == 17 + n);
    check(word(file, 55) == 11);
    check(word(file, 57) == n + 2);
    check(file[59] == 0x05);
    for (size_t i = 0; i < 8; ++i)
        check(file[60 + i] == (i < name.size() ? uint8_t(name[i]) : 0));
    check(word(file, 68) == n + 2);
    check(word(file, 70) == n);
    for (size_t i = 0; i < n; ++i)
        check(file[72 + i] == program[i]);
    unsigned sum = 0;
    for (size_t i = 55; i < 72 + n; ++i)
        sum += file[i];
    check(word(file, 72 + n) == (sum & 0xFFFF));

    // The same image as a CrASH program: DC and at most 7 characters a DOS
    // name holds, the first no lower-case letter, the rest no upper-case one;
    // type 06; D5 00 11 before the image.
    std::string crashName;
    if (!ti82::crash::programName(base, crashName, error))
        crashName = "\xDC"
                    "Fuzz";
    check(crashName.size() >= 2 && crashName.size() <= 8 && uint8_t(crashName[0]) == ti82::crash::NameMark);
    check(!(crashName[1] >= 'a' && crashName[1] <= 'z'));
    const std::string_view dosPunctuation = "!#$%&'()-@^_`{}~";
    for (size_t i = 1; i < crashName.size(); ++i) {
        const char c = crashName[i];
        check((c >= 'a' && c <= 'z' && i > 1) || (c >= 'A' && c <= 'Z' && i == 1) || (c >= '0' && c <= '9')
              || dosPunctuation.find(c) != std::string_view::npos);
    }
    if (program.size() + 3 > ti82::MaxProgramSize)
        return 0;
    const std::vector<uint8_t> crash = ti82::crash::buildProgramFile(program, crashName, comment);
    check(crash.size() == 77 + program.size());
    check(crash[59] == 0x06);
    check(word(crash, 70) == program.size() + 3);
    check(crash[72] == 0xD5 && crash[73] == 0x00 && crash[74] == 0x11);
    for (size_t i = 0; i < program.size(); ++i)
        check(crash[75 + i] == program[i]);
    return 0;
}
