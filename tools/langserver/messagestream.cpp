#include "messagestream.h"

#include <cstdlib>

namespace {

// The longest body we accept: a larger length is a broken header, not a document.
constexpr long MaxBody = 256L * 1024 * 1024;

} // namespace

MessageStream::MessageStream(std::FILE *in, std::FILE *out)
    : m_in(in)
    , m_out(out)
{
}

bool MessageStream::readLine(std::string &line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(m_in)) != EOF) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        line.push_back(char(c));
    }
    return !line.empty();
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
        // next header on the same line: the header starts where its name does.
        const size_t at = lowered.find(Name);
        if (at == std::string::npos)
            continue; // Content-Type and anything unknown
        const char *digits = line.c_str() + at + Name.size();
        char *end = nullptr;
        const long value = std::strtol(digits, &end, 10);
        while (end && (*end == ' ' || *end == '\t'))
            ++end;
        length = (end != digits && end && *end == '\0' && value >= 0 && value <= MaxBody) ? value : -2;
    }
    if (length < 0)
        return Status::BadHeader;
    body.resize(size_t(length));
    const size_t got = length ? std::fread(&body[0], 1, size_t(length), m_in) : 0;
    if (got < size_t(length)) {
        body.resize(got);
        return got ? Status::Message : Status::End;
    }
    return Status::Message;
}

void MessageStream::write(const std::string &body)
{
    std::fprintf(m_out, "Content-Length: %zu\r\n\r\n", body.size());
    std::fwrite(body.data(), 1, body.size(), m_out);
    std::fflush(m_out);
}
