#pragma once

#include <cstdio>
#include <string>

// The framing of the Language Server Protocol on a byte stream: header
// lines (`Content-Length: N`), a blank line, then N bytes of JSON. A header
// that cannot be read is reported and reading starts again at the next
// header, so one bad message never stops the server.
class MessageStream {
public:
    MessageStream(std::FILE *in, std::FILE *out);

    enum class Status { Message, BadHeader, End };
    // The next message's body; BadHeader when the headers before it gave no
    // usable length (then `body` is empty); End at the end of input.
    Status read(std::string &body);

    // Frames and sends one message, flushed at once.
    void write(const std::string &body);

private:
    bool readLine(std::string &line);

    std::FILE *m_in;
    std::FILE *m_out;
};
