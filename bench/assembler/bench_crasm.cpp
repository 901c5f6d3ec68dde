// Prints how long exec/crasm.bat takes to turn a 5000-line source into a .82p
// (the goal is under 50 ms), and how much of that is the assembler itself.
//
// usage: bench_crasm [EXEC_DIR] [RUNS]
//        bench_crasm --write-source FILE   (only writes the generated source, for profiling)
//
// The machine may be busy: CPU times are printed beside the wall-clock times,
// since they hardly change with the load.

#include "asm/assembler.h"

#include "benchsupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool writeFile(const std::string &path, const std::string &data)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

bool copyFile(const std::string &from, const std::string &to)
{
    FILE *f = std::fopen(from.c_str(), "rb");
    if (!f)
        return false;
    std::string data;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.append(buffer, n);
    // A read error ends this loop the same way end of file does, so only the later write and chmod
    // failures are reported.
    std::fclose(f);
    // The copy gets mode 0755 so that execl in runBatch can run it as a program from the scratch
    // folder.
    return writeFile(to, data) && ::chmod(to.c_str(), 0755) == 0;
}

// Runs crasm.bat BASE in `dir` as the editor does; returns its exit status
// and the CPU time of the shell and the assembler it becomes.
// Its messages go to dir/messages.txt.
int runBatch(const std::string &dir, const char *base, double *cpuMs = nullptr)
{
    // The child changes into the scratch folder first, so the relative ./crasm.bat and
    // messages.txt both resolve there; exit status 127 marks a setup failure in the child.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0)
            _exit(127);
        const int messages = ::open("messages.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(messages, 1);
        ::dup2(messages, 2);
        ::execl("./crasm.bat", "./crasm.bat", base, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    ::wait4(pid, &status, 0, &usage);
    // User and system times of the waited child are summed; for example 0 s 12000 µs user plus 0 s
    // 3000 µs system gives 12.0 + 3.0 = 15.0 ms.
    if (cpuMs)
        *cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
                 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    // A child ended by a signal gives -1, which no normal exit status (0 to 255) can be, so
    // callers treat it as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double processCpuMs()
{
    timespec t;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // This counts the CPU time of this whole process only, not of forked children, so it suits the
    // in-process timings; 2 s and 500000000 ns give 2500.0 ms.
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    constexpr int Lines = 5000;
    // This mode returns before any scratch folder is made, so it leaves nothing behind to clean
    // up.
    if (argc == 3 && std::string(argv[1]) == "--write-source")
        return writeFile(argv[2], bench::z80ProgramSource(Lines)) ? 0 : 1;
    const std::string execDir = argc > 1 ? argv[1] : QUILLON_EXEC_DIR;
    // A non-numeric RUNS makes atoi return 0, which is raised to 1, so the medians below always
    // have at least one sample.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;

    // mkdtemp overwrites the trailing XXXXXX in place, so the template must be a writable array
    // and not a string literal.
    char scratch[] = "/tmp/bench_crasm.XXXXXX";
    if (!::mkdtemp(scratch)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = scratch;
    const std::string source = bench::z80ProgramSource(Lines);
    if (!copyFile(execDir + "/crasm.bat", dir + "/crasm.bat") || !copyFile(execDir + "/z80tasm", dir + "/z80tasm")
        || !writeFile(dir + "/bench.z80", source)) {
        std::fprintf(stderr, "cannot set up %s from %s\n", dir.c_str(), execDir.c_str());
        return 1;
    }

    // This untimed first run checks that the batch works on the generated source before anything
    // is measured, and it also warms the caches.
    int status = runBatch(dir, "bench");
    if (status != 0) {
        std::fprintf(stderr, "crasm.bat failed with status %d on the generated source; its messages are in %s\n",
                     status, (dir + "/messages.txt").c_str());
        return 1;
    }
    std::vector<double> batch, batchCpu;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        double cpu = 0;
        status = runBatch(dir, "bench", &cpu);
        // The wall time covers fork, the shell, the assembler and wait4 together, while cpu comes
        // from the child's resource usage alone.
        batch.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        batchCpu.push_back(cpu);
        if (status != 0) {
            std::fprintf(stderr, "crasm.bat failed with status %d\n", status);
            return 1;
        }
    }

    std::vector<double> inProcess, inProcessCpu;
    size_t programSize = 0;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        const double c0 = processCpuMs();
        // A new Assembler is built on every run, so its setup counts in each sample; the scratch
        // folder is passed as its only search folder.
        z80asm::Assembler assembler({dir});
        const z80asm::AssemblyResult r = assembler.assembleFile(dir + "/bench.z80", "bench.z80");
        inProcessCpu.push_back(processCpuMs() - c0);
        inProcess.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        // Only the last run's image size is kept; every run assembles the same file.
        programSize = r.image.size();
    }

    ::unlink((dir + "/bench.82p").c_str());
    ::unlink((dir + "/messages.txt").c_str());
    ::unlink((dir + "/bench.z80").c_str());
    ::unlink((dir + "/crasm.bat").c_str());
    ::unlink((dir + "/z80tasm").c_str());
    ::rmdir(dir.c_str());

    std::printf("source: %d lines, %zu bytes; program: %zu bytes\n", Lines, source.size(), programSize);
    std::printf("crasm.bat (shell + assemble + pack + write to disk), median of %d: %.2f ms wall (min %.2f ms), "
                "%.2f ms CPU; goal < 50 ms\n",
                runs, bench::median(batch), *std::min_element(batch.begin(), batch.end()), bench::median(batchCpu));
    std::printf("assembler alone, in process, median of %d: %.2f ms wall, %.2f ms CPU\n", runs,
                bench::median(inProcess), bench::median(inProcessCpu));
    return 0;
}
