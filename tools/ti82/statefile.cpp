/*
 * Packs the machine's and the CrashSystem's state into a file: a header (magic, version, program
 * fingerprint, body length, CRC-32 of the body) followed by the body. load() checks the magic,
 * version, length, checksum and program in that order. It then loads the body twice, first into a
 * scratch Machine and CrashSystem to test it, and only after that into the real ones, so a refused
 * state changes nothing. read() and write() wrap these with file I/O and put the path into
 * messages.
 */
#include "statefile.h"

#include "crashsystem.h"
#include "machine.h"
#include "statereader.h"
#include "statewriter.h"

#include "pack/atomicfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ti82 {

namespace {

constexpr char Magic[8] = {'Q', '8', '2', 'S', 'T', 'A', 'T', 'E'};
// 8 + 2 + 8 + 4 + 4 = 26 bytes.
constexpr size_t HeaderSize = sizeof Magic + 2 + 8 + 4 + 4;
// Far above any state (about 100 KB), far below what would hurt to read.
constexpr size_t MaxFileSize = 4 << 20;

// Bitwise reflected CRC-32 with an all-ones start and final inversion; 0u - (crc & 1) is all ones
// exactly when the low bit is set, so the polynomial is applied without a branch.
uint32_t crc32(const uint8_t *data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Reads in save() order; atEnd() rejects a body with bytes left over after both parts.
bool loadParts(const uint8_t *data, size_t size, Machine &machine, CrashSystem &system)
{
    StateReader in(data, size);
    return machine.loadState(in) && system.loadState(in) && in.atEnd();
}

} // namespace

// The body is built first so its length and checksum can precede it in the header.
std::vector<uint8_t> StateFile::save(const Machine &machine, const CrashSystem &system)
{
    StateWriter body;
    machine.saveState(body);
    system.saveState(body);
    StateWriter file;
    file.bytes(reinterpret_cast<const uint8_t *>(Magic), sizeof Magic);
    file.u16(Version);
    file.u64(system.program());
    file.u32(uint32_t(body.data().size()));
    file.u32(crc32(body.data().data(), body.data().size()));
    file.bytes(body.data().data(), body.data().size());
    return file.data();
}

// The refusal starts as NotAState so every early return reports that; only a program mismatch
// changes it.
bool StateFile::load(const uint8_t *data, size_t size, Machine &machine, CrashSystem &system, std::string &error,
                     Refusal *refusal)
{
    if (refusal)
        *refusal = Refusal::NotAState;
    if (size < sizeof Magic || std::memcmp(data, Magic, sizeof Magic) != 0) {
        error = "not a saved state of the TI-82 sandbox";
        return false;
    }
    StateReader header(data + sizeof Magic, size - sizeof Magic);
    const uint16_t version = header.u16();
    if (header.ok() && version == 1) {
        error = "a saved state of an earlier format (1), which names neither its program nor whether the CPU slept "
                "in HALT: it cannot be loaded exactly (save the state again from the program's run)";
        return false;
    }
    if (header.ok() && version != Version) {
        error = "a saved state of another version (format " + std::to_string(version) + "; this program reads format "
                + std::to_string(Version) + ")";
        return false;
    }
    const uint64_t program = header.u64();
    const uint32_t length = header.u32();
    const uint32_t crc = header.u32();
    if (!header.ok()) {
        error = "the saved state is cut short";
        return false;
    }
    // The header reads succeeded, so size is at least HeaderSize and this cannot wrap; a 126-byte
    // file needs length 100.
    if (size - HeaderSize != length) {
        error = size - HeaderSize < length ? "the saved state is cut short" : "the saved state has bytes after its end";
        return false;
    }
    const uint8_t *body = data + HeaderSize;
    if (crc32(body, length) != crc) {
        error = "the saved state is damaged (its checksum does not match)";
        return false;
    }
    // Its stops would name another program's lines.
    if (system.program() != 0 && program != system.program()) {
        error = "the saved state belongs to another program (or another build of this one)";
        if (refusal)
            *refusal = Refusal::OtherProgram;
        return false;
    }
    // Read into a machine of its own first: the real one changes only when
    // every part has been taken.
    Machine scratch;
    CrashSystem scratchSystem(scratch);
    if (!loadParts(body, length, scratch, scratchSystem)) {
        error = "the saved state holds values no TI-82 can have";
        return false;
    }
    // Its result is not checked; acceptance was decided by the scratch pass over the same bytes.
    loadParts(body, length, machine, system);
    machine.setTrapHandler(&system);
    // A system that had program 0 takes on the state's program.
    system.setProgram(program);
    if (refusal)
        *refusal = Refusal::None;
    return true;
}

bool StateFile::write(const std::string &path, const Machine &machine, const CrashSystem &system, std::string &error)
{
    const std::vector<uint8_t> bytes = save(machine, system);
    return writeFileAtomically(path, bytes.data(), bytes.size(), error);
}

bool StateFile::read(const std::string &path, Machine &machine, CrashSystem &system, std::string &error,
                     Refusal *refusal)
{
    if (refusal)
        *refusal = Refusal::NotAState;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    size_t n;
    // Stops taking chunks once more than MaxFileSize is held, so at most MaxFileSize plus one 64
    // KiB chunk is ever buffered.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && data.size() <= MaxFileSize)
        data.insert(data.end(), buffer, buffer + n);
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose(), which may change errno.
    const int why = errno;
    std::fclose(f);
    if (failed) {
        error = "cannot read " + path + ": " + std::strerror(why);
        return false;
    }
    if (data.size() > MaxFileSize) {
        error = path + ": not a saved state of the TI-82 sandbox (far too large)";
        return false;
    }
    if (!load(data.data(), data.size(), machine, system, error, refusal)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace ti82
