/*
 * Times one Find Next in a 5 MB document on the offscreen platform, for six cases of needle, case
 * matching and direction, and prints the median of 21 runs for each. A whole editor is built with
 * scripted dialogs and settings kept in a temporary folder. The document is loaded with one
 * planted match per needle. Each run sets the shared search state, moves the caret and calls
 * findText. The program returns 1 if any run does not select exactly the expected match, or if any
 * message went through the scripted dialogs.
 */
#include "app/frmmdi.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "edit/findcommands.h"
#include "scripteddialogs.h"

#include "benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

// Each run puts the caret back where a fresh search starts and times one
// findText, the step behind the Find button and F3.

namespace {

// Each case is timed this many times, and bench::median of those times is printed.
constexpr int Runs = 21;
constexpr qint64 DocumentSize = 5 * 1024 * 1024;

// A case's matchCase and direction are copied as ints into SearchState, with direction 1 searching
// down and 0 up. caret is where the empty selection is put before each run, and expected is where
// the found match must start.
struct Case {
    const char *name;
    QByteArray needle;
    int matchCase;
    int direction;
    qint64 caret;
    qint64 expected;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());

    Platform platform;
    auto dialogs = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs &shown = *dialogs;
    platform.dialogs = std::move(dialogs);
    EditorState state(std::move(platform), settings.path());
    frmMDI mdi(state);
    mdi.MDIForm_Load();
    TextBox *box = mdi.activeDocument()->Text1;

    // The one match of each needle: near the end for the down searches, near
    // the start for the up ones, so each search crosses nearly 5 MB.
    QByteArray text = QByteArray::fromStdString(bench::loopSourceOfSize(DocumentSize));
    // With DocumentSize 5242880, nearEnd is 5242780, so a down search from 0 and an up search from
    // the end each cross nearly the whole text.
    const qint64 nearEnd = DocumentSize - 100;
    const qint64 nearStart = 100;
    // Each replacement swaps 13 bytes for 13 bytes, so the text stays exactly DocumentSize long.
    // The needle starts one byte after the planted tab, which is why expected is nearEnd + 1. The
    // "#" at nearEnd + 20 lies past those 13 bytes.
    text.replace(nearEnd, 13, "\tcall _FindMe");
    text.replace(nearStart, 13, "\tcall _LookUp");
    text.replace(nearEnd + 20, 1, "#");
    box->loadBytes(text);

    const Case cases[] = {
        {"down, match case on ", "call _FindMe", 1, 1, 0, nearEnd + 1},
        {"down, match case off", "CALL _FINDME", 0, 1, 0, nearEnd + 1},
        {"up,   match case on ", "call _LookUp", 1, 0, DocumentSize, nearStart + 1},
        {"up,   match case off", "CALL _LOOKUP", 0, 0, DocumentSize, nearStart + 1},
        {"down, one character, match case on ", "#", 1, 1, 0, nearEnd + 20},
        {"down, one character, match case off", "#", 0, 1, 0, nearEnd + 20},
    };

    std::printf("One Find Next in a %.1f MB document, median of %d runs:\n", DocumentSize / 1048576.0, Runs);
    bool allFound = true;
    for (const Case &c : cases) {
        SearchState &search = state.search();
        search.searchText = c.needle;
        search.searchMatchCase = c.matchCase;
        search.searchDirection = c.direction;
        std::vector<double> ms;
        for (int run = 0; run < Runs; ++run) {
            box->select(c.caret, 0);
            // Marks the search as starting afresh, so no run continues from the previous run's
            // match.
            search.searchRestart = true;
            QElapsedTimer timer;
            timer.start();
            findText(mdi);
            ms.push_back(timer.nsecsElapsed() / 1e6);
            // The selection must start at the expected offset and span the needle. For the first
            // case that is offset 5242781 with length 12.
            if (box->selectionStart() != c.expected || box->selectionLength() != c.needle.size())
                allFound = false;
        }
        std::printf("  %-36s %8.3f ms  (goal: under 20 ms)\n", c.name, bench::median(ms));
    }
    // A message shown through the scripted dialogs also counts as a failed search.
    if (!allFound || !shown.messages().isEmpty()) {
        std::printf("A search did not find its match.\n");
        return 1;
    }
    for (frmNotePad *window : state.documents().openWindows())
        window->closeAnswered();
    return 0;
}
