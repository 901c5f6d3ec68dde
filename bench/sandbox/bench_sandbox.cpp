// Prints how fast the TI-82 sandbox runs headless, as a multiple of the
// calculator's own 6 MHz (the goal is at least 50 times).
//
// usage: bench_sandbox [EMULATED_SECONDS] [RUNS]
//
// Two workloads, each run RUNS times (median printed): a game-like frame
// loop (sprite work in GRAPH_MEM, CR_GRBCopy each frame, small-font text,
// the timer interrupt with its key scan on, a key held now and then) and a
// plain CPU loop with nothing carried out in C++. CPU time is printed beside
// wall-clock time, since it hardly changes with the machine's load. Each
// workload runs again with the cycle profile counting every instruction,
// and its speed is printed as a ratio to the run without (goal: 0.5 or more).
//
// The floor: the same plain CPU loop on bare libz80ex, with a plain 64 KB
// memory and no devices, in the same run; the sandbox's share of that speed
// is printed (the goal is at least 0.8).

#include "asm/assembler.h"
#include "ti82/crashprogram.h"
#include "ti82/crashsystem.h"
#include "ti82/cycleprofile.h"
#include "ti82/machine.h"

#include "benchsupport.h"

#include <z80ex/z80ex.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

const char GameLoop[] = R"(#include "crash82.inc"
        .db "Frames",0
frame:  ld hl,GRAPH_MEM         ; scroll the picture one row up
        ld de,GRAPH_MEM+12
        ex de,hl
        ld bc,756
        ldir
        ld b,12                 ; new bottom row from the R register
bottom: ld a,r
        ld (de),a
        inc de
        djnz bottom
        ld ix,GRAPH_MEM+300     ; a sprite XORed in
        ld b,8
sprite: ld a,(ix+0)
        xor 0AAh
        ld (ix+0),a
        ld a,(ix+1)
        xor 55h
        ld (ix+1),a
        ld de,12
        add ix,de
        djnz sprite
        ld hl,0000h
        ld (CURSOR_X),hl
        ld hl,score
        set 7,(iy+14h)
        ROM_CALL(D_ZM_STR)
        res 7,(iy+14h)
        call CR_GRBCopy
        call GET_KEY
        cp G_CLEAR
        ret z
        jr frame
score:  .db "Score 00120",0
)";

const char CpuLoop[] = R"(#include "crash82.inc"
        .db "Spin",0
        di
loop:   ld hl,GRAPH_MEM
        ld b,0
inner:  ld a,(hl)
        xor b
        add a,c
        ld (hl),a
        inc hl
        djnz inner
        jr loop
)";

struct Figures {
    double wall = 0;
    double cpu = 0;
};

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

bool load(ti82::CrashSystem &system, const char *source)
{
    z80asm::Assembler assembler({QUILLON_EXEC_SOURCE_DIR});
    const z80asm::AssemblyResult result = assembler.assembleText(source);
    if (!result.ok()) {
        std::fprintf(stderr, "bench_sandbox: %s\n", result.errors.front().message.c_str());
        return false;
    }
    ti82::CrashProgram program;
    program.name = "B";
    program.image = result.image;
    std::string error;
    return system.start(program, error);
}

bool runOnce(const char *source, double seconds, bool keys, bool profiled, Figures &figures)
{
    ti82::Machine machine;
    ti82::CrashSystem system(machine);
    if (!load(system, source))
        return false;
    ti82::CycleProfile profile;
    if (profiled)
        profile.attach(machine);
    const uint64_t total = uint64_t(seconds * ti82::Machine::ClockHz);
    const uint64_t slice = ti82::Machine::ClockHz / 10;
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    for (uint64_t done = 0; done < total; done += slice) {
        // A key held for a tenth of a second in every second.
        const bool hold = keys && (done / slice) % 10 == 3;
        if (hold)
            machine.pressKey(ti82::Keypad::keyFromName("LEFT"));
        if (machine.run(slice) != ti82::StopReason::CycleLimit) {
            std::fprintf(stderr, "bench_sandbox: the workload stopped: %s\n", machine.stopMessage().c_str());
            return false;
        }
        if (hold)
            machine.releaseKey(ti82::Keypad::keyFromName("LEFT"));
    }
    figures.cpu = cpuSeconds() - cpuStart;
    figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double emulated = double(machine.cycles()) / ti82::Machine::ClockHz;
    figures.cpu = emulated / figures.cpu;
    figures.wall = emulated / figures.wall;
    return true;
}

// The plain CPU loop on libz80ex alone: memory an array, no ports, no
// interrupt, nothing looked at between instructions.
struct BareMemory {
    uint8_t bytes[0x10000] = {};
};

