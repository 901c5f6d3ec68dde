// Prints how fast the sandbox runs a game-like CrASH program at full speed
// with the debugger's history (for stepping back) and the cycle profile
// (lines and calls) on, alone and together, each as a ratio to both off
// (goal for both on: at least 0.5), and what the history's rings take.
//
// usage: bench_history [SECONDS]

#include "asm/assembler.h"
#include "ti82/crashprogram.h"
#include "ti82/crashsystem.h"
#include "ti82/cycleprofile.h"
#include "ti82/debugger.h"
#include "ti82/history.h"
#include "ti82/machine.h"

#include "benchgame.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char *const Game = BenchGame;

// The calculator's cycles a second of the host runs, in slices of 1/60 s
// of the calculator as the window's full speed runs them.
double cyclesPerSecond(const ti82::CrashProgram &program, bool history, bool profiled, double seconds)
{
    ti82::Machine machine;
    ti82::CrashSystem system(machine);
    std::string why;
    if (!system.start(program, why)) {
        std::fprintf(stderr, "the program did not start: %s\n", why.c_str());
        std::exit(1);
    }
    ti82::Debugger debugger(machine);
    ti82::CycleProfile profile;
    if (profiled)
        profile.attach(machine);
    debugger.setHistory(history);
    debugger.start();
    const auto begin = std::chrono::steady_clock::now();
    double elapsed = 0;
    while (elapsed < seconds) {
        const ti82::StopReason reason = debugger.advance(ti82::Machine::ClockHz / 60);
        if (reason != ti82::StopReason::CycleLimit) {
            std::fprintf(stderr, "the program stopped: %s\n", ti82::stopReasonName(reason));
            std::exit(1);
        }
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    if (profiled)
        profile.settle(machine);
    if (history && debugger.historySize() != ti82::History::Capacity) {
        std::fprintf(stderr, "the history holds %zu entries\n", debugger.historySize());
        std::exit(1);
    }
    return double(machine.cycles()) / elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 3.0;
    z80asm::Assembler assembler({QUILLON_EXEC_SOURCE_DIR});
    const z80asm::AssemblyResult assembly = assembler.assembleText(Game);
    if (!assembly.ok()) {
        std::fprintf(stderr, "the program does not assemble: %s\n", assembly.errors.front().message.c_str());
        return 1;
    }
    ti82::CrashProgram program;
    program.name = "bench";
    program.image = assembly.image;

    const double plain = cyclesPerSecond(program, false, false, seconds);
    std::printf("full speed, history and profile off: %.1f MHz (%.1fx the calculator)\n", plain / 1e6,
                plain / ti82::Machine::ClockHz);
    const struct {
        const char *what;
        bool history;
        bool profile;
    } runs[] = {{"profile on", false, true}, {"history on", true, false}, {"history and profile on", true, true}};
    for (const auto &run : runs) {
        const double speed = cyclesPerSecond(program, run.history, run.profile, seconds);
        std::printf("full speed, %s: %.1f MHz (%.1fx the calculator), %.2f of both off\n", run.what, speed / 1e6,
                    speed / ti82::Machine::ClockHz, speed / plain);
    }
    std::printf("the history's memory: %.1f MB for %zu instructions (goal: under 16 MB)\n",
                double(ti82::History::memoryBytes()) / (1 << 20), ti82::History::Capacity);
    return 0;
}
