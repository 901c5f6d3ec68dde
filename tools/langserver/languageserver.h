#pragma once

#include "positionencoding.h"

#include "lang/analysis.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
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
    // protocol are answered with its error; the server goes on.
    void receive(const std::string &body);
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

    void handle(const nlohmann::json &message);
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

    // The analysis that answers for a document: the one of another open
    // document that includes it, else its own.
    const z80lang::Analysis *analysisFor(const Document &document);
    const z80lang::Analysis &ownAnalysis(const Document &document);
    Document &document(const nlohmann::json &params);
    std::string enginePath(const Document &document) const;
    z80lang::Position position(const z80lang::Analysis &analysis, const std::string &path,
                               const nlohmann::json &position) const;
    nlohmann::json range(const z80lang::Analysis &analysis, const std::string &path, const z80lang::Range &range) const;
    nlohmann::json location(const z80lang::Analysis &analysis, const z80lang::Location &location) const;
    std::string uriOf(const z80lang::Analysis &analysis, const std::string &path) const;
    void publishAll();
    void publish(Document &document);

    Send m_send;
    std::vector<std::string> m_shippedIncludes;
    PositionEncoding m_encoding;
    std::map<std::string, Document> m_documents;                          // by URI
    std::map<std::string, std::shared_ptr<z80lang::Analysis>> m_analyses; // by URI; dropped on any change
    std::map<std::string, bool> m_published; // URIs given diagnostics, so closing clears them
    bool m_initialized = false;
    bool m_shutdown = false;
    bool m_exited = false;
};
