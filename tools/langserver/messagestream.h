#pragma once

#include <cstdio>
#include <string>

// The framing of the Language Server Protocol on a byte stream: header
// lines (`Content-Length: N`), a blank line, then N bytes of JSON. A header
// that cannot be read is reported and reading starts again at the next
// header, so one bad message never stops the server. Reads the descriptor
// itself, so that it can tell whether more input waits.
class MessageStream {
public:
    MessageStream(int in, std::FILE *out);

    enum class Status { Message, BadHeader, End };
    // The next message's body; BadHeader when the headers before it gave no
    // usable length (then `body` is empty); End at the end of input.
    Status read(std::string &body);

    // Whether input arrives within `milliseconds` (0: waits already), or the input ended.
    bool waitForInput(int milliseconds);

    // Frames and sends one message, flushed at once.
    void write(const std::string &body);

private:
    bool fill();
    bool readLine(std::string &line);

    int m_in;
    std::FILE *m_out;
    std::string m_buffer; // read, not yet taken
    size_t m_taken = 0;   // of m_buffer
    bool m_ended = false;
};
