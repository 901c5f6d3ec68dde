// quillon82-langserver: the editor's knowledge of TASM-dialect Z80 sources
// and of CrASH's names, for any editor that speaks the Language Server
// Protocol over standard input and output.

#include "languageserver.h"
#include "messagestream.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int DiagnosticsPauseMs = 150;

bool isFile(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The crash82.inc the editor's build ships: beside this program in a build
// folder, or in the batch's folder of an installation.
std::string shippedCrashInclude()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string folder(buffer, size_t(n));
    folder = folder.substr(0, folder.rfind('/'));
    for (const std::string &candidate :
         {folder + "/exec/crash82.inc", folder + "/" + QUILLON_BATCH_FROM_BIN + "/crash82.inc"}) {
        if (isFile(candidate))
            return candidate;
    }
    return {};
}

void usage(std::FILE *to)
{
    std::fputs("Usage: quillon82-langserver [--stdio] [--crash-include FILE]\n"
               "Serves the Language Server Protocol for TASM-dialect Z80 sources on\n"
               "standard input and output; an editor starts it.\n"
               "\n"
               "  --crash-include FILE  use FILE as the shipped crash82.inc\n"
               "  --stdio               accepted: standard input and output is the only channel\n"
               "  -h, --help            print this help and exit\n"
               "  -v, --version         print the version and exit\n",
               to);
}

} // namespace

int main(int argc, char **argv)
{
    std::string crashInclude = shippedCrashInclude();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version" || arg == "-v") {
            std::printf("quillon82-langserver %s\n", QUILLON_VERSION);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (arg == "--crash-include" && i + 1 < argc) {
            crashInclude = argv[++i];
            continue;
        }
        if (arg == "--stdio")
            continue; // what some clients pass; standard input and output is all we speak
        std::fprintf(stderr, "quillon82-langserver: unknown option %s\n", arg.c_str());
        usage(stderr);
        return 2;
    }
    // A client that goes away must end the server through end of input, not a signal.
    std::signal(SIGPIPE, SIG_IGN);

    MessageStream stream(STDIN_FILENO, stdout);
    LanguageServer server(
        [&stream](const nlohmann::json &message) {
            stream.write(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        },
        crashInclude.empty() ? std::vector<std::string>{} : std::vector<std::string>{crashInclude});
    std::string body;
    while (true) {
        // Work waits while input keeps coming: requests until it pauses (a
        // cancel may still come), diagnostics until it has paused a while,
        // so that a burst of changes costs one analysis.
        if (!stream.waitForInput(0)) {
            server.answerQueued();
            if (server.diagnosticsPending() && !stream.waitForInput(DiagnosticsPauseMs))
                server.publishPending();
        }
        const MessageStream::Status status = stream.read(body);
        if (status == MessageStream::Status::End)
            return 0;
        if (status == MessageStream::Status::BadHeader)
            server.badHeader();
        else
            server.receive(body);
        if (server.exited())
            return server.exitCode();
    }
}
