#pragma once

#include <string>

class ListingMap;

namespace ti82 {
class CycleProfile;
}

// A cycle profile by source line as CSV: a header, then
// `file,line,executions,tstates` for every line that ran, in the order of
// the files and their lines. A line's executions are those of its first
// instruction that ran; its T-states are those of all its bytes.
std::string profileCsv(const ti82::CycleProfile &profile, const ListingMap &lines);
