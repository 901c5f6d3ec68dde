// The colouring of every document the editor opens (untitled ones and Z80
// sources): any bytes must get exactly one valid style each, and since the
// text box restyles from any line start, styling line by line must give
// what styling the whole text gives.
#include "documents/sourcecolouring.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    const QByteArray whole = SourceColouring::styles(text, qint64(size));
    check(whole.size() == qint64(size));
    for (char style : whole)
        check(style >= 0 && style < SourceColouring::StyleCount);

    QByteArray byLines;
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && text[end] != '\r' && text[end] != '\n')
            ++end;
        if (end < size)
            end += (text[end] == '\r' && end + 1 < size && text[end + 1] == '\n') ? 2 : 1;
        byLines += SourceColouring::styles(text + start, qint64(end - start));
        start = end;
    }
    check(byLines == whole);
    return 0;
}
