// A recovery file holding any bytes, as a crash in the middle of a write, a
// full disk, a bad sector or a hand edit would leave it: the editor reads
// every one at start-up, so reading must never crash; what it reads as whole
// or as a damaged text must come back whole once written again.
#include "recovery/recoveryfile.h"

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
    const QByteArray contents(reinterpret_cast<const char *>(data), qsizetype(size));
    RecoveryFile file;
    QString problem;
    const RecoveryFile::Reading reading = file.read(contents, &problem);
    if (reading == RecoveryFile::Reading::Unusable) {
        check(!problem.isEmpty());
        return 0;
    }
    check((reading == RecoveryFile::Reading::Whole) == problem.isEmpty());
    // A damaged header may leave the caption empty; the editor names such a
    // text itself before it keeps it again.
    if (file.caption.isEmpty())
        file.caption = QStringLiteral("Untitled");
    RecoveryFile again;
    QString againProblem;
    check(again.read(file.encode(), &againProblem) == RecoveryFile::Reading::Whole);
    check(again.text == file.text && again.caption == file.caption && again.path == file.path
          && again.editor == file.editor && again.disk.isKnown() == file.disk.isKnown());
    if (file.disk.isKnown())
        check(again.disk.size == file.disk.size && again.disk.modified == file.disk.modified
              && again.disk.sha256 == file.disk.sha256);
    return 0;
}
