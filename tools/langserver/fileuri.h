#pragma once

#include <string>

// `file:` URIs as LSP clients send them, and back. Another scheme gives an
// empty path: such a document has no file and reaches includes from the
// server's working folder.
std::string pathFromUri(const std::string &uri);
std::string uriFromPath(const std::string &path);
