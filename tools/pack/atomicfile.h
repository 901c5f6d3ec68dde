#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
// - The temporary file is made new (never through a file or link already
//   there) under a name no one can guess.
// - In a folder the user may not write, a file the user may write there is
//   written in place instead, every write checked: the one case where a
//   failure can leave it changed.
//
// On failure the temporary file is removed, `error` names `path` once with
// what failed and why ("out.lst: No space left on device", "/tmp: is a
// folder"), and `reason`, when given, holds only the why: the system's
// description of the cause.
bool writeFileAtomically(const std::string &path, const uint8_t *data, size_t size, std::string &error,
                         std::string *reason = nullptr);
bool writeFileAtomically(const std::string &path, const std::string &bytes, std::string &error);

// Whether writeFileAtomically could write `path` now: so that a tool refuses
// an output it cannot write before its work starts, not after. `error` as above.
bool canWriteFile(const std::string &path, std::string &error);
// The same for each path that is not empty (the outputs a call did not ask
// for), up to the first that cannot be written.
bool canWriteFiles(const std::vector<std::string> &paths, std::string &error);

} // namespace ti82
