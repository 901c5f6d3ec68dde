#pragma once

#include "positionencoding.h"

#include "lang/analysis.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The language server's state and its answers: the documents the client has
// open (their text as the client holds it) and one analysis for each, made
// again after a change. It reads only those documents and the includes they
// reach, and writes no file: a rename is answered with edits. Owns the
// documents and the analyses; sends through the function it is given.
class LanguageServer {
public:
    using Send = std::function<void(const nlohmann::json &message)>;

    // `shippedIncludes`: the crash82.inc the build ships, as the editor's
    // build finds it.
    LanguageServer(Send send, std::vector<std::string> shippedIncludes);
    ~LanguageServer();

    // One message's body as read. Malformed JSON and requests that break the
    // protocol are answered with its error; the server goes on. Requests
    // wait for answerQueued(); a notification answers them first.
    void receive(const std::string &body);
    // Answers the requests received, in order: when no input waits.
    void answerQueued();
    // Whether documents changed since their diagnostics were published.
    bool diagnosticsPending() const { return !m_pending.empty(); }
    // Publishes them: once the input has paused for a while.
    void publishPending();
    // A message whose header gave no usable length.
    void badHeader();

    // After `exit`: the process ends with exitCode().
    bool exited() const { return m_exited; }
    int exitCode() const { return m_shutdown ? 0 : 1; }

private:
    struct Document {
        std::string uri;
        std::string path;
        std::string text;
        int version = 0;
    };

    struct QueuedRequest {
        nlohmann::json id;
        std::string method;
        nlohmann::json params;
    };
    // When a file on the disk was as it was read.
    struct Stamp {
        int64_t seconds = 0;
        int64_t nanoseconds = 0;
        int64_t size = -1;
        uint64_t inode = 0;
        bool operator==(const Stamp &o) const;
    };
    struct DiskFile {
        Stamp stamp;
        std::string text;
        bool read = false;
    };
    // An analysis and the files it read from the disk, as they were.
    struct Analysed {
        std::shared_ptr<z80lang::Analysis> analysis;
        std::vector<std::pair<std::string, Stamp>> reads;
    };

    void handle(const nlohmann::json &message);
    void answer(const nlohmann::json &id, const std::string &method, const nlohmann::json &params);
    void cancel(const nlohmann::json &params);
    nlohmann::json request(const std::string &method, const nlohmann::json &params);
    void notification(const std::string &method, const nlohmann::json &params);
    void respond(const nlohmann::json &id, const nlohmann::json &result);
    void respondError(const nlohmann::json &id, int code, const std::string &message);

    nlohmann::json initialize(const nlohmann::json &params);
    void didOpen(const nlohmann::json &params);
    void didChange(const nlohmann::json &params);
    void didClose(const nlohmann::json &params);
    void outOfStep(const Document &document, const std::string &why);
    nlohmann::json hover(const nlohmann::json &params);
    nlohmann::json completion(const nlohmann::json &params);
    nlohmann::json definition(const nlohmann::json &params);
    nlohmann::json references(const nlohmann::json &params);
    nlohmann::json prepareRename(const nlohmann::json &params);
    nlohmann::json rename(const nlohmann::json &params);
    nlohmann::json documentSymbol(const nlohmann::json &params);
    nlohmann::json semanticTokens(const nlohmann::json &params);

    // The document `uri` (at `path`) changed, opened or closed: its analysis
    // and those that read it go, and their documents' diagnostics are due.
    void changed(const std::string &uri, const std::string &path, bool openedOrClosed);

    // The analysis that answers for a document: the one of the program that
    // includes it (open, else a source beside it), else its own.
    const z80lang::Analysis *analysisFor(const Document &document);
    const z80lang::Analysis &ownAnalysis(const Document &document);
    // Of a program that is not open: from the disk.
    const z80lang::Analysis *programAnalysis(const std::string &path);
    const z80lang::Analysis *analysisOfProgram(const std::string &path);
    // The programs that include the document, open ones first.
    std::vector<std::string> includingPrograms(const Document &document);
    Analysed analyse(const std::string &text, const std::string &path);
    // The programs besides `a` that read the include defining `symbol`.
    std::vector<const z80lang::Analysis *> otherPrograms(const z80lang::Analysis &a, const z80lang::Symbol &symbol);
    bool fresh(const Analysed &entry) const;
    static std::optional<Stamp> stampOf(const std::string &path);
    // A file as the client holds it, else as the disk does (cached); noted in `reads` when from the disk.
    const std::string *fileText(const std::string &path, std::vector<std::pair<std::string, Stamp>> *reads);
    Document &document(const nlohmann::json &params);
    std::string enginePath(const Document &document) const;
    z80lang::Position position(const z80lang::Analysis &analysis, const std::string &path,
                               const nlohmann::json &position) const;
    nlohmann::json range(const z80lang::Analysis &analysis, const std::string &path, const z80lang::Range &range) const;
    nlohmann::json location(const z80lang::Analysis &analysis, const z80lang::Location &location) const;
    std::string uriOf(const z80lang::Analysis &analysis, const std::string &path) const;
    void publish(Document &document);

    Send m_send;
    std::vector<std::string> m_shippedIncludes;
    PositionEncoding m_encoding;
    std::map<std::string, Document> m_documents;                 // by URI
    std::map<std::string, Analysed> m_analyses;                  // by URI; dropped when what it read changes
    std::map<std::string, Analysed> m_programs;                  // programs not open, by path
    std::map<std::string, std::vector<std::string>> m_includers; // by URI; dropped on any change
    std::map<std::string, DiskFile> m_diskFiles;                 // by path
    uint64_t m_cachedBytes = 0;
    std::set<std::string> m_pending; // URIs whose diagnostics are due
    std::deque<QueuedRequest> m_queue;
    std::vector<std::string> m_workspaceFolders;
    std::map<std::string, bool> m_published; // URIs given diagnostics, so closing clears them
    bool m_initialized = false;
    bool m_shutdown = false;
    bool m_exited = false;
};
