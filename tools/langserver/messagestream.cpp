#include "messagestream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace {

// The longest body we accept: a larger length is a broken header, not a document.
constexpr long MaxBody = 256L * 1024 * 1024;
// A header line longer than this is kept by its end, where a header that
// follows the rest of a short body stands.
constexpr size_t MaxHeaderLine = 8192;
constexpr size_t ReadSize = 65536;

bool isHeaderNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

MessageStream::MessageStream(int in, std::FILE *out)
    : m_in(in)
    , m_out(out)
{
}

bool MessageStream::fill()
{
    if (m_ended)
        return false;
    if (m_taken > 0 && m_taken == m_buffer.size()) {
        m_buffer.clear();
        m_taken = 0;
    }
    char chunk[ReadSize];
    while (true) {
        const ssize_t n = ::read(m_in, chunk, sizeof chunk);
        if (n > 0) {
            m_buffer.append(chunk, size_t(n));
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        m_ended = true;
        return false;
    }
}

bool MessageStream::waitForInput(int milliseconds)
{
    if (m_taken < m_buffer.size() || m_ended)
        return true;
    pollfd p{m_in, POLLIN, 0};
    return ::poll(&p, 1, milliseconds) != 0;
}

bool MessageStream::readLine(std::string &line)
{
    line.clear();
    while (true) {
        const size_t newline = m_buffer.find('\n', m_taken);
        const size_t end = newline == std::string::npos ? m_buffer.size() : newline;
        line.append(m_buffer, m_taken, end - m_taken);
        if (line.size() > MaxHeaderLine)
            line.erase(0, line.size() - MaxHeaderLine);
        m_taken = newline == std::string::npos ? m_buffer.size() : newline + 1;
        if (newline != std::string::npos) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        if (!fill())
            return !line.empty();
    }
}

MessageStream::Status MessageStream::read(std::string &body)
{
    body.clear();
    static const std::string Name = "content-length:";
    long length = -1;
    bool sawHeader = false;
    std::string line;
    while (true) {
        if (!readLine(line))
            return Status::End;
        if (line.empty()) {
            if (!sawHeader)
                continue; // blank lines between messages
            break;
        }
        sawHeader = true;
        std::string lowered = line;
        for (char &c : lowered)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        // What is left of a body whose length was too short comes before the
        // next header on the same line: the header starts where its name
        // does, but only as a whole name (not X-Content-Length).
        size_t at = lowered.rfind(Name);
        if (at != std::string::npos && at > 0 && isHeaderNameChar(lowered[at - 1]))
            at = std::string::npos;
        if (at == std::string::npos)
            continue; // Content-Type and anything unknown
        const char *digits = line.c_str() + at + Name.size();
        char *end = nullptr;
        errno = 0;
        const long value = std::strtol(digits, &end, 10);
        while (end && (*end == ' ' || *end == '\t'))
            ++end;
        length = (end != digits && end && *end == '\0' && errno == 0 && value >= 0 && value <= MaxBody) ? value : -2;
    }
    if (length < 0)
        return Status::BadHeader;
    // The body grows as its bytes come: a length alone reserves nothing.
    const size_t wanted = size_t(length);
    while (body.size() < wanted) {
        if (m_taken == m_buffer.size() && !fill())
            return body.empty() && wanted ? Status::End : Status::Message;
        const size_t take = std::min(wanted - body.size(), m_buffer.size() - m_taken);
        body.append(m_buffer, m_taken, take);
        m_taken += take;
    }
    return Status::Message;
}

void MessageStream::write(const std::string &body)
{
    std::fprintf(m_out, "Content-Length: %zu\r\n\r\n", body.size());
    std::fwrite(body.data(), 1, body.size(), m_out);
    std::fflush(m_out);
}
