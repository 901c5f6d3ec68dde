// The saved-state reader on whatever it is given. The input is read twice:
// as a whole file (magic, version, length and checksum checks), and as
// changes to a real state's body, past the checksum, so that the checks of
// each value are reached: pairs of a 3-byte offset and a byte to put there.
// A state that is refused must leave the machine as it was; one that is
// taken must run for a bounded time and stop or go on with its reason.
#include "ti82/crashsystem.h"
#include "ti82/machine.h"
#include "ti82/statefile.h"
#include "ti82/statereader.h"
#include "ti82/statewriter.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr size_t HeaderSize = 26;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ti82::Machine machine;
    ti82::CrashSystem system(machine);
    system.prepare();
    machine.run(20000);
    const std::vector<uint8_t> before = ti82::StateFile::save(machine, system);
    std::string error;
    if (!ti82::StateFile::load(data, size, machine, system, error)) {
        check(!error.empty());
        check(ti82::StateFile::save(machine, system) == before);
    }

    std::vector<uint8_t> body(before.begin() + HeaderSize, before.end());
    for (size_t i = 0; i + 4 <= size; i += 4) {
        const size_t offset = (size_t(data[i]) | size_t(data[i + 1]) << 8 | size_t(data[i + 2]) << 16)
                              % (body.size() + 1);
        if (offset == body.size())
            body.push_back(data[i + 3]);
        else
            body[offset] = data[i + 3];
    }
    ti82::Machine loaded;
    ti82::CrashSystem loadedSystem(loaded);
    loadedSystem.prepare();
    ti82::StateReader in(body.data(), body.size());
    if (!loaded.loadState(in) || !loadedSystem.loadState(in) || !in.atEnd())
        return 0;
    loaded.setTrapHandler(&loadedSystem);
    const uint64_t start = loaded.cycles();
    if (loaded.run(200000) == ti82::StopReason::CycleLimit)
        check(loaded.cycles() >= start + 200000);
    else
        check(loaded.stopReason() != ti82::StopReason::None);
    return 0;
}
