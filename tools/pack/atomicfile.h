#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ti82 {

// Writes `size` bytes to `path` through a temporary file beside it that is
// flushed to disk and then renamed over `path`, so `path` is either the old
// file or the complete new one. On failure the temporary file is removed and
// `error` holds the system's reason.
bool writeFileAtomically(const std::string &path, const uint8_t *data, size_t size, std::string &error);

} // namespace ti82
