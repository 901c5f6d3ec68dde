#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ti82 {

// The one writer of the editor and its tools: replaces the file at `path`
// with exactly `size` bytes, or leaves it as it was. The bytes go to a
// temporary file beside the target, which is flushed to disk and renamed
// over the target only when every byte is written.
//
// - A symbolic link keeps pointing at the file it names; that file is the
//   one replaced (and made, when the link dangles).
// - An existing file keeps its permissions and, where the system allows, its
//   owner and group. A new file gets the permissions any new file gets under
//   the process's umask, which is never changed (other threads create files).
// - An existing file the user may not write, a folder or another file that is
//   not a plain file is refused.
//
// On failure the temporary file is removed, `error` tells what failed and why
// ("cannot write X: No space left on device"), and `reason`, when given,
// holds only the why: the system's description of the cause.
bool writeFileAtomically(const std::string &path, const uint8_t *data, size_t size, std::string &error,
                         std::string *reason = nullptr);

} // namespace ti82
