#include "programfile.h"

#include <algorithm>
#include <cstdio>

namespace ti82 {

namespace {

constexpr size_t CommentSize = 42;
constexpr size_t NameSize = 8;
constexpr size_t CrashNameLetters = 7;
// CrASH's packer adds 10 to the image and the name to count what the program
// takes in the calculator's memory.
constexpr size_t CrashOverhead = 10;

void putWord(std::vector<uint8_t> &out, size_t value)
{
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t((value >> 8) & 0xFF));
}

} // namespace

bool programNameFromBase(std::string_view base, std::string &name, std::string &error)
{
    name.clear();
    for (char c : base) {
        if (c >= 'a' && c <= 'z')
            name.push_back(char(c - 'a' + 'A'));
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            name.push_back(c);
    }
    if (name.empty()) {
        error = "\"" + std::string(base) + "\" has no letter or digit to name the program";
        return false;
    }
    // The calculator refuses names that start with a digit.
    if (name[0] >= '0' && name[0] <= '9')
        name.insert(name.begin(), 'P');
    if (name.size() > NameSize)
        name.resize(NameSize);
    return true;
}

std::vector<uint8_t> buildProgramFile(const std::vector<uint8_t> &program, std::string_view name,
                                      std::string_view comment, uint8_t type)
{
    const size_t n = std::min(program.size(), MaxProgramSize);
    std::vector<uint8_t> out;
    out.reserve(74 + n);
    static const uint8_t signature[] = {'*', '*', 'T', 'I', '8', '2', '*', '*', 0x1A, 0x0A, 0x00};
    out.insert(out.end(), std::begin(signature), std::end(signature));
    for (size_t i = 0; i < CommentSize; ++i)
        out.push_back(i < comment.size() ? uint8_t(comment[i]) : 0);
    putWord(out, 17 + n); // the data section: variable header (13 bytes), length word, program, nothing else
    const size_t checksumFrom = out.size();
    putWord(out, 11);    // length of the variable header
    putWord(out, n + 2); // the variable's data: the program's own length word and its bytes
    out.push_back(type);
    for (size_t i = 0; i < NameSize; ++i)
        out.push_back(i < name.size() ? uint8_t(name[i]) : 0);
    putWord(out, n + 2);
    putWord(out, n);
    out.insert(out.end(), program.begin(), program.begin() + long(n));
    unsigned sum = 0;
    for (size_t i = checksumFrom; i < out.size(); ++i)
        sum += out[i];
    putWord(out, sum & 0xFFFF);
    return out;
}

namespace crash {

bool programName(std::string_view base, std::string &name, std::string &error)
{
    // The name the file had on DOS: letters, digits and the punctuation DOS
    // allows stay; a character no DOS name can hold (a blank, a dot, + , ; =
    // [ ] " * / : < > ? \ |, a control or non-ASCII character) is left out.
    static constexpr std::string_view dosPunctuation = "!#$%&'()-@^_`{}~";
    std::string dos;
    for (char c : base) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || dosPunctuation.find(c) != std::string_view::npos)
            dos.push_back(c);
    }
    if (dos.empty()) {
        name.clear();
        error = "\"" + std::string(base)
                + "\" leaves no character for a DOS file name, so CrASH's packer could not name a program after "
                  "it: name the source with letters or digits";
        return false;
    }
    // CRPRGM82 keeps the first character of the upper-cased DOS name and
    // lower-cases the letters after it.
    name.assign(1, char(NameMark));
    for (char c : dos) {
        if (name.size() == 1 + CrashNameLetters)
            break;
        const bool first = name.size() == 1;
        if (first && c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (!first && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        name.push_back(c);
    }
    return true;
}

bool fitsInMemory(size_t imageSize, std::string_view name)
{
    return imageSize <= largestImage(name);
}

size_t largestImage(std::string_view name)
{
    return MemoryLimit - CrashOverhead - name.size();
}

std::vector<uint8_t> buildProgramFile(const std::vector<uint8_t> &image, std::string_view name,
                                      std::string_view comment)
{
    std::vector<uint8_t> data(std::begin(DataHeader), std::end(DataHeader));
    data.insert(data.end(), image.begin(), image.end());
    return ti82::buildProgramFile(data, name, comment, LockedProgramType);
}

} // namespace crash

} // namespace ti82
