/*
 * Converts between `file:` URIs and local paths. pathFromUri accepts only an empty or `localhost`
 * host, decodes percent escapes and stops at a query or fragment; any other URI gives an empty
 * path. uriFromPath percent-encodes every byte outside letters, digits and `/-_.~`.
 */
#include "fileuri.h"

#include <cstdio>

namespace {

// Value of one hex digit in either case, or -1 for any other character.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string pathFromUri(const std::string &uri)
{
    static const std::string Scheme = "file://";
    if (uri.compare(0, Scheme.size(), Scheme) != 0)
        return {};
    std::string rest = uri.substr(Scheme.size());
    // file://host/path: only the local host is ours.
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return {};
    const std::string host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return {};
    rest = rest.substr(slash);
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // An escape is decoded only when two hex digits follow the `%`, e.g. `%20` becomes a
        // blank. A `%` without them is kept as written.
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            path.push_back(char(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2])));
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            break;
        } else {
            path.push_back(rest[i]);
        }
    }
    return path;
}

std::string uriFromPath(const std::string &path)
{
    std::string uri = "file://";
    for (char c : path) {
        const unsigned char b = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'
                           || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri.push_back(c);
        } else {
            char buffer[4];
            // Each other byte, including every byte of a multibyte UTF-8 character, becomes `%`
            // and two upper-case hex digits, e.g. a blank gives `%20`.
            std::snprintf(buffer, sizeof buffer, "%%%02X", unsigned(b));
            uri += buffer;
        }
    }
    return uri;
}
