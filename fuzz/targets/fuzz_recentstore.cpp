// The recent-files list read from a store file holding any bytes, as a file
// edited by hand, cut short by a full disk or damaged otherwise would: the
// program reads it at start-up and after every Open, so reading must never
// crash, and the next entry stored must be there to read back.
#include "platform/dialogs.h"
#include "platform/settingsstore.h"
#include "recent/recentstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// Counts what the program would have told the user.
class CountingDialogs : public Dialogs {
public:
    MessageAnswer showMessage(const MessageRequest &) override
    {
        ++messages;
        return MessageAnswer::Ok;
    }
    FileDialogAnswer showFileDialog(const FileDialogRequest &) override { return std::nullopt; }
    NumberAnswer askNumber(const NumberRequest &) override { return std::nullopt; }
    TextAnswer askText(const TextRequest &) override { return std::nullopt; }
    int messages = 0;
};

QTemporaryDir *settingsFolder = nullptr;
qint64 runs = 0;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

// A store value can hold a serialised list whose stated length Qt reserves
// before reading it: billions of entries from a few bytes. The program's
// malloc (glibc) refuses what cannot be had and Qt goes on without the
// value; ASan's allocator would abort instead, so it is told to refuse the
// same way. (run-fuzzer.sh also lets one allocation be large: only memory
// really used counts against the fuzzer's limit.)
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    settingsFolder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/quillon-fuzz-store-XXXXXX"));
    check(settingsFolder->isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder->path());
    std::atexit([] { delete settingsFolder; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = settingsFolder->filePath(QStringLiteral("Vellane.ini"));
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
        // QSettings keeps a parsed copy of every store file and reads the file
        // again only when its time or size changed: give each input a time of its own.
        check(file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000 + ++runs), QFileDevice::FileModificationTime));
    }

    SettingsStore settings(QStringLiteral("Vellane"));
    check(settings.fileName() == path);
    CountingDialogs dialogs;
    RecentStore recent(settings, dialogs);
    recent.entries();
    for (int number = 1; number <= 5; ++number)
        recent.entry(number);

    // What Open does next: the entry stored is the entry read back, and
    // nothing is said, because the store is writable.
    const QString opened = QStringLiteral("/home/user/src/prog 1;&.asm");
    recent.store(1, opened);
    check(dialogs.messages == 0);
    check(recent.entry(1) == opened);
    check(recent.entries().contains(opened));
    return 0;
}
