/*
 * Scans all 65536 addresses, looks each up in the listing map and the profile, and folds the
 * counts into one entry per (file index, line) in a std::map, whose order then gives the CSV row
 * order.
 */
#include "profilereport.h"

#include "listingmap.h"
#include "ti82/cycleprofile.h"

#include <map>
#include <utility>

std::string profileCsv(const ti82::CycleProfile &profile, const ListingMap &lines)
{
    struct Figures {
        unsigned long long executions = 0;
        unsigned long long tstates = 0;
        bool counted = false;
    };
    std::map<std::pair<int, int>, Figures> byLine;
    for (unsigned address = 0; address < 0x10000; ++address) {
        const ListingMap::Location &where = lines.at(uint16_t(address));
        const unsigned long long runs = profile.executions(uint16_t(address));
        const unsigned long long tstates = profile.tstates(uint16_t(address));
        // Addresses outside any listing file, or with no counts at all, are left out, so only
        // lines that ran get a row.
        if (where.file < 0 || (runs == 0 && tstates == 0))
            continue;
        Figures &figures = byLine[{where.file, where.line}];
        // Executions come from the lowest address of the line that ran, so a line of several
        // instructions is not counted once per instruction.
        if (runs && !figures.counted) {
            figures.executions = runs;
            figures.counted = true;
        }
        figures.tstates += tstates;
    }
    std::string csv = ti82::ProfileCsvHeader;
    for (const auto &[where, figures] : byLine)
        csv += ti82::profileCsvRow(lines.files()[size_t(where.first)], where.second, figures.executions,
                                   figures.tstates);
    return csv;
}
