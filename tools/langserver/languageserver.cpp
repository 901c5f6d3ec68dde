/*
 * Implements a Language Server Protocol server over JSON-RPC. receive parses each body and handle
 * sorts it: requests wait in m_queue, and notifications first answer everything queued, then
 * change the open documents held in m_documents. Analyses are cached per open document
 * (m_analyses) and per program read from disk (m_programs), each with the stamps of the disk files
 * it read, and are rebuilt when fresh finds a stamp changed. changed drops the analyses an edit
 * touches and marks documents for publishPending. An include is answered through a program that
 * includes it whenever one is found. Every outgoing message goes through m_send.
 */
#include "languageserver.h"

#include "fileuri.h"

#include "lang/includers.h"
#include "lang/valuetext.h"

#include "asm/sourcescan.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sys/stat.h>

using nlohmann::json;

namespace {

// JSON-RPC's and the protocol's error codes.
constexpr int ParseError = -32700;
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
constexpr int InternalError = -32603;
constexpr int ServerNotInitialized = -32002;
constexpr int RequestFailed = -32803;
constexpr int RequestCancelled = -32800;

// Includes read from the disk are kept while they stay as they were: at
// most this large each (a larger one is the assembler's to refuse) and this
// much in all.
constexpr uint64_t MaxCachedFile = 16u << 20;
constexpr uint64_t MaxCachedTotal = 64u << 20;

// Folder of a slash-separated path: "src/a.z80" gives "src", "/a.z80" gives "/", and a bare
// "a.z80" gives ".".
std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The deepest nesting of arrays and objects a message may have.
constexpr int MaxDepth = 64;

// Any kind the switch does not match becomes 1, the protocol's Text.
int completionKind(z80lang::CompletionKind kind)
{
    // The protocol's CompletionItemKind.
    switch (kind) {
    case z80lang::CompletionKind::Mnemonic: return 14;     // Keyword
    case z80lang::CompletionKind::Register: return 6;      // Variable
    case z80lang::CompletionKind::Condition: return 20;    // EnumMember
    case z80lang::CompletionKind::Directive: return 14;    // Keyword
    case z80lang::CompletionKind::Preprocessor: return 14; // Keyword
    case z80lang::CompletionKind::Label: return 3;         // Function
    case z80lang::CompletionKind::Equate: return 21;       // Constant
    case z80lang::CompletionKind::Macro: return 2;         // Method
    case z80lang::CompletionKind::RomCall: return 3;       // Function
    }
    return 1;
}

// Any kind the switch does not match becomes 13, Variable.
int symbolKind(z80lang::SymbolKind kind)
{
    // The protocol's SymbolKind.
    switch (kind) {
    case z80lang::SymbolKind::Label: return 12; // Function
    case z80lang::SymbolKind::Equate:
    case z80lang::SymbolKind::Assign: return 14; // Constant
    case z80lang::SymbolKind::Set: return 13;    // Variable
    case z80lang::SymbolKind::Define:
    case z80lang::SymbolKind::Macro: return 6; // Method
    }
    return 13;
}

// A request whose parameters do not fit the protocol.
struct BadParams {
    // Thrown by handlers and positionNumber. It is not a std::exception: answer sends it back as
    // InvalidParams, and a notification swallows it.
    std::string message;
};

// A request the server understood but refuses, with words for the user.
struct Refused {
    // answer sends this as RequestFailed, with the message passed on unchanged.
    std::string message;
};

struct UnknownMethod {
    // The method request found no handler for; answer replies MethodNotFound, naming it.
    std::string method;
};

// A hover with a picture goes as Markdown, the whole note in one fenced
// block, so that every client keeps the picture's columns; a fence longer
// than any run of backticks in the note keeps the note from closing it.
json hoverContents(const z80lang::Hover &h)
{
    if (h.picture.empty())
        return {{"kind", "plaintext"}, {"value", h.text}};
    const std::string body = h.text + "\n\n" + h.picture;
    size_t longest = 0;
    // Finds the longest run of backticks, e.g. a note containing "```" gives 3, so the fence below
    // is four backticks long.
    for (size_t i = 0, run = 0; i < body.size(); ++i) {
        run = body[i] == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const std::string fence(std::max<size_t>(3, longest + 1), '`');
    return {{"kind", "markdown"}, {"value", fence + "text\n" + body + "\n" + fence}};
}

// A line or character of a position: the protocol's uinteger, which we hold in an int.
int positionNumber(const json &value, const char *what)
{
    // JSON unsigned and signed integers are checked separately. 5 passes either way. -1 is refused
    // as negative. 3000000000 and 1.5 are refused because they are not whole numbers from 0 to the
    // largest int.
    constexpr int64_t Largest = std::numeric_limits<int>::max();
    if (value.is_number_unsigned() && value.get<uint64_t>() <= uint64_t(Largest))
        return int(value.get<uint64_t>());
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<int64_t>() >= 0
        && value.get<int64_t>() <= Largest)
        return int(value.get<int64_t>());
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<int64_t>() < 0)
        throw BadParams{std::string("a position with a negative ") + what};
    if (value.is_number())
        throw BadParams{std::string("a position whose ") + what + " " + value.dump()
                        + " is not a whole number from 0 to " + std::to_string(Largest)};
    throw BadParams{std::string("a position whose ") + what + " is not a number"};
}

} // namespace

