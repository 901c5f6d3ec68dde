// The TI-82 sandbox running whatever it is given: the input is read as a
// program file, then run as a CrASH program's bytes (after a one-letter
// name) for a bounded number of cycles, with a few keys pressed on the way.
// Whatever the bytes do, the run must end by the cycle bound or with a
// stop that names its reason, and the machine must stay readable.
#include "ti82/crashprogram.h"
#include "ti82/crashsystem.h"
#include "ti82/machine.h"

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

constexpr uint64_t Slice = 200000;
constexpr int Slices = 5;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<uint8_t> input(data, data + size);
    ti82::CrashProgram read;
    std::string error;
    if (ti82::CrashProgram::fromFile(input, read, error))
        check(read.image.size() + 0x4B + 2 <= size);
    else
        check(!error.empty());

    if (size > 28000)
        return 0;
    ti82::CrashProgram program;
    program.name = "F";
    program.image = {'F', 0};
    program.image.insert(program.image.end(), input.begin(), input.end());
    if (program.image.size() == 2)
        program.image.push_back(0xC9);

    ti82::Machine machine;
    ti82::CrashSystem system(machine);
    check(system.start(program, error));
    const uint8_t keys = size ? data[0] : 0;
    for (int i = 0; i < Slices; ++i) {
        const uint8_t key = uint8_t(1 + (keys + 7 * i) % 0x38);
        if (keys & (1 << i))
            machine.pressKey(key);
        const uint64_t before = machine.cycles();
        const ti82::StopReason reason = machine.run(Slice);
        machine.releaseKey(key);
        if (reason != ti82::StopReason::CycleLimit) {
            check(machine.finished());
            check(!machine.stopMessage().empty());
            break;
        }
        check(machine.cycles() >= before + Slice);
    }
    check(machine.callStack().size() <= 0x8000);
    int dark = 0;
    for (int y = 0; y < ti82::Lcd::Height; ++y)
        for (int x = 0; x < ti82::Lcd::Width; ++x)
            dark += machine.lcd().pixel(x, y);
    check(dark <= ti82::Lcd::Width * ti82::Lcd::Height);
    return 0;
}
