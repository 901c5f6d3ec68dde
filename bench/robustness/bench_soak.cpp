#include "app/frmmdi.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "edit/editcommands.h"
#include "files/documentfiles.h"
#include "recent/recentfiles.h"
#include "scripteddialogs.h"

#include "benchsupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>

// Each round is what a user does with a large file: choose it from the
// recent list (Open refuses files over 65000 bytes; the recent list does
// not), type at the end, paste a line in the middle, delete a byte near the
// start, Save, and Close. If a round left anything behind (a window, a text
// buffer, an undo history, a lexer), the memory in use would climb with the
// rounds; it must stay flat.

namespace {

constexpr qint64 Size = 5000000;

// Bytes the program holds through malloc (heap and mapped blocks). RSS also
// counts freed memory that glibc keeps for later, which after the first rounds
// hold a 5 MB buffer or two is a plateau, not a leak: this figure tells them apart.
qint64 mallocInUseKib()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64((info.uordblks + info.hblkhd) / 1024);
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QAction *menuItem(frmNotePad &document, int menu, const QString &caption)
{
    for (QAction *item : document.menus().at(menu)->actions()) {
        if (item->text() == caption)
            return item;
    }
    qFatal("no menu item %s", qPrintable(caption));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // bench_soak [ROUNDS]: 200 unless told.
    const int Rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    QTemporaryDir folder;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.filePath(QStringLiteral("settings")));

    Platform platform;
    auto dialogs = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs &answers = *dialogs;
    platform.dialogs = std::move(dialogs);
    EditorState state(std::move(platform), folder.path());
    frmMDI mdi(state);
    mdi.MDIForm_Load();
    settle();

    const QString path = folder.filePath(QStringLiteral("big.asm"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QByteArray::fromStdString(bench::loopSourceOfSize(Size))) != Size)
            qFatal("cannot write %s", qPrintable(path));
    }
    state.recent().addRecentFile(path);
    // The first document of the start-up sequence goes: only the big one is open in the rounds.
    mdi.activeDocument()->closeAnswered();
    settle();

    std::printf("%d rounds of open (recent list), edit, save and close of a %lld-byte document; "
                "platform %s\n",
                Rounds, Size, qPrintable(QGuiApplication::platformName()));
    std::printf("%8s %16s %18s %18s %10s\n", "round", "RSS open MiB", "RSS closed MiB", "malloc'd KiB", "elapsed s");
    std::printf("%8s %16s %18.1f %18lld\n", "before", "", bench::residentMemoryKib() / 1024.0, mallocInUseKib());
    QElapsedTimer clock;
    clock.start();
    qint64 expectedSize = Size;
    qint64 firstRss = 0;
    qint64 firstMalloc = 0;
    for (int round = 1; round <= Rounds; ++round) {
        mdi.mnuRecentFile.at(0)->trigger();
        frmNotePad *document = mdi.activeDocument();
        if (!document || document->Text1->textLength() != expectedSize)
            qFatal("round %d: the document did not open whole", round);
        TextBox *box = document->Text1;

        box->select(box->textLength(), 0);
        box->replaceSelection("\r\n; round " + QByteArray::number(round));
        box->select(box->textLength() / 2, 0);
        state.clipboard().setText("\tld a,b\t; pasted\r\n");
        menuItem(*document, 1, QStringLiteral("&Paste"))->trigger();
        box->select(10, 0);
        menuItem(*document, 1, QStringLiteral("De&lete"))->trigger();
        expectedSize = box->textLength();

        menuItem(*document, 0, QStringLiteral("&Save"))->trigger();
        if (state.documents().state(document->slot()).changed || QFile(path).size() != expectedSize)
            qFatal("round %d: the save failed", round);
        const qint64 open = bench::residentMemoryKib();
        menuItem(*document, 0, QStringLiteral("&Close"))->trigger();
        settle();
        if (mdi.activeDocument() || !answers.messages().isEmpty())
            qFatal("round %d: the document did not close quietly", round);

        const qint64 rss = bench::residentMemoryKib();
        const qint64 used = mallocInUseKib();
        if (round == 1) {
            firstRss = rss;
            firstMalloc = used;
        }
        if (round == 1 || round == 10 || round == 25 || round % 50 == 0 || round == Rounds)
            std::printf("%8d %16.1f %18.1f %18lld %10.1f\n", round, open / 1024.0, rss / 1024.0, used,
                        clock.elapsed() / 1000.0);
    }
    std::printf("from round 1 to round %d: RSS %+.1f MiB, malloc'd %+lld KiB; peak RSS %.1f MiB; "
                "the file is now %lld bytes\n",
                Rounds, (bench::residentMemoryKib() - firstRss) / 1024.0, mallocInUseKib() - firstMalloc,
                bench::peakMemoryKib() / 1024.0, expectedSize);
    return 0;
}