uint8_t bareRead(Z80EX_CONTEXT *, Z80EX_WORD addr, int, void *memory)
{
    return static_cast<BareMemory *>(memory)->bytes[addr];
}

void bareWrite(Z80EX_CONTEXT *, Z80EX_WORD addr, Z80EX_BYTE value, void *memory)
{
    static_cast<BareMemory *>(memory)->bytes[addr] = value;
}

uint8_t barePortRead(Z80EX_CONTEXT *, Z80EX_WORD, void *)
{
    return 0xFF;
}

void barePortWrite(Z80EX_CONTEXT *, Z80EX_WORD, Z80EX_BYTE, void *) {}

uint8_t bareIntRead(Z80EX_CONTEXT *, void *)
{
    return 0xFF;
}

bool runBare(const char *source, double seconds, Figures &figures)
{
    z80asm::Assembler assembler({QUILLON_EXEC_SOURCE_DIR});
    const z80asm::AssemblyResult result = assembler.assembleText(source);
    ti82::CrashProgram program;
    program.image = result.image;
    uint16_t entry = 0;
    if (!result.ok() || !program.entry(entry)) {
        std::fprintf(stderr, "bench_sandbox: the plain loop does not assemble\n");
        return false;
    }
    auto memory = std::make_unique<BareMemory>();
    for (size_t i = 0; i < result.image.size(); ++i)
        memory->bytes[ti82::CrashProgram::StartAddress + i] = result.image[i];
    Z80EX_CONTEXT *cpu = z80ex_create(&bareRead, memory.get(), &bareWrite, memory.get(), &barePortRead, nullptr,
                                      &barePortWrite, nullptr, &bareIntRead, nullptr);
    z80ex_set_reg(cpu, regPC, entry);
    z80ex_set_reg(cpu, regSP, 0xFFFE);
    const uint64_t total = uint64_t(seconds * ti82::Machine::ClockHz);
    uint64_t cycles = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    while (cycles < total)
        cycles += uint64_t(z80ex_step(cpu));
    figures.cpu = cpuSeconds() - cpuStart;
    figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    z80ex_destroy(cpu);
    const double emulated = double(cycles) / ti82::Machine::ClockHz;
    figures.cpu = emulated / figures.cpu;
    figures.wall = emulated / figures.wall;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (!(seconds > 0) || runs < 1) {
        std::fprintf(stderr, "usage: bench_sandbox [EMULATED_SECONDS] [RUNS]\n");
        return 4;
    }
    std::printf("TI-82 sandbox, headless: %g emulated seconds per run, median of %d runs (goal: 50x)\n", seconds, runs);
    struct Workload {
        const char *name;
        const char *source;
        bool keys;
    } workloads[] = {{"game-like frame loop", GameLoop, true}, {"plain CPU loop", CpuLoop, false}};
    for (const Workload &w : workloads) {
        std::vector<double> wall, cpu, profiledCpu, bareWall, bareCpu, shares;
        const bool floor = w.source == CpuLoop;
        for (int i = 0; i < runs; ++i) {
            Figures f, p;
            if (!runOnce(w.source, seconds, w.keys, false, f) || !runOnce(w.source, seconds, w.keys, true, p))
                return 1;
            wall.push_back(f.wall);
            cpu.push_back(f.cpu);
            profiledCpu.push_back(p.cpu);
            if (!floor)
                continue;
            // Right after, so that both see about the same load of the machine.
            Figures bare;
            if (!runBare(CpuLoop, seconds, bare))
                return 1;
            bareWall.push_back(bare.wall);
            bareCpu.push_back(bare.cpu);
            shares.push_back(f.cpu / bare.cpu);
        }
        std::printf("  %-22s %7.1fx the calculator's speed by CPU time, %7.1fx by the clock\n", w.name,
                    bench::median(cpu), bench::median(wall));
        std::printf("  %-22s %7.1fx by CPU time with the cycle profile on: %.2f of the speed without\n", "",
                    bench::median(profiledCpu), bench::median(profiledCpu) / bench::median(cpu));
        if (!floor)
            continue;
        std::printf("  %-22s %7.1fx the calculator's speed by CPU time, %7.1fx by the clock\n", "bare libz80ex floor",
                    bench::median(bareCpu), bench::median(bareWall));
        std::printf("  the sandbox runs the plain loop at %.2f of bare libz80ex's speed by CPU time "
                    "(median of the runs' shares; goal: 0.8)\n",
                    bench::median(shares));
    }
    return 0;
}
