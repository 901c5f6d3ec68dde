#pragma once

#include <functional>
#include <string>
#include <vector>

namespace z80lang {

// A file's text as an editor holds it, else as the disk does; nullptr when
// it cannot be read. Paths are absolute and normal.
using ReadText = std::function<const std::string *(const std::string &path)>;

// The programs that include the file `path`, directly or through other
// includes: each of `candidates` (absolute, normal paths) whose #include
// lines lead to it and that no other such candidate includes in turn, so
// that an include of an include names the program, not the include between.
// Read with the program that includes it, an include opened alone is checked
// as a build checks it. Ask with the open programs first, then with
// sourcesIn() of the include's folder. In path order.
std::vector<std::string> programsIncluding(const std::string &path, const std::vector<std::string> &candidates,
                                           const ReadText &readText);

// The sources in `folder` a program may be (.asm and .z80 in any case), and
// with `depth` > 0 those of its subfolders that deep; at most `limit` of them.
// In path order.
std::vector<std::string> sourcesIn(const std::string &folder, int depth = 0, size_t limit = 2000);

} // namespace z80lang