// m_send carries every response and notification out; the shipped includes are handed to each
// analysis through AnalysisOptions.
LanguageServer::LanguageServer(Send send, std::vector<std::string> shippedIncludes)
    : m_send(std::move(send))
    , m_shippedIncludes(std::move(shippedIncludes))
{
}

LanguageServer::~LanguageServer() = default;

void LanguageServer::receive(const std::string &body)
{
    // Copying, comparing and printing a value recurse once per level, so a
    // message nested without end would run the stack out; no message of the
    // protocol comes near this depth. The parser itself does not recurse: it
    // drops what lies deeper and we refuse the message.
    bool tooDeep = false;
    // Returning false discards the array or object that starts too deep. The flag then refuses the
    // whole message, keeping its id when that id can be read at the top level.
    const json::parser_callback_t limitDepth = [&tooDeep](int depth, json::parse_event_t event, json &) {
        if (depth > MaxDepth
            && (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    json message;
    try {
        message = json::parse(body, limitDepth);
    } catch (const json::exception &) {
        // The id is null because nothing of an unparsable body can be trusted.
        respondError(nullptr, ParseError, "the message is not JSON");
        return;
    }
    if (tooDeep) {
        const bool hasId = message.is_object() && message.contains("id")
                           && (message["id"].is_number_integer() || message["id"].is_string());
        respondError(hasId ? message["id"] : json(nullptr), InvalidRequest,
                     "the message is nested deeper than " + std::to_string(MaxDepth) + " levels");
        return;
    }
    handle(message);
}

// Used when a header has no usable Content-Length. The reply has a null id because no body was
// read.
void LanguageServer::badHeader()
{
    respondError(nullptr, ParseError, "a message header without a valid Content-Length");
}

void LanguageServer::respond(const json &id, const json &result)
{
    m_send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

void LanguageServer::respondError(const json &id, int code, const std::string &message)
{
    m_send(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void LanguageServer::handle(const json &message)
{
    if (message.is_array()) {
        // Batches are no part of this protocol.
        respondError(nullptr, InvalidRequest, "batches are not supported");
        return;
    }
    // Only an integer or a string counts as an id. A message whose id has another type is refused
    // below, never answered with that id.
    const bool hasId = message.is_object() && message.contains("id")
                       && (message["id"].is_number_integer() || message["id"].is_string());
    const json id = hasId ? message["id"] : json(nullptr);
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
        // A response to a request of ours (we send none) needs no answer.
        if (message.is_object() && (message.contains("result") || message.contains("error")))
            return;
        respondError(id, InvalidRequest, "not a request or notification");
        return;
    }
    const std::string method = message["method"];
    // Missing params become an empty object, so a handler's `at` fails with a json exception,
    // which answer reports as InvalidParams.
    const json params = message.contains("params") ? message["params"] : json::object();
    if (!hasId) {
        if (message.contains("id")) {
            respondError(nullptr, InvalidRequest, "the id must be a number or a string");
            return;
        }
        // Cancellation does not flush the queue first, so it can still reach a request that is
        // waiting.
        if (method == "$/cancelRequest") {
            cancel(params);
            return;
        }
        // Waiting requests are answered before the notification runs, so each is answered from the
        // text as it was when it was asked. A didChange never gets ahead of them.
        answerQueued();
        // A notification cannot be answered, not even with an error: what
        // fails in one is told to the user where it matters (didChange).
        try {
            notification(method, params);
        } catch (const std::exception &) {
        } catch (const BadParams &) {
        }
        return;
    }
    // Requests wait until the input pauses, so that one the client cancels
    // meanwhile costs nothing; anything else the client says comes after them.
    m_queue.push_back({id, method, params});
}

// Answers the waiting requests in arrival order. Each one is removed from the queue before it is
// answered.
void LanguageServer::answerQueued()
{
    while (!m_queue.empty()) {
        const QueuedRequest r = std::move(m_queue.front());
        m_queue.pop_front();
        answer(r.id, r.method, r.params);
    }
}

void LanguageServer::cancel(const json &params)
{
    if (!params.is_object() || !params.contains("id"))
        return;
    // Ids are compared as JSON values, so a request with id 5 is not cancelled by the id "5".
    const auto it = std::find_if(m_queue.begin(), m_queue.end(),
                                 [&params](const QueuedRequest &r) { return r.id == params["id"]; });
    if (it == m_queue.end())
        return; // answered already
    const json id = it->id;
    m_queue.erase(it);
    // A waiting request is dropped, but it still gets a reply, RequestCancelled, so the client
    // hears back about every id.
    respondError(id, RequestCancelled, "cancelled");
}

void LanguageServer::answer(const json &id, const std::string &method, const json &params)
{
    // The order of the checks matters: after shutdown every request is refused, initialize
    // included; before initialization only initialize passes.
    if (m_shutdown) {
        respondError(id, InvalidRequest, "the server is shutting down");
        return;
    }
    if (!m_initialized && method != "initialize") {
        respondError(id, ServerNotInitialized, "initialize first");
        return;
    }
    try {
        respond(id, request(method, params));
    } catch (const BadParams &e) {
        respondError(id, InvalidParams, e.message);
    } catch (const Refused &e) {
        respondError(id, RequestFailed, e.message);
    } catch (const UnknownMethod &e) {
        respondError(id, MethodNotFound, "unknown method " + e.method);
    } catch (const json::exception &e) {
        // Covers an `at` on a missing field and a `get` on the wrong type in any handler.
        respondError(id, InvalidParams, std::string("invalid parameters: ") + e.what());
    } catch (const std::exception &e) {
        respondError(id, InternalError, std::string("the server could not answer: ") + e.what());
    }
}

json LanguageServer::request(const std::string &method, const json &params)
{
    if (method == "initialize")
        return initialize(params);
    if (method == "shutdown") {
        // Only a flag is set and null is answered. From then on answer refuses every request,
        // while exit is still taken as a notification.
        m_shutdown = true;
        return nullptr;
    }
    if (method == "textDocument/hover")
        return hover(params);
    if (method == "textDocument/completion")
        return completion(params);
    if (method == "textDocument/definition")
        return definition(params);
    if (method == "textDocument/references")
        return references(params);
    if (method == "textDocument/prepareRename")
        return prepareRename(params);
    if (method == "textDocument/rename")
        return rename(params);
    if (method == "textDocument/documentSymbol")
        return documentSymbol(params);
    if (method == "textDocument/semanticTokens/full")
        return semanticTokens(params);
    throw UnknownMethod{method};
}

void LanguageServer::notification(const std::string &method, const json &params)
{
    // exit is recorded even before initialization. Every other notification is dropped until then,
    // and an unknown one is ignored.
    if (method == "exit") {
        m_exited = true;
        return;
    }
    if (!m_initialized)
        return;
    if (method == "textDocument/didOpen")
        didOpen(params);
    else if (method == "textDocument/didChange")
        didChange(params);
    else if (method == "textDocument/didClose")
        didClose(params);
}

json LanguageServer::initialize(const json &params)
{
    if (m_initialized)
        throw Refused{"the server is initialized already"};
    // UTF-8 positions are used only when the client lists them; otherwise UTF-16, the protocol's
    // default, is announced.
    bool utf8 = false;
    if (params.contains("capabilities") && params["capabilities"].contains("general")) {
        const json &general = params["capabilities"]["general"];
        if (general.contains("positionEncodings") && general["positionEncodings"].is_array()) {
            for (const json &e : general["positionEncodings"])
                utf8 = utf8 || e == "utf-8";
        }
    }
    m_encoding = PositionEncoding(!utf8);
    // The folders whose programs a rename covers.
    if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array()) {
        for (const json &folder : params["workspaceFolders"]) {
            if (folder.is_object() && folder.contains("uri") && folder["uri"].is_string())
                m_workspaceFolders.push_back(z80lang::normalPath(pathFromUri(folder["uri"].get<std::string>())));
        }
    } else if (params.contains("rootUri") && params["rootUri"].is_string()) {
        m_workspaceFolders.push_back(z80lang::normalPath(pathFromUri(params["rootUri"].get<std::string>())));
    }
    // Removes folders that gave an empty path, such as a URI with a scheme other than `file:`.
    m_workspaceFolders.erase(std::remove(m_workspaceFolders.begin(), m_workspaceFolders.end(), std::string()),
                             m_workspaceFolders.end());
    m_initialized = true;
    // A change value of 2 asks for incremental sync, which didChange applies range by range.
    return {{"capabilities",
             {{"positionEncoding", utf8 ? "utf-8" : "utf-16"},
              {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
              {"hoverProvider", true},
              {"completionProvider", {{"triggerCharacters", {".", "#", "(", ","}}}},
              {"definitionProvider", true},
              {"referencesProvider", true},
              {"renameProvider", {{"prepareProvider", true}}},
              {"documentSymbolProvider", true},
              // Lines an #if leaves out, as the editor greys them: a comment to every client.
              {"semanticTokensProvider",
               {{"legend", {{"tokenTypes", {"comment"}}, {"tokenModifiers", json::array()}}}, {"full", true}}}}},
            {"serverInfo", {{"name", "quillon82-langserver"}, {"version", QUILLON_VERSION}}}};
}

void LanguageServer::didOpen(const json &params)
{
    const json &item = params.at("textDocument");
    Document d;
    d.uri = item.at("uri").get<std::string>();
    d.path = z80lang::normalPath(pathFromUri(d.uri));
    d.text = item.at("text").get<std::string>();
    // A missing version counts as 0.
    d.version = item.value("version", 0);
    const std::string uri = d.uri;
    const std::string path = d.path;
    // Opening a uri that is already open replaces its text.
    m_documents[uri] = std::move(d);
    // Passing true lets analyses that failed to find an include look again, since the opened text
    // may be that include.
    changed(uri, path, true);
}

void LanguageServer::didChange(const json &params)
{
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto it = m_documents.find(uri);
    // A change to a document that is not open is ignored.
    if (it == m_documents.end())
        return;
    Document &d = it->second;
    // All the changes or none: a change that cannot be applied leaves the
    // text (and its analysis) as it was, and the user is told.
    std::string edited = d.text;
    try {
        // Changes apply in order, each to the text the previous ones left. A change without a
        // range replaces the whole text.
        for (const json &change : params.at("contentChanges")) {
            const std::string &text = change.at("text").get_ref<const std::string &>();
            if (!change.contains("range")) {
                edited = text;
                continue;
            }
            const json &r = change["range"];
            // The client's line and character become byte offsets in the text as edited so far, in
            // the encoding agreed at initialize.
            size_t start = m_encoding.offsetOf(edited, positionNumber(r.at("start").at("line"), "line"),
                                               positionNumber(r.at("start").at("character"), "character"));
            size_t end = m_encoding.offsetOf(edited, positionNumber(r.at("end").at("line"), "line"),
                                             positionNumber(r.at("end").at("character"), "character"));
            // A reversed range is swapped, so the span still runs from the earlier to the later
            // offset.
            if (end < start)
                std::swap(start, end);
            edited.replace(start, end - start, text);
        }
    } catch (const BadParams &e) {
        outOfStep(d, e.message);
        return;
    } catch (const json::exception &e) {
        outOfStep(d, e.what());
        return;
    }
    d.text = std::move(edited);
    // The version is kept as it was when the message carries none.
    d.version = params["textDocument"].value("version", d.version);
    changed(d.uri, d.path, false);
}

void LanguageServer::outOfStep(const Document &d, const std::string &why)
{
    // A type of 1 makes the message an error. d.text is left untouched, so answers keep following
    // the text as it was before the failed change.
    m_send(
        json{{"jsonrpc", "2.0"},
             {"method", "window/showMessage"},
             {"params",
              {{"type", 1},
               {"message", "quillon82-langserver could not apply a change to " + z80lang::fileNameOf(d.uri) + " (" + why
                               + "); its answers follow the text before it until the document is reopened."}}}});
}

void LanguageServer::didClose(const json &params)
{
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto it = m_documents.find(uri);
    if (it == m_documents.end())
        return;
    const std::string path = it->second.path;
    m_documents.erase(it);
    // Runs after the erase, so the uri is no longer marked pending, and analyses that read this
    // path will read it from disk.
    changed(uri, path, true);
    m_analyses.erase(uri);
    m_pending.erase(uri);
    m_published.erase(uri);
    // An empty list clears whatever diagnostics the client still shows for the closed document.
    m_send(json{{"jsonrpc", "2.0"},
                {"method", "textDocument/publishDiagnostics"},
                {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

void LanguageServer::changed(const std::string &uri, const std::string &path, bool openedOrClosed)
{
    // Any edit can change which programs include which file, so the includer lists are all
    // recomputed on demand.
    m_includers.clear();
    if (m_documents.count(uri))
        m_pending.insert(uri);
    // What the document's last analysis read shows its diagnostics through it.
    std::vector<std::string> shownThrough;
    // The document's own analysis is always dropped, and the files it read are remembered, so that
    // documents showing its diagnostics get them again.
    if (const auto own = m_analyses.find(uri); own != m_analyses.end()) {
        shownThrough = own->second.analysis->files();
        m_analyses.erase(own);
    }
    // Only the analyses that read the file go; one that missed an include
    // may find it in a document just opened, or on the disk once it closes.
    auto reads = [&](const z80lang::Analysis &a) {
        // An analysis that failed to open a file is retried when a document opens or closes, since
        // the missing file may now be found there or on disk.
        if (openedOrClosed && a.result().fileError)
            return true;
        if (path.empty())
            return false;
        const std::vector<std::string> files = a.files();
        // The first file listed is passed over here; the document's own entry and a program at
        // `path` are matched separately.
        return std::find(files.begin() + 1, files.end(), path) != files.end();
    };
    for (auto it = m_analyses.begin(); it != m_analyses.end();) {
        if (reads(*it->second.analysis)) {
            m_pending.insert(it->first);
            const std::vector<std::string> files = it->second.analysis->files();
            shownThrough.insert(shownThrough.end(), files.begin(), files.end());
            it = m_analyses.erase(it);
        } else {
            ++it;
        }
    }
    // Program analyses are dropped but not queued, since only open documents publish. Their files
    // still mark the documents they show through.
    for (auto it = m_programs.begin(); it != m_programs.end();) {
        if (it->first == path || reads(*it->second.analysis)) {
            const std::vector<std::string> files = it->second.analysis->files();
            shownThrough.insert(shownThrough.end(), files.begin(), files.end());
            it = m_programs.erase(it);
        } else {
            ++it;
        }
    }
    // Every open document that appears among the files of any dropped analysis is published again,
    // so diagnostics shown through another program are refreshed.
    for (const auto &entry : m_documents) {
        if (!entry.second.path.empty()
            && std::find(shownThrough.begin(), shownThrough.end(), entry.second.path) != shownThrough.end())
            m_pending.insert(entry.first);
    }
}

void LanguageServer::publishPending()
{
    // Taken first: publishing analyses, and an analysis may be dropped meanwhile by nothing but a change.
    const std::set<std::string> pending = std::move(m_pending);
    // clear leaves the moved-from set in a known empty state.
    m_pending.clear();
    for (const std::string &uri : pending) {
        const auto it = m_documents.find(uri);
        // A uri closed since it was marked is skipped.
        if (it != m_documents.end())
            publish(it->second);
    }
}

bool LanguageServer::Stamp::operator==(const Stamp &o) const
{
    // A disk file counts as unchanged only when its modification time to the nanosecond, its size
    // and its inode all match.
    return seconds == o.seconds && nanoseconds == o.nanoseconds && size == o.size && inode == o.inode;
}

std::optional<LanguageServer::Stamp> LanguageServer::stampOf(const std::string &path)
{
    struct stat st;
    // A missing path or one that is not a regular file, such as a folder, gives no stamp, so
    // fileText returns null and fresh reports the entry stale.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return Stamp{int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec), int64_t(st.st_size), uint64_t(st.st_ino)};
}

const std::string *LanguageServer::fileText(const std::string &path, std::vector<std::pair<std::string, Stamp>> *reads)
{
    // An open document's text takes precedence over the disk and is not recorded in `reads`. Its
    // edits reach the analyses through changed, not through stamps.
    for (const auto &entry : m_documents) {
        if (!entry.second.path.empty() && entry.second.path == path)
            return &entry.second.text;
    }
    const std::optional<Stamp> stamp = stampOf(path);
    // Too large a file is left to the assembler, which refuses it with a message.
    if (!stamp || uint64_t(stamp->size) > MaxCachedFile)
        return nullptr;
    // Creates the entry if it is absent. The `read` flag then forces a first read, and a failed
    // open removes the entry again.
    DiskFile &cached = m_diskFiles[path];
    if (!(cached.stamp == *stamp) || !cached.read) {
        std::FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) {
            m_diskFiles.erase(path);
            return nullptr;
        }
        std::string text;
        char buffer[65536];
        size_t n;
        // Reading stops once the bound is passed, so a file that grew after stat costs at most one
        // more buffer before it is refused.
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= MaxCachedFile)
            text.append(buffer, n);
        std::fclose(f);
        if (text.size() > MaxCachedFile) {
            m_diskFiles.erase(path);
            return nullptr;
        }
        // The total counts the new text and drops the old one; the additions come first because
        // the count is unsigned.
        m_cachedBytes += text.size();
        m_cachedBytes -= cached.text.size();
        cached = {*stamp, std::move(text), true};
        // Kept for the files the programs read; a cache past its bound starts again.
        if (m_cachedBytes > MaxCachedTotal) {
            const DiskFile keep = std::move(cached);
            m_diskFiles.clear();
            m_diskFiles[path] = keep;
            m_cachedBytes = keep.text.size();
        }
    }
    if (reads)
        reads->push_back({path, *stamp});
    // The pointer is valid until this path is read again or the cache is emptied, either of which
    // a later fileText call can do.
    return &m_diskFiles[path].text;
}

bool LanguageServer::fresh(const Analysed &entry) const
{
    // Each disk file the analysis read must still carry the same stamp; a file that has vanished
    // makes the entry stale.
    for (const auto &read : entry.reads) {
        const std::optional<Stamp> now = stampOf(read.first);
        if (!now || !(*now == read.second))
            return false;
    }
    return true;
}

LanguageServer::Analysed LanguageServer::analyse(const std::string &text, const std::string &path)
{
    Analysed entry;
    // The reads are gathered through a shared vector that the openText callback holds, and are
    // moved into the entry once the analysis is built.
    auto reads = std::make_shared<std::vector<std::pair<std::string, Stamp>>>();
    z80lang::AnalysisOptions options;
    options.documentPath = path;
    options.shippedIncludes = m_shippedIncludes;
    // An include the client has open is read as the client holds it, else
    // as the disk holds it, read again only once it changes.
    options.openText = [this, reads](const std::string &file) { return fileText(file, reads.get()); };
    entry.analysis = std::make_shared<z80lang::Analysis>(text, options);
    entry.reads = std::move(*reads);
    return entry;
}

const z80lang::Analysis &LanguageServer::ownAnalysis(const Document &d)
{
    const auto it = m_analyses.find(d.uri);
    if (it != m_analyses.end() && fresh(it->second))
        return *it->second.analysis;
    // An entry that is missing or stale is replaced by a new analysis of the document's current
    // text.
    Analysed &entry = m_analyses[d.uri];
    entry = analyse(d.text, d.path);
    return *entry.analysis;
}

const z80lang::Analysis *LanguageServer::programAnalysis(const std::string &path)
{
    const auto it = m_programs.find(path);
    if (it != m_programs.end() && fresh(it->second))
        return it->second.analysis.get();
    const std::string *text = fileText(path, nullptr);
    if (!text)
        return nullptr;
    // The text is copied because analysing can call fileText again, which may re-read or empty the
    // cache and invalidate `text`.
    const std::string copy = *text;
    Analysed entry = analyse(copy, path);
    // The program's own file is stamped too, since fileText was not asked to record it.
    if (const std::optional<Stamp> stamp = stampOf(path))
        entry.reads.push_back({path, *stamp});
    return (m_programs[path] = std::move(entry)).analysis.get();
}

namespace {

// True when the analysis read `path` as any file other than the first one it lists.
bool reads(const z80lang::Analysis &a, const std::string &path)
{
    const std::vector<std::string> files = a.files();
    return std::find(files.begin() + 1, files.end(), path) != files.end();
}

} // namespace

std::vector<std::string> LanguageServer::includingPrograms(const Document &d)
{
    // The list is kept per uri until the next changed call clears every list.
    const auto known = m_includers.find(d.uri);
    if (known != m_includers.end())
        return known->second;
    std::vector<std::string> programs;
    if (!d.path.empty()) {
        const z80lang::ReadText read = [this](const std::string &file) { return fileText(file, nullptr); };
        // The open programs first, then the sources beside the file.
        std::vector<std::string> open;
        for (const auto &entry : m_documents) {
            if (entry.first != d.uri && !entry.second.path.empty())
                open.push_back(entry.second.path);
        }
        programs = z80lang::programsIncluding(d.path, open, read);
        // When no open document includes the file, the sources in the file's own folder are
        // searched instead.
        if (programs.empty())
            programs = z80lang::programsIncluding(d.path, z80lang::sourcesIn(folderOf(d.path)), read);
    }
    // A document without a path gets an empty list, which is remembered as well.
    return m_includers[d.uri] = programs;
}

const z80lang::Analysis *LanguageServer::analysisOfProgram(const std::string &path)
{
    // An open program is analysed from its editor text, so unsaved changes count.
    for (const auto &entry : m_documents) {
        if (entry.second.path == path)
            return &ownAnalysis(entry.second);
    }
    return programAnalysis(path);
}

const z80lang::Analysis *LanguageServer::analysisFor(const Document &d)
{
    for (const std::string &program : includingPrograms(d)) {
        const z80lang::Analysis *a = analysisOfProgram(program);
        // The program's current analysis must still read the file; otherwise the next program is
        // tried, and finally the document is analysed on its own.
        if (a && reads(*a, d.path))
            return a;
    }
    return &ownAnalysis(d);
}

LanguageServer::Document &LanguageServer::document(const json &params)
{
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto it = m_documents.find(uri);
    // Surfaces as InvalidParams through answer.
    if (it == m_documents.end())
        throw BadParams{"the document " + uri + " is not open"};
    return it->second;
}

std::string LanguageServer::uriOf(const z80lang::Analysis &analysis, const std::string &path) const
{
    // A path the analysis treats as its document maps back to the uri of the cached own analysis,
    // so the client gets its own uri back. Any other path becomes a `file:` URI.
    if (analysis.isDocument(path)) {
        for (const auto &entry : m_analyses) {
            if (entry.second.analysis.get() == &analysis)
                return entry.first;
        }
    }
    return uriFromPath(path);
}

z80lang::Position LanguageServer::position(const z80lang::Analysis &analysis, const std::string &path,
                                           const json &p) const
{
    const int line = positionNumber(p.at("line"), "line");
    const int character = positionNumber(p.at("character"), "character");
    // The client's character count becomes a byte column of that line, e.g. in UTF-16 an `é` is
    // one unit but two bytes.
    return {line, m_encoding.toBytes(analysis.lineText(path, line), character)};
}

json LanguageServer::range(const z80lang::Analysis &analysis, const std::string &path, const z80lang::Range &r) const
{
    // Columns go back from bytes to client units, each end measured on its own line; a single-line
    // range reads the line only once.
    const std::string first = analysis.lineText(path, r.start.line);
    const std::string last = r.end.line == r.start.line ? first : analysis.lineText(path, r.end.line);
    return {{"start", {{"line", r.start.line}, {"character", m_encoding.fromBytes(first, r.start.column)}}},
            {"end", {{"line", r.end.line}, {"character", m_encoding.fromBytes(last, r.end.column)}}}};
}

json LanguageServer::location(const z80lang::Analysis &analysis, const z80lang::Location &l) const
{
    return {{"uri", uriOf(analysis, l.path)}, {"range", range(analysis, l.path, l.range)}};
}

void LanguageServer::publish(Document &d)
{
    const z80lang::Analysis &a = *analysisFor(d);
    const auto mine = m_analyses.find(d.uri);
    const bool own = mine != m_analyses.end() && &a == mine->second.analysis.get();
    json list = json::array();
    for (const z80lang::Diagnostic &diagnostic : a.diagnostics()) {
        json item;
        // The document's own analysis reports everything, mapped to documentRange. A problem
        // inside an include is prefixed with its file and line, e.g. "macros.inc:12: " when
        // range.start.line is 11.
        if (own) {
            item["range"] = range(a, d.path, diagnostic.documentRange);
            item["message"] = diagnostic.inInclude
                                  ? z80lang::fileNameOf(diagnostic.path) + ":"
                                        + std::to_string(diagnostic.range.start.line + 1) + ": " + diagnostic.message
                                  : diagnostic.message;
        } else {
            // Through a program that includes this file, only the diagnostics located in this file
            // are shown, using their own range.
            if (a.isDocument(diagnostic.path) || z80lang::normalPath(diagnostic.path) != d.path)
                continue;
            item["range"] = range(a, d.path, diagnostic.range);
            item["message"] = diagnostic.message;
        }
        // Error maps to 1 and Warning to 2; every other severity becomes 4, Hint.
        item["severity"] = diagnostic.severity == z80lang::Severity::Error     ? 1
                           : diagnostic.severity == z80lang::Severity::Warning ? 2
                                                                               : 4;
        if (diagnostic.unusedLabel)
            item["tags"] = {1}; // Unnecessary
        item["source"] = "quillon82";
        list.push_back(std::move(item));
    }
    m_published[d.uri] = true;
    m_send(json{{"jsonrpc", "2.0"},
                {"method", "textDocument/publishDiagnostics"},
                {"params", {{"uri", d.uri}, {"version", d.version}, {"diagnostics", std::move(list)}}}});
}

json LanguageServer::hover(const json &params)
{
    const Document &d = document(params);
    const z80lang::Analysis &a = *analysisFor(d);
    const z80lang::Hover h = a.hover(d.path, position(a, d.path, params.at("position")));
    // No hover gives null, as the protocol allows.
    if (!h.found)
        return nullptr;
    return {{"contents", hoverContents(h)}, {"range", range(a, d.path, h.range)}};
}

json LanguageServer::completion(const json &params)
{
    const Document &d = document(params);
    const z80lang::Analysis &a = *analysisFor(d);
    const z80lang::CompletionList list = a.completions(d.path, position(a, d.path, params.at("position")));
    const json replace = range(a, d.path, list.replace);
    // Only what the typed part of the word may become, in any case: a client
    // narrows the list further itself, and asks again when the word starts over.
    const std::string line = a.lineText(d.path, list.replace.start.line);
    // Takes the text already typed in the replace range, e.g. columns 4 to 6 of "    ld a,b" give
    // "ld", keeping "LDIR" and dropping "jp". A range that ends before its start gives empty typed
    // text, which keeps every item.
    const size_t from = std::min(line.size(), size_t(std::max(0, list.replace.start.column)));
    const std::string typed = line.substr(from, size_t(std::max(0, list.replace.end.column))
                                                    - std::min(from, size_t(std::max(0, list.replace.end.column))));
    json items = json::array();
    for (const z80lang::Completion &c : list.items) {
        if (c.label.size() < typed.size()
            || !z80asm::scan::equalsNoCase(std::string_view(c.label).substr(0, typed.size()), typed))
            continue;
        json item{{"label", c.label},
                  {"kind", completionKind(c.kind)},
                  {"textEdit", {{"range", replace}, {"newText", c.label}}}};
        if (!c.detail.empty())
            item["detail"] = c.detail;
        if (!c.documentation.empty())
            item["documentation"] = c.documentation;
        items.push_back(std::move(item));
    }
    // The list is complete for the typed prefix, because the items are filtered by it here.
    return {{"isIncomplete", false}, {"items", std::move(items)}};
}

json LanguageServer::definition(const json &params)
{
    const Document &d = document(params);
    const z80lang::Analysis &a = *analysisFor(d);
    const std::optional<z80lang::Location> l = a.definition(d.path, position(a, d.path, params.at("position")));
    if (!l)
        return nullptr;
    // The location can lie in an include, which then gets its own uri.
    return location(a, *l);
}

std::vector<const z80lang::Analysis *> LanguageServer::otherPrograms(const z80lang::Analysis &a,
                                                                     const z80lang::Symbol &symbol)
{
    // A name an include defines is the name of every program that includes
    // it: the open ones, those of the workspace and those beside the include.
    std::vector<const z80lang::Analysis *> programs;
    const std::string &file = symbol.definition.path;
    // A name defined in the document itself, or in a shipped include, belongs to this program
    // alone.
    if (a.isDocument(file) || symbol.shipped)
        return programs;
    std::vector<std::string> candidates;
    for (const auto &entry : m_documents) {
        if (!entry.second.path.empty())
            candidates.push_back(entry.second.path);
    }
    std::vector<std::string> folders = m_workspaceFolders;
    folders.push_back(folderOf(file));
    for (const std::string &folder : folders) {
        for (const std::string &source : z80lang::sourcesIn(folder, folder == folderOf(file) ? 0 : 3))
            candidates.push_back(source);
    }
    // Sorting and removing duplicates ensures that a source found both as an open document and in
    // a folder is analysed only once.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    const z80lang::ReadText read = [this](const std::string &path) { return fileText(path, nullptr); };
    for (const std::string &program : z80lang::programsIncluding(file, candidates, read)) {
        const z80lang::Analysis *other = analysisOfProgram(program);
        if (!other || other == &a)
            continue;
        const z80lang::Symbol *same = other->symbolAt(file, symbol.definition.range.start);
        // A program counts only when it sees a symbol of the same name at the same definition, so
        // a program whose conditions define something else there is left out.
        if (same && same->name == symbol.name)
            programs.push_back(other);
    }
    return programs;
}

json LanguageServer::references(const json &params)
{
    const Document &d = document(params);
    const z80lang::Analysis &a = *analysisFor(d);
    bool withDefinition = true;
    if (params.contains("context"))
        withDefinition = params["context"].value("includeDeclaration", true);
    const z80lang::Position at = position(a, d.path, params.at("position"));
    json list = json::array();
    for (const z80lang::Reference &r : a.references(d.path, at, withDefinition))
        list.push_back(location(a, r.location));
    if (const z80lang::Symbol *s = a.symbolAt(d.path, at)) {
        // The symbol is copied because the analyses otherPrograms builds are stored in the same
        // caches that `s` points into.
        const z80lang::Symbol symbol = *s;
        for (const z80lang::Analysis *other : otherPrograms(a, symbol)) {
            for (const z80lang::Reference &r :
                 other->references(symbol.definition.path, symbol.definition.range.start, withDefinition)) {
                const json l = location(*other, r.location);
                // A location already found, e.g. a use inside the shared include, is listed only
                // once.
                if (std::find(list.begin(), list.end(), l) == list.end())
                    list.push_back(l);
            }
        }
    }
    return list;
}

json LanguageServer::prepareRename(const json &params)
{
    const Document &d = document(params);
    const z80lang::Analysis &a = *analysisFor(d);
    const z80lang::PrepareRenameResult r = a.prepareRename(d.path, position(a, d.path, params.at("position")));
    if (!r.ok) {
        // An empty name means nothing renameable is at the position, which is answered with null;
        // any other failure is refused with its reason.
        if (r.name.empty())
            return nullptr;
        throw Refused{r.error};
    }
    return {{"range", range(a, d.path, r.range)}, {"placeholder", r.name}};
}

json LanguageServer::rename(const json &params)
{
    const Document &d = document(params);
    const z80lang::Analysis &a = *analysisFor(d);
    const std::string newName = params.at("newName").get<std::string>();
    const z80lang::Position at = position(a, d.path, params.at("position"));
    const z80lang::RenameResult r = a.rename(d.path, at, newName);
    if (!r.ok)
        throw Refused{r.error};
    json changes = json::object();
    auto add = [&changes, this](const z80lang::Analysis &from, const z80lang::RenameResult &result) {
        for (const z80lang::TextEdit &e : result.edits) {
            const std::string uri = uriOf(from, e.path);
            if (!changes.contains(uri))
                changes[uri] = json::array();
            const json edit{{"range", range(from, e.path, e.range)}, {"newText", e.newText}};
            // An edit made by several programs to the shared include is added only once.
            if (std::find(changes[uri].begin(), changes[uri].end(), edit) == changes[uri].end())
                changes[uri].push_back(edit);
        }
    };
    add(a, r);
    // Every program that shares the name is renamed with it, or none is.
    if (const z80lang::Symbol *s = a.symbolAt(d.path, at)) {
        const z80lang::Symbol symbol = *s;
        for (const z80lang::Analysis *other : otherPrograms(a, symbol)) {
            const z80lang::RenameResult more = other->rename(symbol.definition.path, symbol.definition.range.start,
                                                             newName);
            if (!more.ok)
                throw Refused{z80lang::fileNameOf(other->options().documentPath) + ": " + more.error};
            add(*other, more);
        }
    }
    return {{"changes", std::move(changes)}};
}

json LanguageServer::documentSymbol(const json &params)
{
    const Document &d = document(params);
    const z80lang::Analysis &a = *analysisFor(d);
    json list = json::array();
    for (const z80lang::Symbol &s : a.documentSymbols(d.path)) {
        const int line = s.definition.range.start.line;
        // The symbol's range covers its whole definition line, while the selection range covers
        // just the name.
        const z80lang::Range whole{{line, 0}, {line, int(a.lineText(d.path, line).size())}};
        json item{{"name", s.name},
                  {"kind", symbolKind(s.kind)},
                  {"range", range(a, d.path, whole)},
                  {"selectionRange", range(a, d.path, s.definition.range)}};
        // Defines and macros have no single value, so only the other kinds show one, e.g. "88B8h
        // (35000)".
        if (s.kind != z80lang::SymbolKind::Define && s.kind != z80lang::SymbolKind::Macro)
            item["detail"] = z80lang::valueText(s.value);
        list.push_back(std::move(item));
    }
    return list;
}

json LanguageServer::semanticTokens(const json &params)
{
    const Document &d = document(params);
    const z80lang::Analysis &a = *analysisFor(d);
    // Each token: line and start relative to the previous one, length, type 0, no modifiers.
    json data = json::array();
    int previousLine = 0;
    for (const z80lang::InactiveRegion &region : a.inactiveRegions(d.path)) {
        for (int line = region.firstLine; line <= region.lastLine; ++line) {
            const std::string text = a.lineText(d.path, line);
            const int length = m_encoding.fromBytes(text, int(text.size()));
            if (length == 0)
                continue;
            for (int value : {line - previousLine, 0, length, 0, 0})
                data.push_back(value);
            previousLine = line;
        }
    }
    return {{"data", std::move(data)}};
}
