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
// a format version (16 bits), the program it belongs to (64 bits,
// CrashProgram::fingerprint(), 0 for none), the length of what follows (32
// bits), its CRC-32, then the machine's and the stand-in's own state;
// numbers little-endian. A file that is not one, or damaged, or of another
// version, or of another program than the stand-in runs, is refused with a
// message saying which, and nothing is changed.
class StateFile {
public:
    static constexpr uint16_t Version = 2;

    // Why a state was refused: most refusals say the file holds none; a
    // state of another program is one, for another run.
    enum class Refusal { None, NotAState, OtherProgram };

    // The bytes of the file for the machine as it stands.
    static std::vector<uint8_t> save(const Machine &machine, const CrashSystem &system);
    // Puts the machine and the stand-in into the state `data` holds; false
    // with the reason (and both unchanged) when it holds none. A stand-in
    // with no program (prepare()) takes the state's.
    static bool load(const uint8_t *data, size_t size, Machine &machine, CrashSystem &system, std::string &error,
                     Refusal *refusal = nullptr);

    // The same with a file, written through the atomic writer; the messages name the file.
    static bool write(const std::string &path, const Machine &machine, const CrashSystem &system, std::string &error);
    static bool read(const std::string &path, Machine &machine, CrashSystem &system, std::string &error,
                     Refusal *refusal = nullptr);
};

} // namespace ti82
