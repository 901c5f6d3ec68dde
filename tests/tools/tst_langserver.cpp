/*
 * Drives a language server executable through its standard input and output, framing each JSON-RPC
 * message with a Content-Length header as the Language Server Protocol does. ServerPipe starts the
 * process, writes framed requests and notifications, and keeps unread output in a buffer from
 * which next() cuts one message at a time. answer, notification, until and diagnostics all read
 * through next() and skip whatever does not match. Each test starts a fresh server and calls
 * initialize(), which does the handshake and opens main.asm with an equate VALUE and one use of
 * it, then checks error codes, positions, diagnostics and edits in the replies.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The server on the other end of two pipes, spoken to byte by byte.
class ServerPipe {
public:
    // The process starts asynchronously here; started() must be called before trusting it, and
    // initialize() does that first.
    ServerPipe()
    {
        m_process.setProgram(QUILLON_LANGSERVER);
        m_process.start();
    }
    // Kills a server that is still running so that a failed test does not leave the process
    // behind; a server that has already ended is left as it is.
    ~ServerPipe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    bool started() { return m_process.waitForStarted(30000); }

    void sendRaw(const QByteArray &bytes) { m_process.write(bytes); }
    // Frames a compact JSON body as "Content-Length: N" and a blank line; N is the byte count of
    // the UTF-8 body, not a character count, so non-ASCII text is framed correctly.
    void send(const QJsonObject &message)
    {
        const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
        sendRaw("Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    // Requests carry an id that the matching answer echoes; the notifications below carry none and
    // get no answer.
    void request(int id, const QString &method, const QJsonObject &params = {})
    {
        send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    }
    void notify(const QString &method, const QJsonObject &params = {})
    {
        send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }

    // The next message from the server; empty after a minute without one.
    QJsonObject next()
    {
        // Sixty seconds in total, checked on each pass; each pass either returns a whole message
        // or waits up to one second for more output.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            // Example: a buffer holding "Content-Length: 2\r\n\r\n{}" has headerEnd 17, so the
            // message is complete once the buffer holds 17 + 4 + 2 = 23 bytes; until then the
            // partial frame stays buffered for the next pass.
            const int headerEnd = m_buffer.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                const QByteArray header = m_buffer.left(headerEnd);
                // The length is read after the first colon of the whole header block, so this
                // parser expects the server to send a single Content-Length header.
                const int length = header.mid(header.indexOf(':') + 1).trimmed().toInt();
                if (m_buffer.size() >= headerEnd + 4 + length) {
                    const QByteArray body = m_buffer.mid(headerEnd + 4, length);
                    // Only the consumed frame is removed, so a second message already in the
                    // buffer is returned by the next call without waiting.
                    m_buffer.remove(0, headerEnd + 4 + length);
                    // A body that is not a JSON object comes back empty, and every reading loop in
                    // this class takes that as the end of output.
                    return QJsonDocument::fromJson(body).object();
                }
            }
            // A timed-out wait ends the read only when the process has also stopped; its remaining
            // output is then drained and, with no frame header left, the empty object is returned
            // at once instead of after the full minute.
            if (!m_process.waitForReadyRead(1000) && m_process.state() == QProcess::NotRunning) {
                m_buffer += m_process.readAllStandardOutput();
                if (m_buffer.indexOf("\r\n\r\n") < 0)
                    return {};
            }
            m_buffer += m_process.readAllStandardOutput();
        }
        return {};
    }
    // The answer to request `id` (or the error without an id when id is 0),
    // passing over notifications.
    QJsonObject answer(int id)
    {
        // Messages read on the way are dropped, so a test that needs an earlier notification has
        // to read it before asking for the answer.
        for (QJsonObject m = next(); !m.isEmpty(); m = next()) {
            // With id 0 only messages carrying an explicit null id match, which is how a JSON-RPC
            // error for an unreadable message arrives; notifications have no id and never match.
            if (m.contains("id") && (id ? m["id"].toInt() == id : m["id"].isNull()))
                return m;
        }
        return {};
    }
    QJsonObject notification(const QString &method)
    {
        for (QJsonObject m = next(); !m.isEmpty(); m = next()) {
            // Answers and other notifications read before the match are consumed and lost.
            if (m["method"].toString() == method)
                return m;
        }
        return {};
    }

    // Every message before the answer to request `id`, then the answer.
    QList<QJsonObject> until(int id)
    {
        QList<QJsonObject> messages;
        // Unlike answer, this keeps each message it reads; if the answer never comes, the list
        // ends with whatever arrived before the timeout.
        for (QJsonObject m = next(); !m.isEmpty(); m = next()) {
            messages << m;
            if (m.contains("id") && m["id"].toInt() == id)
                break;
        }
        return messages;
    }
    // The diagnostics published next for `uri`.
    QJsonArray diagnostics(const QString &uri)
    {
        // Diagnostics for other documents read on the way are discarded.
        for (QJsonObject m = next(); !m.isEmpty(); m = next()) {
            const QJsonObject params = m["params"].toObject();
            if (m["method"].toString() == "textDocument/publishDiagnostics" && params["uri"].toString() == uri)
                return params["diagnostics"].toArray();
        }
        // On timeout a one-element array is returned, so checks for an empty list or for size 0
        // fail instead of passing.
        return {{"none published"}};
    }
    void open(const QString &uri, const QString &text)
    {
        // Every document is opened as version 1 with language "z80"; later changes carry higher
        // versions.
        notify("textDocument/didOpen",
               {{"textDocument", QJsonObject{{"uri", uri}, {"languageId", "z80"}, {"version", 1}, {"text", text}}}});
    }
    void replace(const QString &uri, int version, const QString &text)
    {
        // A content change without a range replaces the whole text.
        notify("textDocument/didChange", {{"textDocument", QJsonObject{{"uri", uri}, {"version", version}}},
                                          {"contentChanges", QJsonArray{QJsonObject{{"text", text}}}}});
    }

    // Exposed so that tests can close the server's input and read its exit status.
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    // Output read from the process but not yet returned as a message; it may end with a partial
    // frame.
    QByteArray m_buffer;
};

// Builds the document and zero-based line and character pair that hover, definition, references
// and completion take.
QJsonObject position(const QString &uri, int line, int character)
{
    return {{"textDocument", QJsonObject{{"uri", uri}}},
            {"position", QJsonObject{{"line", line}, {"character", character}}}};
}

} // namespace

// The server over plain pipes: what a broken client sends must leave it
// answering, and it ends cleanly.
class tst_langserver : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void brokenMessagesLeaveItAnswering_data();
    void brokenMessagesLeaveItAnswering();
    void requestBeforeInitialize();
    void ending_data();
    void ending();
    void incrementalChangeAndNoFileWritten();
    void columnsInUtf16();
    void columnsAfterBytesThatAreNotUtf8_data();
    void columnsAfterBytesThatAreNotUtf8();
    void positionsOutOfRange_data();
    void onlyWhatAChangeTouchesIsAnalysedAgain();
    void cancelledRequest();
    void includeOpenAndNotSaved();
    void includeOpenedAloneReadWithItsProgram();
    void inactiveLinesAsTokensAndCompletionByPrefix();
    void renameCoversEveryProgramOfTheInclude();
    void positionsOutOfRange();

private:
    void initialize(ServerPipe &server);
    // One temporary directory for the whole run: include files written by one test stay on disk
    // for later tests, and main.asm inside it is only ever opened, never written.
    QTemporaryDir m_dir;
    QString m_uri;
};

void tst_langserver::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_uri = "file://" + m_dir.path() + "/main.asm";
}

void tst_langserver::initialize(ServerPipe &server)
{
    QVERIFY(server.started());
    server.request(1, "initialize", {{"capabilities", QJsonObject{}}});
    const QJsonObject answer = server.answer(1);
    QVERIFY(answer["result"].toObject()["capabilities"].toObject()["hoverProvider"].toBool());
    server.notify("initialized");
    server.notify("textDocument/didOpen", {{"textDocument", QJsonObject{{"uri", m_uri},
                                                                        {"languageId", "z80"},
                                                                        {"version", 1},
                                                                        {"text", "VALUE .equ 41h\n ld a,VALUE\n"}}}});
}

void tst_langserver::brokenMessagesLeaveItAnswering_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("errorCode"); // 0: not answered
    QTest::addColumn<int>("errorId");   // the id the error answers; 0: none

    const auto framed = [](const QByteArray &body) {
        return "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    // The header promises nine bytes and all of them arrive, but they hold a cut-off object, so
    // the answer is the parse error -32700 with a null id.
    QTest::newRow("malformed JSON") << QByteArray("Content-Length: 9\r\n\r\n{\"jsonrpc") << -32700 << 0;
    // Only four body bytes are taken and they are not valid JSON; the rest of the object follows
    // as bytes outside any frame, which the server must get past for the checks after it.
    QTest::newRow("length too short") << QByteArray("Content-Length: 4\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":7}") << -32700
                                      << 0;
    QTest::newRow("length not a number") << QByteArray("Content-Length: many\r\n\r\n{}") << -32700 << 0;
    QTest::newRow("no length") << QByteArray("Content-Type: x\r\n\r\n{}") << -32700 << 0;
    // The header name only ends in Content-Length, so it must not be read as one.
    QTest::newRow("only a header that ends in Content-Length")
        << QByteArray("X-Content-Length: 2\r\n\r\n{}") << -32700 << 0;
    // Well-formed JSON that is not an object is an invalid request, -32600.
    QTest::newRow("not an object") << QByteArray("Content-Length: 2\r\n\r\n42") << -32600 << 0;
    // An unknown notification gets no answer at all, as errorCode 0 records.
    QTest::newRow("unknown notification") << framed("{\"jsonrpc\":\"2.0\",\"method\":\"$/whatever\"}") << 0 << 0;
    // Nested far deeper than any stack holds, in a notification and in a request.
    const int deep = 110000;
    // 110000 opening brackets, then as many closing ones.
    QTest::newRow("notification nested 110 000 deep")
        << framed("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didChange\",\"params\":" + QByteArray(deep, '[')
                  + QByteArray(deep, ']') + "}")
        << -32600 << 0;
    // The request's id is still recovered and echoed in its -32600 error, while the deep
    // notification's error carries none.
    QTest::newRow("request nested 110 000 deep")
        << framed("{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"textDocument/hover\",\"params\":{\"x\":"
                  + QByteArray(deep, '[') + QByteArray(deep, ']') + "}}")
        << -32600 << 4;
}

void tst_langserver::brokenMessagesLeaveItAnswering()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, errorCode);
    QFETCH(int, errorId);
    ServerPipe server;
    initialize(server);
    server.sendRaw(bytes);
    if (errorCode) {
        const QJsonObject error = server.answer(errorId);
        QCOMPARE(error["error"].toObject()["code"].toInt(), errorCode);
    }
    // After any broken input the server must still route requests: an unknown method gets -32601,
    // method not found, and hover still sees main.asm as opened by initialize().
    server.request(5, "bogus/method");
    QCOMPARE(server.answer(5)["error"].toObject()["code"].toInt(), -32601);
    server.request(6, "textDocument/hover", position(m_uri, 1, 7));
    const QString hover = server.answer(6)["result"].toObject()["contents"].toObject()["value"].toString();
    QVERIFY2(hover.contains("41h (65)"), qPrintable(hover));
}

void tst_langserver::requestBeforeInitialize()
{
    ServerPipe server;
    QVERIFY(server.started());
    server.request(3, "textDocument/hover", position(m_uri, 0, 0));
    // -32002 is the protocol's code for a request that comes before initialize.
    QCOMPARE(server.answer(3)["error"].toObject()["code"].toInt(), -32002);
    server.request(4, "initialize", {{"capabilities", QJsonObject{}}});
    QVERIFY(server.answer(4).contains("result"));
    // After initialize, a hover on a document that was never opened is refused as invalid params,
    // -32602; no initialized notification or didOpen is sent here.
    server.request(5, "textDocument/hover", {{"textDocument", QJsonObject{{"uri", "file:///not/open.asm"}}}});
    QCOMPARE(server.answer(5)["error"].toObject()["code"].toInt(), -32602);
}

void tst_langserver::ending_data()
{
    QTest::addColumn<bool>("shutdown");
    QTest::addColumn<bool>("exit");
    QTest::addColumn<int>("exitCode");
    // Exit code 0 after shutdown and exit, 1 for exit without shutdown, and 0 when input simply
    // ends.
    QTest::newRow("shutdown, exit") << true << true << 0;
    QTest::newRow("exit without shutdown") << false << true << 1;
    QTest::newRow("end of input") << false << false << 0;
}

void tst_langserver::ending()
{
    QFETCH(bool, shutdown);
    QFETCH(bool, exit);
    QFETCH(int, exitCode);
    ServerPipe server;
    initialize(server);
    if (shutdown) {
        server.request(8, "shutdown");
        QVERIFY(server.answer(8).contains("result"));
        // After shutdown, further requests are refused as invalid, -32600, though the process
        // keeps running until exit.
        server.request(9, "textDocument/hover", position(m_uri, 1, 7));
        QCOMPARE(server.answer(9)["error"].toObject()["code"].toInt(), -32600);
    }
    if (exit)
        server.notify("exit");
    else
        server.process().closeWriteChannel();
    QVERIFY(server.process().waitForFinished(60000));
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), exitCode);
}

void tst_langserver::incrementalChangeAndNoFileWritten()
{
    // defs.inc stays in m_dir for the tests that follow.
    QFile include(m_dir.path() + "/defs.inc");
    QVERIFY(include.open(QIODevice::WriteOnly));
    include.write("LIMIT = 10\n");
    include.close();
    // Records the name, size and modification time of every entry, hidden ones and subdirectories
    // included, so any file the server creates or rewrites changes the listing.
    auto listing = [this] {
        QStringList entries;
        QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            entries << it.fileName() + " " + QString::number(it.fileInfo().size())
                           + QString::number(it.fileInfo().lastModified().toMSecsSinceEpoch());
        }
        return entries;
    };
    const QStringList before = listing();

    ServerPipe server;
    initialize(server);
    // "VALUE .equ 41h\n ld a,VALUE\n" becomes an include and a use of its name.
    server.notify("textDocument/didChange",
                  {{"textDocument", QJsonObject{{"uri", m_uri}, {"version", 2}}},
                   {"contentChanges",
                    QJsonArray{QJsonObject{{"range", QJsonObject{{"start", QJsonObject{{"line", 1}, {"character", 6}}},
                                                                 {"end", QJsonObject{{"line", 1}, {"character", 11}}}}},
                                           {"text", "LIMIT"}},
                               QJsonObject{{"range", QJsonObject{{"start", QJsonObject{{"line", 0}, {"character", 0}}},
                                                                 {"end", QJsonObject{{"line", 0}, {"character", 0}}}}},
                                           {"text", "#include \"defs.inc\"\n"}}}}});
    server.request(2, "textDocument/hover", position(m_uri, 2, 7));
    const QString hover = server.answer(2)["result"].toObject()["contents"].toObject()["value"].toString();
    // The value 10 can only come from defs.inc on disk.
    QVERIFY2(hover.contains("LIMIT: equate (=)") && hover.contains("0Ah (10)"), qPrintable(hover));

    server.request(3, "textDocument/rename",
                   QJsonObject{{"textDocument", QJsonObject{{"uri", m_uri}}},
                               {"position", QJsonObject{{"line", 2}, {"character", 7}}},
                               {"newName", "CEILING"}});
    const QJsonObject changes = server.answer(3)["result"].toObject()["changes"].toObject();
    // Two documents are edited: main.asm, which uses LIMIT, and defs.inc, which defines it.
    QCOMPARE(changes.keys().size(), 2);
    // The rename is only returned as edits; no entry in the directory may be created or touched.
    QCOMPARE(listing(), before);
}

void tst_langserver::columnsInUtf16()
{
    ServerPipe server;
    initialize(server);
    // The client counts UTF-16 units: the two bytes of the e-acute are one column.
    server.notify(
        "textDocument/didChange",
        {{"textDocument", QJsonObject{{"uri", m_uri}, {"version", 2}}},
         {"contentChanges",
          QJsonArray{QJsonObject{{"text", QString::fromUtf8("VALUE .equ 41h\n .db \"\xC3\xA9\" \\ ld a,VALUE\n")}}}}});
    server.request(2, "textDocument/hover", position(m_uri, 1, 16));
    const QJsonObject result = server.answer(2)["result"].toObject();
    QVERIFY2(result["contents"].toObject()["value"].toString().contains("VALUE"), "no hover at the name");
    const QJsonObject range = result["range"].toObject();
    QCOMPARE(range["start"].toObject()["character"].toInt(), 16);
    QCOMPARE(range["end"].toObject()["character"].toInt(), 21);
}

void tst_langserver::columnsAfterBytesThatAreNotUtf8_data()
{
    QTest::addColumn<QByteArray>("string"); // two characters as an include on disk holds them
    QTest::addColumn<int>("column");        // where the client shows the name after them
    // Each row's bytes must count as two columns: the string starts at 6 after the space, .db,
    // space and quote, and the closing quote, space, backslash, space, call and space add nine, so
    // Helper starts at 6 + 2 + 9 = 17.
    QTest::newRow("Latin-1 letters") << QByteArray("\xFC\xFC") << 17;
    QTest::newRow("Latin-1 signs") << QByteArray("\xA7\xB0") << 17;
    QTest::newRow("a lead byte, then a sign") << QByteArray("\xE9\xA7") << 17;
    QTest::newRow("UTF-8 then Latin-1") << QByteArray("\xC3\xA9\xFC") << 17;
    QTest::newRow("a character beyond 16 bits") << QByteArray("\xF0\x9F\x98\x80") << 17;
}

void tst_langserver::columnsAfterBytesThatAreNotUtf8()
{
    QFETCH(QByteArray, string);
    QFETCH(int, column);
    QFile include(m_dir.path() + "/latin.inc");
    QVERIFY(include.open(QIODevice::WriteOnly));
    // The include is written as raw bytes and read from disk by the server; only main.asm's text
    // comes from the client.
    include.write(" .db \"" + string + "\" \\ call Helper\n");
    include.close();
    ServerPipe server;
    initialize(server);
    server.notify("textDocument/didChange",
                  {{"textDocument", QJsonObject{{"uri", m_uri}, {"version", 2}}},
                   {"contentChanges", QJsonArray{QJsonObject{{"text", "#include \"latin.inc\"\nHelper: ret\n"}}}}});
    QJsonObject params = position(m_uri, 1, 2);
    params["context"] = QJsonObject{{"includeDeclaration", false}};
    server.request(2, "textDocument/references", params);
    const QJsonArray found = server.answer(2)["result"].toArray();
    QCOMPARE(found.size(), 1);
    const QJsonObject range = found[0].toObject()["range"].toObject();
    QCOMPARE(range["start"].toObject()["character"].toInt(), column);
    // Helper is six characters long, so the range ends six columns after its start.
    QCOMPARE(range["end"].toObject()["character"].toInt(), column + 6);
}

void tst_langserver::positionsOutOfRange_data()
{
    QTest::addColumn<QJsonValue>("line");
    QTest::addColumn<QJsonValue>("character");
    QTest::newRow("line 2^32 + 1") << QJsonValue(qint64(1) << 32 | 1) << QJsonValue(0);
    // 2^31 is one more than the largest signed 32-bit integer.
    QTest::newRow("line 2^31") << QJsonValue(qint64(1) << 31) << QJsonValue(0);
    QTest::newRow("line 1e300") << QJsonValue(1e300) << QJsonValue(0);
    QTest::newRow("character 2^32 + 7") << QJsonValue(1) << QJsonValue(qint64(1) << 32 | 7);
    QTest::newRow("negative character") << QJsonValue(1) << QJsonValue(-1);
}

void tst_langserver::positionsOutOfRange()
{
    QFETCH(QJsonValue, line);
    QFETCH(QJsonValue, character);
    ServerPipe server;
    initialize(server);
    const QJsonObject at{{"line", line}, {"character", character}};
    server.request(2, "textDocument/hover", {{"textDocument", QJsonObject{{"uri", m_uri}}}, {"position", at}});
    // -32602, invalid params.
    QCOMPARE(server.answer(2)["error"].toObject()["code"].toInt(), -32602);
    // A change there is refused whole: the text stays as it was.
    server.notify("textDocument/didChange",
                  {{"textDocument", QJsonObject{{"uri", m_uri}, {"version", 2}}},
                   {"contentChanges",
                    QJsonArray{QJsonObject{{"range", QJsonObject{{"start", QJsonObject{{"line", 0}, {"character", 0}}},
                                                                 {"end", QJsonObject{{"line", 0}, {"character", 0}}}}},
                                           {"text", "\n"}},
                               QJsonObject{{"range", QJsonObject{{"start", at}, {"end", at}}}, {"text", "X"}}}}});
    // The first change is valid on its own, so only refusing the whole batch leaves the text
    // unchanged. The refusal comes as a window/showMessage naming the document and must be read
    // here, since answer() would skip and drop it.
    QVERIFY(server.notification("window/showMessage")["params"].toObject()["message"].toString().contains("main.asm"));
    server.request(3, "textDocument/hover", position(m_uri, 1, 7));
    const QString hover = server.answer(3)["result"].toObject()["contents"].toObject()["value"].toString();
    QVERIFY2(hover.contains("41h (65)"), qPrintable(hover));
}

void tst_langserver::onlyWhatAChangeTouchesIsAnalysedAgain()
{
    const QString include = "file://" + m_dir.path() + "/parts.inc";
    const QString program = "file://" + m_dir.path() + "/prog.asm";
    ServerPipe server;
    initialize(server);
    // The first diagnostics are main.asm's, from initialize(), and are empty since VALUE is
    // defined.
    QCOMPARE(server.diagnostics(m_uri).size(), 0);
    server.open(include, "PART = 1\n");
    // OTHER is defined nowhere, which gives the program its one diagnostic.
    server.open(program, "#include \"parts.inc\"\n ld a,PART\n ld b,OTHER\n");
    QCOMPARE(server.diagnostics(program).size(), 1);
    // Defining OTHER in the include mends the program that includes it; the
    // unrelated document is left alone.
    server.replace(include, 2, "PART = 1\nOTHER = 2\n");
    // Every message up to the program's fresh diagnostics is checked: one naming main.asm means it
    // was analysed again, and an empty one means the wait timed out.
    for (QJsonObject m = server.next();; m = server.next()) {
        QVERIFY2(!m.isEmpty(), "the program's diagnostics never came");
        const QString uri = m["params"].toObject()["uri"].toString();
        QVERIFY2(uri != m_uri, "an unrelated document was analysed again");
        if (uri == program) {
            QCOMPARE(m["params"].toObject()["diagnostics"].toArray().size(), 0);
            break;
        }
    }
}

void tst_langserver::cancelledRequest()
{
    ServerPipe server;
    initialize(server);
    // Built by hand rather than through request() so that both frames can go out in a single
    // write.
    const QByteArray hover = QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                                       {"id", 12},
                                                       {"method", "textDocument/hover"},
                                                       {"params", position(m_uri, 1, 7)}})
                                 .toJson(QJsonDocument::Compact);
    const QByteArray cancel = QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                                        {"method", "$/cancelRequest"},
                                                        {"params", QJsonObject{{"id", 12}}}})
                                  .toJson(QJsonDocument::Compact);
    // Both in one write: the request still waits when the cancel comes.
    server.sendRaw("Content-Length: " + QByteArray::number(hover.size()) + "\r\n\r\n" + hover
                   + "Content-Length: " + QByteArray::number(cancel.size()) + "\r\n\r\n" + cancel);
    // -32800 is the protocol's code for a cancelled request.
    QCOMPARE(server.answer(12)["error"].toObject()["code"].toInt(), -32800);
    // A later request for the same method is still answered normally.
    server.request(13, "textDocument/hover", position(m_uri, 1, 7));
    QVERIFY(server.answer(13)["result"].toObject().contains("contents"));
}

void tst_langserver::includeOpenAndNotSaved()
{
    const QString include = "file://" + m_dir.path() + "/unsaved.inc";
    // The file must not exist, so the include can only come from the text opened in the server.
    QVERIFY(!QFile::exists(m_dir.path() + "/unsaved.inc"));
    ServerPipe server;
    initialize(server);
    server.open(include, "FRESH = 5\n");
    // The include is opened before the program changes, so the program is analysed against that
    // unsaved text.
    server.replace(m_uri, 2, "#include \"unsaved.inc\"\n ld a,FRESH\n");
    QCOMPARE(server.diagnostics(m_uri), QJsonArray());
    server.request(2, "textDocument/hover", position(m_uri, 1, 7));
    const QString hover = server.answer(2)["result"].toObject()["contents"].toObject()["value"].toString();
    QVERIFY2(hover.contains("FRESH: equate (=)"), qPrintable(hover));
}

void tst_langserver::includeOpenedAloneReadWithItsProgram()
{
    // A program and its include on disk; only the include is open.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile program(dir.path() + "/game.asm");
    QVERIFY(program.open(QIODevice::WriteOnly));
    // KEYS is defined in game.asm before the include line, so reading the include as part of the
    // program finds it defined.
    program.write("KEYS = 3\n#include \"keys.inc\"\n");
    program.close();
    const QString include = "file://" + dir.path() + "/keys.inc";
    ServerPipe server;
    initialize(server);
    server.open(include, "readKeys: ld a,KEYS\n ret\n");
    // No "undefined label: KEYS": the program defines it.
    QCOMPARE(server.diagnostics(include), QJsonArray());
    // Character 15 of "readKeys: ld a,KEYS" is the K of KEYS; the answer is a single location in
    // game.asm, which was never opened.
    server.request(2, "textDocument/definition", position(include, 0, 15));
    const QJsonObject found = server.answer(2)["result"].toObject();
    QCOMPARE(found["uri"].toString(), "file://" + dir.path() + "/game.asm");
}

void tst_langserver::inactiveLinesAsTokensAndCompletionByPrefix()
{
    ServerPipe server;
    initialize(server);
    server.replace(m_uri, 2, "VALUE .equ 41h\n ld a,VA\n#ifdef DEBUG\n nop\n\n halt\n#endif\n");
    server.request(2, "textDocument/semanticTokens/full", {{"textDocument", QJsonObject{{"uri", m_uri}}}});
    QCOMPARE(server.answer(2)["result"].toObject()["data"].toArray(), (QJsonArray{3, 0, 4, 0, 0, 2, 0, 5, 0, 0}));
    // Character 8 is the end of " ld a,VA", so the prefix is VA and VALUE is the only item
    // offered.
    server.request(3, "textDocument/completion", position(m_uri, 1, 8));
    QStringList labels;
    for (const QJsonValue item : server.answer(3)["result"].toObject()["items"].toArray())
        labels << item.toObject()["label"].toString();
    QCOMPARE(labels, QStringList{"VALUE"});
}

void tst_langserver::renameCoversEveryProgramOfTheInclude()
{
    // one.asm and two.asm include shared.inc; only one.asm is open.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // two.asm is never opened, so the server can only find it on disk as another program that
    // includes shared.inc.
    const QMap<QString, QByteArray> files{{"one.asm", "#include \"shared.inc\"\n call helper\n"},
                                          {"two.asm", "#include \"shared.inc\"\n jp helper\n call helper\n"},
                                          {"shared.inc", "helper: ret\n"}};
    // Each QFile closes when it leaves scope at the end of its pass, so all three files are on
    // disk before the server starts.
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile f(dir.path() + "/" + it.key());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(it.value());
    }
    const QString one = "file://" + dir.path() + "/one.asm";
    ServerPipe server;
    initialize(server);
    server.open(one, QString::fromUtf8(files["one.asm"]));
    // Character 7 of " call helper" lies inside helper.
    server.request(2, "textDocument/rename",
                   QJsonObject{{"textDocument", QJsonObject{{"uri", one}}},
                               {"position", QJsonObject{{"line", 1}, {"character", 7}}},
                               {"newName", "assist"}});
    const QJsonObject changes = server.answer(2)["result"].toObject()["changes"].toObject();
    QMap<QString, int> edits;
    for (const QString &uri : changes.keys())
        edits[QFileInfo(QUrl(uri).toLocalFile()).fileName()] = changes[uri].toArray().size();
    QCOMPARE(edits, (QMap<QString, int>{{"one.asm", 1}, {"two.asm", 2}, {"shared.inc", 1}}));
    server.request(3, "textDocument/references", position(one, 1, 7));
    // References find the same four places the rename edits: the label in shared.inc and the three
    // uses.
    QCOMPARE(server.answer(3)["result"].toArray().size(), 4);
}

QTEST_GUILESS_MAIN(tst_langserver)
#include "tst_langserver.moc"
