#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ti82 {

class CrashSystem;
class Machine;

// A saved state of the TI-82 sandbox: the machine and CrASH's stand-in, to
// go on from later exactly where it stood. The file: the magic "Q82STATE",
// a format version (16 bits), the length of what follows (32 bits), its
// CRC-32, then the machine's and the stand-in's own state; numbers
// little-endian. A file that is not one, or damaged, or of another version
// is refused with a message saying which, and nothing is changed.
class StateFile {
public:
    static constexpr uint16_t Version = 1;

    // The bytes of the file for the machine as it stands.
    static std::vector<uint8_t> save(const Machine &machine, const CrashSystem &system);
    // Puts the machine and the stand-in into the state `data` holds; false
    // with the reason (and both unchanged) when it holds none.
    static bool load(const uint8_t *data, size_t size, Machine &machine, CrashSystem &system, std::string &error);

    // The same with a file, written through the atomic writer; the messages name the file.
    static bool write(const std::string &path, const Machine &machine, const CrashSystem &system, std::string &error);
    static bool read(const std::string &path, Machine &machine, CrashSystem &system, std::string &error);
};

} // namespace ti82
