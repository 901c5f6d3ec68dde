// What the language engine costs on a 5000-line source: a whole analysis
// (what diagnostics wait for), hover and completion at places all over the
// source, and the language server's memory with a 5000-line project open.
// Goal: hover and completion under 20 ms.

#include "benchsupport.h"

#include "lang/analysis.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from start to now on the steady clock, as a double.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// An empty list prints -1 as its maximum. The count of samples is printed in parentheses.
void report(const char *what, std::vector<double> times)
{
    const double worst = times.empty() ? -1 : *std::max_element(times.begin(), times.end());
    std::printf("%-44s median %8.3f ms   max %8.3f ms   (%zu)\n", what, bench::median(times), worst, times.size());
}

// The server on two pipes.
struct Server {
    // pid stays -1 until start forks. in writes to the child's standard input, and out reads its
    // standard output.
    pid_t pid = -1;
    FILE *in = nullptr;  // what we send
    FILE *out = nullptr; // what it answers

    // In the child, the pipe ends are moved onto standard input and output before the server is
    // executed with the shipped include. If execl returns, the child exits with 127. The call
    // reports false when a pipe, the fork or an fdopen fails.
    bool start()
    {
        int toServer[2], fromServer[2];
        if (pipe(toServer) != 0 || pipe(fromServer) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            dup2(toServer[0], 0);
            dup2(fromServer[1], 1);
            close(toServer[1]);
            close(fromServer[0]);
            execl(QUILLON_LANGSERVER, QUILLON_LANGSERVER, "--crash-include", QUILLON_CRASH_INC, (char *)nullptr);
            _exit(127);
        }
        // The parent closes its copies of the child's ends. Otherwise out would never reach end of
        // file after the server exits, because the parent would still hold a writer.
        close(toServer[0]);
        close(fromServer[1]);
        in = fdopen(toServer[1], "w");
        out = fdopen(fromServer[0], "r");
        return pid > 0 && in && out;
    }
    void send(const nlohmann::json &message)
    {
        const std::string body = message.dump();
        // Language Server Protocol framing: a Content-Length header, a blank line, then the JSON
        // body. The flush sends it at once.
        std::fprintf(in, "Content-Length: %zu\r\n\r\n%s", body.size(), body.c_str());
        std::fflush(in);
    }
    // Header lines are read up to the blank line, and the number after the 15 characters of
    // "Content-Length:" is taken as the body length.
    nlohmann::json next()
    {
        size_t length = 0;
        char line[256];
        while (std::fgets(line, sizeof line, out)) {
            if (std::strncmp(line, "Content-Length:", 15) == 0)
                length = size_t(std::atol(line + 15));
            else if (line[0] == '\r' || line[0] == '\n')
                break;
        }
        std::string body(length, '\0');
        // No length, or a short read once the server's output has ended, yields null. Parsing is
        // asked not to throw on malformed JSON.
        if (length == 0 || std::fread(&body[0], 1, length, out) != length)
            return nullptr;
        return nlohmann::json::parse(body, nullptr, false);
    }
    // With a nonzero id, it returns the response carrying that id; with id 0, it returns the first
    // message whose method matches. Every message before that is dropped, other documents'
    // diagnostics included. It returns null if the stream ends first.
    nlohmann::json waitFor(const std::string &method, int id = 0)
    {
        for (nlohmann::json m = next(); !m.is_null(); m = next()) {
            if (id ? (m.contains("id") && m["id"] == id) : m.value("method", "") == method)
                return m;
        }
        return nullptr;
    }
    // Closing in first gives the server end of input so it can exit. waitpid then reaps it before
    // out is closed.
    void stop()
    {
        if (in)
            std::fclose(in); // end of input ends it
        int status = 0;
        if (pid > 0)
            waitpid(pid, &status, 0);
        if (out)
            std::fclose(out);
    }
};

} // namespace

int main()
{
    // mkdtemp replaces the XXXXXX in place and returns null on failure.
    char folderTemplate[] = "/tmp/bench_langengine.XXXXXX";
    const char *folder = mkdtemp(folderTemplate);
    if (!folder)
        return 1;
    const std::string dir = folder;
    // The include line plus 4999 generated lines make up the 5000-line source.
    const std::string source = "#include \"crash82.inc\"\n" + bench::z80ProgramSource(4999);
    const std::string path = dir + "/game.asm";
    std::ofstream(path) << source;

    z80lang::AnalysisOptions options;
    options.documentPath = path;
    options.shippedIncludes = {QUILLON_CRASH_INC};

    std::vector<double> analyses;
    std::unique_ptr<z80lang::Analysis> analysis;
    // Ten whole analyses are timed, and the last one is kept for the queries below.
    for (int run = 0; run < 10; ++run) {
        const Clock::time_point start = Clock::now();
        analysis = std::make_unique<z80lang::Analysis>(source, options);
        analyses.push_back(msSince(start));
    }
    int lines = 0;
    for (char c : source)
        lines += c == '\n';
    std::printf("5000-line source: %zu bytes, %d lines, %zu symbols, %zu diagnostics\n", source.size(), lines,
                analysis->symbols().size(), analysis->diagnostics().size());
    report("whole analysis (assembly and index)", analyses);

    std::vector<double> hovers, mnemonicHovers, completions, references;
    size_t found = 0;
    for (int line = 5; line < lines; line += 23) {
        const std::string text = analysis->lineText(path, line);
        for (int column = 0; column < int(text.size()); column += 3) {
            const Clock::time_point start = Clock::now();
            const z80lang::Hover h = analysis->hover(path, {line, column});
            hovers.push_back(msSince(start));
            found += h.found;
        }
        // Lines with a tab get one extra hover one column past the first tab, where an indented
        // instruction begins.
        const size_t tab = text.find('\t');
        if (tab != std::string::npos) {
            const Clock::time_point start = Clock::now();
            analysis->hover(path, {line, int(tab) + 1});
            mnemonicHovers.push_back(msSince(start));
        }
        const Clock::time_point start = Clock::now();
        // Completion is asked at the column just past the line's last character.
        const z80lang::CompletionList list = analysis->completions(path, {line, int(text.size())});
        completions.push_back(msSince(start));
        const Clock::time_point refStart = Clock::now();
        analysis->references(path, {line, 1});
        references.push_back(msSince(refStart));
        (void)list;
    }
    report("hover, every third column", hovers);
    report("hover over an instruction", mnemonicHovers);
    report("completion at the end of a line", completions);
    report("references of the word at a line's start", references);
    std::printf("(%zu hovers found something)\n", found);

    {
        // The editor analyses whatever it holds, up to a 5 MB document.
        analysis.reset();
        // The assembler's result goes out of scope before the resident memory is read, so the
        // growth measured below is the analysis's own.
        const std::string large = bench::z80ProgramSource(250000);
        const Clock::time_point assembleStart = Clock::now();
        {
            z80asm::Assembler assembler;
            const z80asm::AssemblyResult result = assembler.assembleText(large);
            std::printf("%zu-byte source: the assembler alone %.0f ms\n", large.size(), msSince(assembleStart));
        }
        const long long before = bench::residentMemoryKib();
        const Clock::time_point start = Clock::now();
        analysis = std::make_unique<z80lang::Analysis>(large, options);
        const double ms = msSince(start);
        const long long after = bench::residentMemoryKib();
        std::vector<double> largeHovers;
        for (int line = 7; line < 250000; line += 997) {
            const Clock::time_point hoverStart = Clock::now();
            analysis->hover(path, {line, 2});
            analysis->completions(path, {line, 3});
            largeHovers.push_back(msSince(hoverStart));
        }
        std::printf("%zu-byte source: analysis %.0f ms, %lld KiB more resident memory\n", large.size(), ms,
                    after - before);
        report("  hover + completion there", largeHovers);
        // The large analysis is freed before the server is started.
        analysis.reset();
    }

    Server server;
    if (!server.start()) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    // The initialize request, id 1, must be answered before the initialized notification is sent.
    server.send({{"jsonrpc", "2.0"},
                 {"id", 1},
                 {"method", "initialize"},
                 {"params", {{"capabilities", nlohmann::json::object()}}}});
    server.waitFor("", 1);
    server.send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", nlohmann::json::object()}});
    // The server's memory is read by its pid before any document is open.
    const long long idle = bench::peakMemoryKib(server.pid);
    const std::string uri = "file://" + path;
    Clock::time_point start = Clock::now();
    server.send(
        {{"jsonrpc", "2.0"},
         {"method", "textDocument/didOpen"},
         {"params", {{"textDocument", {{"uri", uri}, {"languageId", "z80"}, {"version", 1}, {"text", source}}}}}});
    // Opening is timed until the first diagnostics are published.
    server.waitFor("textDocument/publishDiagnostics");
    const double opened = msSince(start);
    std::vector<double> changes, serverHovers;
    for (int round = 0; round < 20; ++round) {
        start = Clock::now();
        const int line = 100 + round * 200;
        server.send(
            {{"jsonrpc", "2.0"},
             {"method", "textDocument/didChange"},
             {"params",
              {{"textDocument", {{"uri", uri}, {"version", 2 + round}}},
               {"contentChanges",
                {{{"range",
                   {{"start", {{"line", line}, {"character", 0}}}, {"end", {{"line", line}, {"character", 0}}}}},
                  {"text", ";"}}}}}}});
        server.waitFor("textDocument/publishDiagnostics");
        changes.push_back(msSince(start));
        start = Clock::now();
        server.send(
            {{"jsonrpc", "2.0"},
             {"id", 100 + round},
             {"method", "textDocument/hover"},
             {"params", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line + 3}, {"character", 2}}}}}});
        // Any diagnostics that arrive before the hover's answer are dropped by waitFor.
        server.waitFor("", 100 + round);
        serverHovers.push_back(msSince(start));
    }
    // Four more 5000-line documents, none including another: a keystroke in
    // one must not cost the others' analyses.
    for (int other = 1; other <= 4; ++other) {
        // The four other URIs name files that are never written; each document's text is sent in
        // didOpen.
        const std::string otherUri = "file://" + dir + "/other" + std::to_string(other) + ".asm";
        server.send(
            {{"jsonrpc", "2.0"},
             {"method", "textDocument/didOpen"},
             {"params",
              {{"textDocument", {{"uri", otherUri}, {"languageId", "z80"}, {"version", 1}, {"text", source}}}}}});
        server.waitFor("textDocument/publishDiagnostics");
    }
    // Each call sends one insertion of ";" at the start of a line of the first document, without
    // waiting for an answer.
    auto change = [&](int version, int line) {
        server.send(
            {{"jsonrpc", "2.0"},
             {"method", "textDocument/didChange"},
             {"params",
              {{"textDocument", {{"uri", uri}, {"version", version}}},
               {"contentChanges",
                {{{"range",
                   {{"start", {{"line", line}, {"character", 0}}}, {"end", {{"line", line}, {"character", 0}}}}},
                  {"text", ";"}}}}}}});
    };
    auto hoverAt = [&](int id, int line) {
        server.send({{"jsonrpc", "2.0"},
                     {"id", id},
                     {"method", "textDocument/hover"},
                     {"params", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", 2}}}}}});
        server.waitFor("", id);
    };
    std::vector<double> keystrokes, bursts;
    // Versions start at 101, above the 21 used earlier, so they keep increasing.
    int version = 100;
    for (int round = 0; round < 10; ++round) {
        start = Clock::now();
        change(++version, 50 + round);
        hoverAt(1000 + round, 60);
        keystrokes.push_back(msSince(start));
    }
    for (int round = 0; round < 5; ++round) {
        start = Clock::now();
        for (int k = 0; k < 50; ++k)
            change(++version, 300 + k);
        hoverAt(2000 + round, 60);
        bursts.push_back(msSince(start));
    }
    report("server, 5 documents open: a key then a hover in one", keystrokes);
    report("server, 5 documents open: 50 quick changes then a hover", bursts);

    // The peak is read while the server is still running, before stop reaps it.
    const long long peak = bench::peakMemoryKib(server.pid);
    server.stop();
    std::printf("server: open to diagnostics %.1f ms\n", opened);
    report("server: one-key change to diagnostics", changes);
    report("server: hover round trip", serverHovers);
    std::printf("server memory: %lld KiB at start, peak %lld KiB with the 5000-line project open\n", idle, peak);
    // Only game.asm was written into the folder, so removing it empties the folder before rmdir.
    std::remove(path.c_str());
    rmdir(folder);
    return 0;
}
