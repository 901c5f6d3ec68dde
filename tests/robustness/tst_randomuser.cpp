// A random user: a seeded generator drives the real windows through thousands
// of steps of what a person does with the editor (New, Open, typing, the
// clipboard, Delete, Find, Save, Save As, Close and Exit with every answer,
// Compile, the toolbar, fonts, the Window menu) and after every step checks
// what must always hold:
//   - the document table and the windows agree: every open slot has its own
//     live window whose tag names it, a closed slot has none, the MDI area
//     holds exactly the open windows;
//   - no byte is lost: a document not marked changed holds exactly the bytes
//     it last loaded or saved, and a document whose text differs from them is
//     marked changed; every edit leaves exactly the bytes it should;
//   - every file on disk holds exactly what was last saved to it, and no
//     other file appears beside them;
//   - the recent list is the four newest distinct files opened or saved as;
//   - the program asked exactly the questions the step leads to, and said
//     nothing unexpected.
//
// Replaying: a failure prints the seed and every step up to it. The same seed
// and number of steps replay the same run.
//   QUILLON_RANDOM_SEED=<n>   run that seed alone (default: seeds 1, 2 and 3)
//   QUILLON_RANDOM_STEPS=<n>  steps per seed (default 3000)
// bench/robustness/run-random-user.sh runs many more steps with fresh seeds.

#include "testeditor.h"

#include "app/imagebutton.h"
#include "app/toolbar.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "edit/frmfind.h"
#include "edit/textsearch.h"
#include "recent/recentstore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr qint64 OpenSizeLimit = 65000;

// What the test believes about one open document.
struct Shadow {
    QByteArray saved;    // the bytes last loaded or saved
    QString caption;     // its path, or Untitled / Untitled:N
    bool lfOnly = false; // Enter writes LF alone (a file that used LF alone)
};

// The user's files: the fixtures the run starts with and the names Save As
// chooses from. Each base name is used once, so each build has one source.
const QStringList SaveNames = {
    QStringLiteral("prog1.asm"),      QStringLiteral("prog2.z80"),    QStringLiteral("notes.txt"),
    QStringLiteral("with space.inc"), QStringLiteral("semi;colon.h"), QStringLiteral("noext"),
    QStringLiteral("quote'd.asm"),
};

QList<std::pair<QString, QByteArray>> fixtures()
{
    QByteArray big65000(65000, 'x');
    for (int i = 63; i < big65000.size(); i += 64)
        big65000[i] = '\n';
    QByteArray big65001 = big65000 + 'y';
    QByteArray high;
    for (int c = 0x80; c <= 0xFF; ++c)
        high += char(c);
    return {
        {QStringLiteral("empty.asm"), QByteArray()},
        {QStringLiteral("crlf.asm"), QByteArray(" ld a,1\r\n ret\r\n")},
        {QStringLiteral("cr.asm"), QByteArray("one\rtwo\rthree")},
        {QStringLiteral("lf.asm"), QByteArray("one\ntwo\nthree\n")},
        {QStringLiteral("nul.bin"), QByteArray("a\0b\0\0c\r\0\n", 10)},
        {QStringLiteral("high.txt"), high + "\r\n" + QByteArray("\xE9t\xE9 \xC0 \xFF", 7)},
        {QStringLiteral("big65000.asm"), big65000},
        {QStringLiteral("big65001.asm"), big65001},
    };
}

// A batch that builds at once: BASE.82p holds the source's name and bytes, so
// the test sees which file was built and from which bytes.
const QByteArray FakeBatch = "#!/bin/sh\n"
                             "for f in \"$1\" \"$1\".*; do [ -f \"$f\" ] && src=$f && break; done\n"
                             "[ -n \"${src-}\" ] || { echo \"no source for $1\"; exit 4; }\n"
                             "{ printf 'built %s\\n' \"$src\"; cat -- \"$src\"; } > \"$1.82p\"\n";

QString printable(const QByteArray &bytes, int limit = 24)
{
    QString out;
    for (int i = 0; i < bytes.size() && i < limit; ++i) {
        const uchar c = uchar(bytes.at(i));
        if (c >= 0x20 && c < 0x7F && c != '\\')
            out += QChar(c);
        else
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    if (bytes.size() > limit)
        out += QStringLiteral("...(%1 bytes)").arg(bytes.size());
    return out;
}

bool sameFolded(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (upperLatin1(uchar(a[i])) != upperLatin1(uchar(b[i])))
            return false;
    }
    return true;
}

// Answers a modal dialog from inside its event loop: polls for a widget of
// type T to become the active modal widget, runs action on it, and closes it
// if the action left it open. After the bound it closes every dialog it
// finds, so a step can never hang the run.
template <typename T>
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(T &)> action)
        : m_action(std::move(action))
    {
        m_waited.start();
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start();
    }

    bool ran() const { return m_ran; }
    bool timedOut() const { return m_timedOut; }

private:
    void poll()
    {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (m_waited.hasExpired(5000)) {
                m_poll.stop();
                m_timedOut = true;
                if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    modal->reject();
            }
            return;
        }
        m_poll.stop();
        m_ran = true;
        m_action(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    }

    std::function<void(T &)> m_action;
    QTimer m_poll;
    QElapsedTimer m_waited;
    bool m_ran = false;
    bool m_timedOut = false;
};

// Stands guard over a run from a thread of its own: a step that has not
// ended after the bound means the program hangs (a wait without an end, a
// dialog nobody can answer). It then prints the seed and the steps so far and
// aborts, rather than leave CTest to kill a run that says nothing.
class HangWatch {
public:
    HangWatch(quint64 seed, std::chrono::seconds bound)
        : m_seed(seed)
        , m_bound(bound)
        , m_thread([this] { watch(); })
    {
    }

    ~HangWatch()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void stepBegins(int step)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_step = step;
        m_wake.notify_one();
    }

    void note(const QString &line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line.toStdString());
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_done) {
            const int step = m_step;
            if (m_wake.wait_for(lock, m_bound, [&] { return m_done || m_step != step; }))
                continue;
            std::fprintf(stderr,
                         "\nRandom user: step %d of seed %llu has not ended after %lld s: the program hangs.\n"
                         "Replay: QUILLON_RANDOM_SEED=%llu QUILLON_RANDOM_STEPS=%d\nSteps:\n",
                         step, m_seed, static_cast<long long>(m_bound.count()), m_seed, step);
            for (const std::string &line : m_lines)
                std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
            std::abort();
        }
    }

    const quint64 m_seed;
    const std::chrono::seconds m_bound;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::string> m_lines;
    int m_step = 0;
    bool m_done = false;
    std::thread m_thread; // last: it starts once the rest is ready
};

class RandomUser {
public:
    RandomUser(quint64 seed, int steps)
        : m_seed(seed)
        , m_steps(steps)
        , m_rng(seed)
        , m_watch(seed, std::chrono::seconds(120))
    {
    }

    // Runs every step; false with report() telling why and how to replay.
    bool run()
    {
        if (!m_root.isValid())
            return fail(QStringLiteral("no temporary folder"));
        QDir().mkpath(workPath());
        QDir().mkpath(folderPath());
        QDir().mkpath(m_root.filePath(QStringLiteral("program/exec")));
        QDir().mkpath(m_root.filePath(QStringLiteral("settings")));
        const QString batch = m_root.filePath(QStringLiteral("program/exec/crasm.bat"));
        writeFile(batch, FakeBatch);
        QFile::setPermissions(batch, QFile::permissions(batch) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        for (const auto &[name, bytes] : fixtures()) {
            writeFile(workPath(name), bytes);
            m_disk.insert(workPath(name), bytes);
        }
        start();
        if (!checkInvariants())
            return false;

        for (int step = 1; step <= m_steps; ++step) {
            m_stepNumber = step;
            m_watch.stepBegins(step);
            beginStep();
            doOneStep();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!m_failure.isEmpty() || !endStep() || !checkInvariants())
                return false;
        }
        return true;
    }

    QString report() const
    {
        QString text = QStringLiteral("\nRandom user failed at step %1 of seed %2: %3\n"
                                      "Replay: QUILLON_RANDOM_SEED=%2 QUILLON_RANDOM_STEPS=%1\nSteps:\n")
                           .arg(m_stepNumber)
                           .arg(m_seed)
                           .arg(m_failure);
        for (const QString &line : m_log)
            text += line + QLatin1Char('\n');
        return text;
    }

    // How many steps of each kind ran, by the first word of their line.
    QString summary() const
    {
        QMap<QString, int> kinds;
        for (const QString &line : m_log)
            ++kinds[line.section(QLatin1Char(' '), 1, 1)];
        QStringList parts;
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
            parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        return parts.join(QStringLiteral(", "));
    }

private:
    // ---- the program and its files

    QString workPath(const QString &name = QString()) const
    {
        return name.isEmpty() ? m_root.filePath(QStringLiteral("work"))
                              : m_root.filePath(QStringLiteral("work/") + name);
    }

    void start()
    {
        TestEditor::Options options;
        options.programFolder = m_root.filePath(QStringLiteral("program"));
        options.settingsFolder = m_root.filePath(QStringLiteral("settings"));
        m_test = std::make_unique<TestEditor>(options);
        activateMainWindow();
        m_open.clear();
        m_open.insert(1, Shadow{QByteArray(), QStringLiteral("Untitled"), false});
    }

    // Keys reach the menus' shortcuts only in the active window. Offscreen,
    // no window becomes active again after a dialog closes: the user clicks it.
    void activateMainWindow()
    {
        if (m_test->mdi().isActiveWindow())
            return;
        m_test->mdi().activateWindow();
        if (!QTest::qWaitForWindowActive(&m_test->mdi()))
            fail(QStringLiteral("the main window never became active"));
    }

    EditorState &state() { return m_test->state(); }
    frmMDI &mdi() { return m_test->mdi(); }
    ScriptedDialogs &dialogs() { return m_test->dialogs(); }
    frmNotePad *active() { return m_test->activeDocument(); }

    // ---- randomness

    int below(int n) { return n <= 1 ? 0 : int(m_rng() % quint64(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T>
    const T &oneOf(const QList<T> &list)
    {
        return list.at(below(int(list.size())));
    }

    QByteArray randomBytes(int maxLength)
    {
        static const QByteArray alphabet = QByteArray("abcXYZ ld,;:'\"\t", 15)
                                           + QByteArray("\0\r\n\r\n\xE9\xFF\x80", 8);
        QByteArray bytes;
        const int length = 1 + below(maxLength);
        for (int i = 0; i < length; ++i)
            bytes += chance(10) ? char(below(256)) : alphabet.at(below(int(alphabet.size())));
        return bytes;
    }

    // ---- steps

    void log(const QString &what)
    {
        m_log << QStringLiteral("%1 %2").arg(m_stepNumber).arg(what);
        m_watch.note(m_log.constLast());
    }

    bool fail(const QString &why)
    {
        if (m_failure.isEmpty())
            m_failure = why;
        return false;
    }

    bool expect(bool condition, const QString &why) { return condition || fail(why); }

    void beginStep()
    {
        dialogs().clear();
        m_expectedMessages.clear();
        m_mayNotFind = false;
        m_expectedText.reset();
        m_expectedSlot = 0;
    }

    // The messages the step showed against those it should have.
    bool endStep()
    {
        if (dialogs().pendingAnswers() != 0)
            return fail(QStringLiteral("the program did not ask what the step expected (%1 answers left)")
                            .arg(dialogs().pendingAnswers()));
        QStringList shown;
        for (const MessageRequest &message : dialogs().messages())
            shown << message.text;
        if (m_mayNotFind) {
            shown.removeIf([](const QString &text) { return text.startsWith(QStringLiteral("Cannot find \"")); });
        }
        bool same = shown.size() == m_expectedMessages.size();
        for (int i = 0; same && i < shown.size(); ++i)
            same = shown.at(i).startsWith(m_expectedMessages.at(i));
        if (!same)
            return fail(QStringLiteral("messages shown: [%1]; expected: [%2]")
                            .arg(shown.join(QStringLiteral("] [")), m_expectedMessages.join(QStringLiteral("] ["))));
        if (m_expectedText && active() && active()->Text1->bytes() != *m_expectedText)
            return fail(QStringLiteral("the text is [%1], expected [%2]")
                            .arg(printable(active()->Text1->bytes(), 80), printable(*m_expectedText, 80)));
        if (m_expectedSlot != 0 && (!active() || active()->slot() != m_expectedSlot))
            return fail(QStringLiteral("the active document is slot %1, expected %2")
                            .arg(active() ? active()->slot() : 0)
                            .arg(m_expectedSlot));
        return true;
    }

    void doOneStep()
    {
        frmNotePad *document = active();
        if (!document) {
            // Nothing open: what the main window offers.
            const int roll = below(10);
            if (roll < 4)
                stepNew();
            else if (roll < 7)
                stepOpen();
            else if (roll < 9)
                stepOpenRecent();
            else
                stepExit();
            return;
        }
        struct Choice {
            int weight;
            void (RandomUser::*step)();
        };
        static const Choice choices[] = {
            {4, &RandomUser::stepNew},          {5, &RandomUser::stepOpen},       {12, &RandomUser::stepType},
            {8, &RandomUser::stepPaste},        {10, &RandomUser::stepSelect},    {4, &RandomUser::stepDelete},
            {5, &RandomUser::stepCut},          {4, &RandomUser::stepCopy},       {2, &RandomUser::stepSelectAll},
            {2, &RandomUser::stepUnpredicted},  {5, &RandomUser::stepFindNext},   {1, &RandomUser::stepFindDialog},
            {4, &RandomUser::stepSave},         {4, &RandomUser::stepSaveAs},     {7, &RandomUser::stepClose},
            {1, &RandomUser::stepExit},         {3, &RandomUser::stepCompile},    {2, &RandomUser::stepFont},
            {3, &RandomUser::stepSwitchWindow}, {1, &RandomUser::stepArrange},    {1, &RandomUser::stepToolbarToggle},
            {1, &RandomUser::stepGoToLine},     {2, &RandomUser::stepOpenRecent}, {1, &RandomUser::stepFileGoes},
        };
        int total = 0;
        for (const Choice &choice : choices)
            total += choice.weight;
        // Many windows: close more often, so the run keeps a handful open.
        if (m_open.size() > 6 && chance(30)) {
            stepClose();
            return;
        }
        int roll = below(total);
        for (const Choice &choice : choices) {
            if (roll < choice.weight) {
                (this->*choice.step)();
                return;
            }
            roll -= choice.weight;
        }
    }

    // The menu item of the active document window, by its caption.
    QAction *item(int menu, const QString &caption)
    {
        frmNotePad *document = active();
        const QList<QMenu *> menus = document->menus();
        for (QAction *action : menus.at(menu)->actions()) {
            if (action->text() == caption)
                return action;
        }
        fail(QStringLiteral("no menu item %1").arg(caption));
        return nullptr;
    }

    QAction *mainItem(const QString &caption)
    {
        for (QAction *top : mdi().menuBar()->actions()) {
            if (!top->menu())
                continue;
            for (QAction *action : top->menu()->actions()) {
                if (action->text() == caption)
                    return action;
            }
        }
        fail(QStringLiteral("no main window item %1").arg(caption));
        return nullptr;
    }

    void trigger(QAction *action)
    {
        if (action)
            action->trigger();
    }

    bool toolbarShows(ImageButton *button) { return button->isVisible(); }

    void click(ImageButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    int nextSlot() const
    {
        const DocumentTable &table = m_test->state().documents();
        for (int slot = 1; slot <= table.count(); ++slot) {
            if (table.state(slot).closed)
                return slot;
        }
        return table.count() + 1;
    }

    void stepNew()
    {
        const int slot = nextSlot();
        Toolbar &toolbar = mdi().picToolbar();
        const int how = below(3);
        if (how == 0 && toolbarShows(toolbar.imgFileNewButton)) {
            log(QStringLiteral("New (toolbar)"));
            click(toolbar.imgFileNewButton);
        } else if (active()) {
            log(QStringLiteral("New (menu)"));
            trigger(item(0, QStringLiteral("&New")));
        } else {
            log(QStringLiteral("New (main window menu)"));
            trigger(mainItem(QStringLiteral("&New")));
        }
        m_open.insert(slot, Shadow{QByteArray(), QStringLiteral("Untitled:%1").arg(slot), false});
        m_expectedSlot = slot;
        m_expectedText = QByteArray();
    }

    // Existing files a user may open, and now and then one that is gone.
    QString fileToOpen()
    {
        if (chance(5))
            return workPath(QStringLiteral("gone.asm"));
        if (chance(3))
            return folderPath();
        QStringList names = m_disk.keys();
        names.sort();
        return oneOf(names);
    }

    void stepOpen()
    {
        const bool cancel = chance(8);
        const QString path = fileToOpen();
        Toolbar &toolbar = mdi().picToolbar();
        if (cancel)
            dialogs().answerFileDialog(std::nullopt);
        else
            dialogs().answerFileDialog(path);
        const QString what = cancel ? QStringLiteral("cancelled") : QFileInfo(path).fileName();
        if (chance(30) && toolbarShows(toolbar.imgFileOpenButton)) {
            log(QStringLiteral("Open %1 (toolbar)").arg(what));
            preparedOpen(path, cancel);
            click(toolbar.imgFileOpenButton);
        } else if (active()) {
            log(QStringLiteral("Open %1 (menu)").arg(what));
            preparedOpen(path, cancel);
            trigger(item(0, QStringLiteral("&Open...")));
        } else {
            log(QStringLiteral("Open %1 (main window menu)").arg(what));
            preparedOpen(path, cancel);
            trigger(mainItem(QStringLiteral("&Open")));
        }
    }

    // An entry of the recent list at the end of the File menu: it opens
    // whatever size the file has now, and leaves the list as it is.
    void stepOpenRecent()
    {
        const QList<QAction *> &items = active() ? active()->mnuRecentFile : mdi().mnuRecentFile;
        QList<QAction *> entries;
        for (QAction *entry : items) {
            if (entry->isVisible() && !entry->isSeparator())
                entries << entry;
        }
        if (entries.isEmpty())
            return;
        QAction *entry = oneOf(entries);
        const QString path = entry->data().toString();
        log(QStringLiteral("Recent file %1").arg(QFileInfo(path).fileName()));
        if (!m_disk.contains(path)) {
            m_expectedMessages << QStringLiteral("Can't open file: ") + path;
        } else {
            const QByteArray bytes = m_disk.value(path);
            const int slot = nextSlot();
            m_open.insert(slot, Shadow{bytes, path, bytes.contains('\n') && !bytes.contains('\r')});
            m_expectedSlot = slot;
            m_expectedText = bytes;
        }
        trigger(entry);
    }

    // Another program deletes one of the user's files: documents that came
    // from it stay as they are, and a later Save writes it again.
    void stepFileGoes()
    {
        if (m_disk.size() <= 8)
            return;
        const QString path = oneOf(m_disk.keys());
        log(QStringLiteral("Gone: another program deletes %1").arg(QFileInfo(path).fileName()));
        QFile::remove(path);
        m_disk.remove(path);
    }

    // The model's side of Open, worked out before the command runs.
    void preparedOpen(const QString &path, bool cancel)
    {
        if (cancel)
            return;
        if (path == folderPath()) {
            // It exists, so it is listed although it cannot be read.
            m_expectedMessages << QStringLiteral("Can't open file: ") + path;
            addRecent(path);
            return;
        }
        if (!m_disk.contains(path)) {
            m_expectedMessages << QStringLiteral("Can't open file: ") + path;
            return;
        }
        const QByteArray bytes = m_disk.value(path);
        if (bytes.size() > OpenSizeLimit) {
            m_expectedMessages << QStringLiteral("The file is too large to open.");
            return;
        }
        const int slot = nextSlot();
        const bool lfOnly = bytes.contains('\n') && !bytes.contains('\r');
        m_open.insert(slot, Shadow{bytes, path, lfOnly});
        m_expectedSlot = slot;
        m_expectedText = bytes;
        addRecent(path);
    }

    void addRecent(const QString &path)
    {
        if (!m_recent.contains(path)) {
            m_recent.prepend(path);
            while (m_recent.size() > 4)
                m_recent.removeLast();
        }
    }

    // The text the active document should hold after its selection is
    // replaced by with.
    QByteArray replacingSelection(const QByteArray &with)
    {
        TextBox *box = active()->Text1;
        QByteArray text = box->bytes();
        text.replace(box->selectionStart(), box->selectionLength(), with);
        return text;
    }

    void stepType()
    {
        TextBox *box = active()->Text1;
        const int kind = below(10);
        if (kind < 6) {
            static const QStringList words = {QStringLiteral(" ld a,"),    QStringLiteral("x"),
                                              QStringLiteral("label:"),    QStringLiteral("; comment"),
                                              QStringLiteral("\xE9t\xE9"), QStringLiteral("\xFF\xC0"),
                                              QStringLiteral("9327h")};
            const QString word = oneOf(words);
            log(QStringLiteral("Type \"%1\"").arg(word));
            m_expectedText = replacingSelection(word.toLatin1());
            typeText(box, word);
        } else if (kind < 9) {
            log(QStringLiteral("Type Enter"));
            m_expectedText = replacingSelection(m_open.value(active()->slot()).lfOnly ? "\n" : "\r\n");
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            log(QStringLiteral("Type Backspace"));
            TextBox *b = box;
            const QByteArray before = b->bytes();
            const qint64 start = b->selectionStart();
            const qint64 length = b->selectionLength();
            QTest::keyClick(box, Qt::Key_Backspace);
            // A selection goes; else up to the line end before the caret.
            const QByteArray after = b->bytes();
            if (length > 0) {
                QByteArray expected = before;
                expected.remove(start, length);
                m_expectedText = expected;
            } else {
                expect(
                    after.size() <= before.size() && after.size() >= before.size() - 2
                        && after.startsWith(before.left(qMax<qint64>(0, start - 2)))
                        && after.endsWith(before.mid(start)),
                    QStringLiteral("Backspace turned [%1] into [%2]").arg(printable(before, 80), printable(after, 80)));
            }
        }
    }

    // Keys for each character; QTest's own typing knows ASCII only.
    static void typeText(QWidget *box, const QString &text)
    {
        for (QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(box, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
        }
    }

    void setClipboard(const QByteArray &bytes)
    {
        state().clipboard().setText(bytes);
        m_clipboard = bytes;
        m_clipboardKnown = true;
    }

    void stepPaste()
    {
        if (!m_clipboardKnown || chance(50))
            setClipboard(randomBytes(chance(10) ? 400 : 12));
        expect(state().clipboard().text() == m_clipboard,
               QStringLiteral("the clipboard holds [%1], expected [%2]")
                   .arg(printable(state().clipboard().text()), printable(m_clipboard)));
        m_expectedText = replacingSelection(m_clipboard);
        editCommand(QStringLiteral("Paste [%1]").arg(printable(m_clipboard)), QStringLiteral("&Paste"),
                    mdi().picToolbar().imgPasteButton, Qt::Key_V);
    }

    // Runs an Edit command through the menu, its toolbar button or its key.
    void editCommand(const QString &what, const QString &caption, ImageButton *button, Qt::Key key)
    {
        const int how = below(3);
        if (how == 0 && button && toolbarShows(button)) {
            log(what + QStringLiteral(" (toolbar)"));
            click(button);
        } else if (how == 1 && key != Qt::Key_unknown) {
            log(what + QStringLiteral(" (key)"));
            activateMainWindow();
            const Qt::KeyboardModifiers modifiers = key == Qt::Key_Delete ? Qt::NoModifier : Qt::ControlModifier;
            QTest::keyClick(active()->Text1, key, modifiers);
        } else {
            log(what + QStringLiteral(" (menu)"));
            trigger(item(1, caption));
        }
    }

    void stepSelect()
    {
        TextBox *box = active()->Text1;
        const qint64 length = box->textLength();
        qint64 start = length == 0 ? 0 : below(int(length + 1));
        // Now and then right between a CR and its LF.
        if (chance(30)) {
            const qint64 cr = box->bytes().indexOf("\r\n", below(int(length + 1)));
            if (cr >= 0)
                start = cr + 1;
        }
        const qint64 span = chance(40) ? 0 : below(int(qMin<qint64>(40, length - start) + 1));
        log(QStringLiteral("Select %1+%2").arg(start).arg(span));
        box->select(start, span);
        expect(box->selectionStart() == start && box->selectionLength() == span,
               QStringLiteral("selecting %1+%2 selected %3+%4")
                   .arg(start)
                   .arg(span)
                   .arg(box->selectionStart())
                   .arg(box->selectionLength()));
    }

    void stepSelectAll()
    {
        log(QStringLiteral("Select All"));
        trigger(item(1, QStringLiteral("Select &All")));
        TextBox *box = active()->Text1;
        expect(box->selectionStart() == 0 && box->selectionLength() == box->textLength(),
               QStringLiteral("Select All left %1+%2").arg(box->selectionStart()).arg(box->selectionLength()));
    }

    void stepDelete()
    {
        TextBox *box = active()->Text1;
        QByteArray text = box->bytes();
        if (box->selectionLength() > 0)
            text.remove(box->selectionStart(), box->selectionLength());
        else if (box->selectionStart() < text.size())
            text.remove(box->selectionStart(), 1);
        m_expectedText = text;
        editCommand(QStringLiteral("Delete"), QStringLiteral("De&lete"), nullptr, Qt::Key_Delete);
    }

    void stepCut()
    {
        TextBox *box = active()->Text1;
        m_clipboard = box->selectedBytes();
        m_clipboardKnown = true;
        m_expectedText = replacingSelection({});
        editCommand(QStringLiteral("Cut"), QStringLiteral("Cu&t"), mdi().picToolbar().imgCutButton, Qt::Key_X);
        expect(state().clipboard().text() == m_clipboard,
               QStringLiteral("Cut put [%1] on the clipboard, expected [%2]")
                   .arg(printable(state().clipboard().text()), printable(m_clipboard)));
    }

    void stepCopy()
    {
        TextBox *box = active()->Text1;
        m_clipboard = box->selectedBytes();
        m_clipboardKnown = true;
        m_expectedText = box->bytes();
        editCommand(QStringLiteral("Copy"), QStringLiteral("&Copy"), mdi().picToolbar().imgCopyButton, Qt::Key_C);
        expect(state().clipboard().text() == m_clipboard,
               QStringLiteral("Copy put [%1] on the clipboard, expected [%2]")
                   .arg(printable(state().clipboard().text()), printable(m_clipboard)));
    }

    // Edits whose exact result the test does not work out (Undo, Redo, the
    // date): the text outside the selection must stay.
    void stepUnpredicted()
    {
        TextBox *box = active()->Text1;
        const QByteArray before = box->bytes();
        const qint64 start = box->selectionStart();
        const qint64 end = start + box->selectionLength();
        const int kind = below(3);
        if (kind == 0) {
            log(QStringLiteral("Time/Date"));
            trigger(item(1, QStringLiteral("Time/&Date")));
            const QByteArray after = box->bytes();
            expect(after.startsWith(before.left(start)) && after.endsWith(before.mid(end))
                       && after.size() > before.size() - (end - start),
                   QStringLiteral("Time/Date turned [%1] into [%2]").arg(printable(before, 80), printable(after, 80)));
        } else {
            log(kind == 1 ? QStringLiteral("Undo (Ctrl+Z)") : QStringLiteral("Redo (Ctrl+Y)"));
            activateMainWindow();
            QTest::keyClick(box, kind == 1 ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
        }
    }

    // Find Next with what to find set as the find dialog would leave it.
    void stepFindNext()
    {
        SearchState &search = state().search();
        TextBox *box = active()->Text1;
        const QByteArray text = box->bytes();
        QByteArray needle;
        if (!text.isEmpty() && chance(70)) {
            const int at = below(int(text.size()));
            needle = text.mid(at, 1 + below(4));
        } else {
            needle = randomBytes(3);
        }
        if (chance(20))
            needle = needle.toUpper();
        search.searchText = needle;
        search.searchMatchCase = below(2);
        search.searchDirection = below(2);
        log(QStringLiteral("Find Next [%1] case %2 %3")
                .arg(printable(needle))
                .arg(search.searchMatchCase)
                .arg(search.searchDirection == 1 ? QStringLiteral("down") : QStringLiteral("up")));
        findStep([this] { trigger(item(2, QStringLiteral("Find &Next"))); });
    }

    // A search through the real find dialog: type what to find, choose case
    // and direction, press Find once or twice, then Cancel.
    void stepFindDialog()
    {
        static const QStringList texts = {QStringLiteral("a"), QStringLiteral("LD"),  QStringLiteral("\xE9"),
                                          QStringLiteral("x"), QStringLiteral("one"), QStringLiteral("zzz")};
        const QString text = oneOf(texts);
        const bool matchCase = chance(50);
        const int direction = below(2);
        const int presses = 1 + below(2);
        log(QStringLiteral("Find dialog [%1] case %2 %3, Find x%4, Cancel")
                .arg(text)
                .arg(matchCase)
                .arg(direction == 1 ? QStringLiteral("down") : QStringLiteral("up"))
                .arg(presses));
        findStep([&] {
            ModalDriver<frmFind> driver([&](frmFind &dialog) {
                dialog.Text1->setText(text);
                dialog.chkCase->setChecked(matchCase);
                dialog.optDirection[direction]->setChecked(true);
                for (int i = 0; i < presses; ++i)
                    dialog.cmdFind->click();
                dialog.cmdcancel->click();
            });
            trigger(item(2, QStringLiteral("&Find")));
            expect(driver.ran() && !driver.timedOut(), QStringLiteral("the find dialog never showed"));
        });
    }

    // A search changes no text and selects only what it was asked to find.
    void findStep(const std::function<void()> &search)
    {
        TextBox *box = active()->Text1;
        const QByteArray text = box->bytes();
        m_expectedText = text;
        m_mayNotFind = true;
        const qint64 start = box->selectionStart();
        const qint64 length = box->selectionLength();
        search();
        const SearchState &searched = state().search();
        if (box->selectionStart() == start && box->selectionLength() == length)
            return;
        const QByteArray found = box->selectedBytes();
        expect(
            searched.searchMatchCase ? found == searched.searchText : sameFolded(found, searched.searchText),
            QStringLiteral("the search for [%1] selected [%2]").arg(printable(searched.searchText), printable(found)));
    }

    // A folder named like a source: it can be chosen in a file dialog, but
    // neither read nor written as a document.
    QString folderPath() const { return workPath(QStringLiteral("folder.asm")); }

    QString saveName() { return chance(4) ? folderPath() : workPath(oneOf(SaveNames)); }

    // The save to path fails when path is the folder: the user is told why.
    bool expectWritten(const QString &path)
    {
        if (path != folderPath())
            return true;
        m_expectedMessages << QString(); // the system's words, whatever they are
        return false;
    }

    // Writes the model's side of a successful save of document to path.
    void saved(frmNotePad *document, const QString &path)
    {
        const QByteArray text = document->Text1->bytes();
        Shadow &shadow = m_open[document->slot()];
        shadow.saved = text;
        shadow.caption = path;
        m_disk.insert(path, text);
    }

    // After a command that saved document: unchanged from here on.
    void savedNow(frmNotePad *document, const QString &path)
    {
        saved(document, path);
        expect(!state().documents().state(document->slot()).changed,
               QStringLiteral("slot %1 is still marked changed after it was saved").arg(document->slot()));
    }

    bool untitled(frmNotePad *document) const
    {
        return m_open.value(document->slot()).caption.startsWith(QStringLiteral("Untitled"));
    }

    // Save as the model sees it: true when the text will be written.
    bool prepareSave(frmNotePad *document, QString *where)
    {
        if (!untitled(document)) {
            *where = m_open.value(document->slot()).caption;
            return true;
        }
        if (chance(25)) {
            dialogs().answerFileDialog(std::nullopt);
            return false;
        }
        *where = saveName();
        dialogs().answerFileDialog(*where);
        return expectWritten(*where);
    }

    void stepSave()
    {
        frmNotePad *document = active();
        QString path;
        const bool writes = prepareSave(document, &path);
        log(QStringLiteral("Save %1").arg(path.isEmpty() ? QStringLiteral("(dialog cancelled)")
                                                         : QFileInfo(path).fileName()));
        m_expectedText = document->Text1->bytes();
        trigger(item(0, QStringLiteral("&Save")));
        if (writes)
            savedNow(document, path);
    }

    void stepSaveAs()
    {
        frmNotePad *document = active();
        const bool cancel = chance(20);
        const QString path = saveName();
        dialogs().answerFileDialog(cancel ? FileDialogAnswer() : FileDialogAnswer(path));
        log(QStringLiteral("Save As %1").arg(cancel ? QStringLiteral("(cancelled)") : QFileInfo(path).fileName()));
        m_expectedText = document->Text1->bytes();
        const bool writes = !cancel && expectWritten(path);
        trigger(item(0, QStringLiteral("Save &As...")));
        if (writes)
            savedNow(document, path);
        // Listed even when the write failed, as the command always did.
        if (!cancel)
            addRecent(path);
    }

    // Queues the answers to document's close prompt; true when it will close.
    // Tells what it chose in the step's description.
    bool prepareClosePrompt(frmNotePad *document, QString *said)
    {
        if (!state().documents().state(document->slot()).changed) {
            *said = QStringLiteral("unchanged");
            return true;
        }
        m_expectedMessages << QStringLiteral("The text in [") + document->caption() + QStringLiteral("] has changed.");
        const int answer = below(4);
        if (answer == 0) {
            dialogs().answerMessage(MessageAnswer::No);
            *said = QStringLiteral("No");
            return true;
        }
        if (answer == 1) {
            dialogs().answerMessage(MessageAnswer::Cancel);
            *said = QStringLiteral("Cancel");
            return false;
        }
        dialogs().answerMessage(MessageAnswer::Yes);
        QString path;
        if (!untitled(document)) {
            path = m_open.value(document->slot()).caption;
        } else if (answer == 2) {
            dialogs().answerFileDialog(std::nullopt);
            *said = QStringLiteral("Yes, save dialog cancelled");
            return false;
        } else {
            path = saveName();
            dialogs().answerFileDialog(path);
            if (!expectWritten(path)) {
                *said = QStringLiteral("Yes, saving into a folder fails");
                return false;
            }
        }
        *said = QStringLiteral("Yes, saved as %1").arg(QFileInfo(path).fileName());
        saved(document, path);
        return true;
    }

    void stepClose()
    {
        frmNotePad *document = active();
        const int slot = document->slot();
        QString said;
        const bool closes = prepareClosePrompt(document, &said);
        if (chance(30)) {
            // The close button on the window's own frame. (Ctrl+F4 is left to
            // the e2e tests: offscreen, Qt binds the frame's Close to it too,
            // and the shortcut is ambiguous there.)
            log(QStringLiteral("Close slot %1 (frame): %2").arg(slot).arg(said));
            document->subWindow()->close();
        } else {
            log(QStringLiteral("Close slot %1 (menu): %2").arg(slot).arg(said));
            trigger(item(0, QStringLiteral("&Close")));
        }
        if (closes)
            m_open.remove(slot);
    }

    // File > Exit: every changed document asks in slot order; the first
    // refusal keeps everything open. When all agree the program ends, and the
    // user starts it again.
    void stepExit()
    {
        QStringList said;
        bool ends = true;
        for (frmNotePad *document : state().documents().openWindows()) {
            QString answer;
            const bool closes = prepareClosePrompt(document, &answer);
            said << QStringLiteral("%1: %2").arg(document->slot()).arg(answer);
            if (!closes) {
                ends = false;
                break;
            }
        }
        log(QStringLiteral("Exit (%1)").arg(said.join(QStringLiteral(", "))));
        if (active())
            trigger(item(0, QStringLiteral("E&xit")));
        else
            trigger(mainItem(QStringLiteral("E&xit")));
        if (!ends)
            return;
        if (!expect(!mdi().isVisible() && state().documents().openWindows().isEmpty(),
                    QStringLiteral("Exit left the program running")))
            return;
        if (!endStep())
            return;
        log(QStringLiteral("Start the program again"));
        m_test.reset();
        start();
        beginStep();
    }

    void stepCompile()
    {
        frmNotePad *document = active();
        if (chance(50)) {
            QString path;
            const bool writes = prepareSave(document, &path);
            log(QStringLiteral("Save + Compile %1")
                    .arg(path.isEmpty() ? QStringLiteral("(save cancelled)") : QFileInfo(path).fileName()));
            m_expectedText = document->Text1->bytes();
            if (writes)
                expectBuild(path, true);
            trigger(item(5, QStringLiteral("&Save + Compile")));
            if (writes) {
                savedNow(document, path);
                built(path);
            }
            return;
        }
        const bool yes = chance(70);
        m_expectedMessages << QStringLiteral("This will only work if you have saved at least once.");
        dialogs().answerMessage(yes ? MessageAnswer::Yes : MessageAnswer::No);
        log(QStringLiteral("Compile Without Saving: %1").arg(yes ? QStringLiteral("Yes") : QStringLiteral("No")));
        m_expectedText = document->Text1->bytes();
        const bool titled = !untitled(document);
        if (yes && !titled)
            m_expectedMessages << QStringLiteral("This document has never been saved");
        if (yes && titled)
            expectBuild(m_open.value(document->slot()).caption, false);
        trigger(item(5, QStringLiteral("&Compile Without Saving")));
        if (yes && titled)
            built(m_open.value(document->slot()).caption);
    }

    // A file named like its own program file is refused.
    static bool namedLikeProgramFile(const QString &source)
    {
        return source.endsWith(QStringLiteral(".82p"), Qt::CaseInsensitive);
    }

    // The messages of a build of source; saving says it is written first.
    void expectBuild(const QString &source, bool saving)
    {
        if (namedLikeProgramFile(source))
            m_expectedMessages << QFileInfo(source).fileName() + QStringLiteral(" has the name of the program file");
        else if (!saving && !m_disk.contains(source))
            m_expectedMessages << QStringLiteral("Can't read file: ") + source;
    }

    // The program file the fake batch makes from source's bytes on disk.
    void built(const QString &source)
    {
        if (namedLikeProgramFile(source) || !m_disk.contains(source))
            return;
        const QFileInfo info(source);
        const QString base = info.fileName().contains(QLatin1Char('.'))
                                 ? info.fileName().left(info.fileName().lastIndexOf(QLatin1Char('.')))
                                 : info.fileName();
        m_disk.insert(info.dir().filePath(base + QStringLiteral(".82p")),
                      "built " + info.fileName().toUtf8() + "\n" + m_disk.value(source));
    }

    void stepFont()
    {
        frmNotePad *document = active();
        const QList<QAction *> fonts = document->fontMenu()->actions();
        if (fonts.isEmpty())
            return;
        QAction *font = oneOf(fonts);
        log(QStringLiteral("Font %1").arg(font->text()));
        m_expectedText = document->Text1->bytes();
        trigger(font);
        expect(document->Text1->fontName() == font->text(),
               QStringLiteral("the font is %1 after choosing %2").arg(document->Text1->fontName(), font->text()));
    }

    // The Window menu's list: choosing an entry activates its document.
    void stepSwitchWindow()
    {
        QMenu *window = active()->menus().at(4);
        emit window->aboutToShow();
        // The list follows the separator under Cascade, Tile and Arrange Icons;
        // only the active window's entry carries a check mark.
        QList<QAction *> entries;
        bool listed = false;
        for (QAction *action : window->actions()) {
            if (listed)
                entries << action;
            listed = listed || action->isSeparator();
        }
        const QList<frmNotePad *> open = state().documents().openWindows();
        if (!expect(
                entries.size() == open.size(),
                QStringLiteral("the Window menu lists %1 windows, %2 are open").arg(entries.size()).arg(open.size())))
            return;
        for (int i = 0; i < entries.size(); ++i) {
            const bool isActive = open.at(i) == active();
            if (!expect(entries.at(i)->isCheckable() == isActive && entries.at(i)->isChecked() == isActive,
                        QStringLiteral("the Window menu marks %1 wrongly").arg(entries.at(i)->text())))
                return;
        }
        const int index = below(int(entries.size()));
        log(QStringLiteral("Window menu: %1").arg(entries.at(index)->text()));
        m_expectedSlot = open.at(index)->slot();
        trigger(entries.at(index));
    }

    void stepArrange()
    {
        static const QStringList captions = {QStringLiteral("&Cascade"), QStringLiteral("&Tile"),
                                             QStringLiteral("&Arrange Icons")};
        const QString caption = oneOf(captions);
        log(QStringLiteral("Window %1").arg(caption));
        m_expectedSlot = active()->slot();
        trigger(item(4, caption));
    }

    void stepToolbarToggle()
    {
        const bool shown = !mdi().picToolbar().isHidden();
        log(QStringLiteral("Options > Toolbar (%1)").arg(shown ? QStringLiteral("hide") : QStringLiteral("show")));
        // Opening the menu sets the item's check mark from the toolbar.
        emit active()->menus().at(3)->aboutToShow();
        trigger(active()->mnuOptionsToolbar);
        expect(mdi().picToolbar().isHidden() == shown, QStringLiteral("Options > Toolbar did not toggle the toolbar"));
    }

    void stepGoToLine()
    {
        TextBox *box = active()->Text1;
        const qint64 lines = box->lineCount();
        const bool cancel = chance(20);
        const int line = 1 + below(int(lines));
        dialogs().answerNumber(cancel ? NumberAnswer() : NumberAnswer(line));
        log(QStringLiteral("Go to Line %1").arg(cancel ? QStringLiteral("(cancelled)") : QString::number(line)));
        m_expectedText = box->bytes();
        trigger(item(2, QStringLiteral("&Go to Line...")));
        if (!cancel)
            expect(box->caretLine() == line - 1,
                   QStringLiteral("Go to Line %1 went to line %2").arg(line).arg(box->caretLine() + 1));
    }

    // ---- what must hold after every step

    bool checkInvariants()
    {
        const DocumentTable &table = state().documents();
        if (table.window(table.count() + 1))
            return fail(QStringLiteral("a window past the end of the table (%1 slots)").arg(table.count()));
        for (int slot = 1; slot <= table.count(); ++slot) {
            frmNotePad *window = table.window(slot);
            if (table.state(slot).closed) {
                if (m_open.contains(slot))
                    return fail(QStringLiteral("slot %1 is closed but its document should be open").arg(slot));
                if (window)
                    return fail(QStringLiteral("closed slot %1 still has a window").arg(slot));
                continue;
            }
            if (!m_open.contains(slot))
                return fail(QStringLiteral("slot %1 is open but its document should be closed").arg(slot));
            if (!window)
                return fail(QStringLiteral("open slot %1 has no window").arg(slot));
            if (window->Tag != QString::number(slot) || window->slot() != slot)
                return fail(QStringLiteral("the window of slot %1 has the tag %2").arg(slot).arg(window->Tag));
        }
        for (auto it = m_open.cbegin(); it != m_open.cend(); ++it) {
            if (it.key() > table.count())
                return fail(
                    QStringLiteral("slot %1 should be open; the table has %2").arg(it.key()).arg(table.count()));
        }
        const QList<QMdiSubWindow *> frames = mdi().mdiArea()->subWindowList();
        if (frames.size() != m_open.size())
            return fail(QStringLiteral("%1 windows in the main window, %2 documents open")
                            .arg(frames.size())
                            .arg(m_open.size()));
        for (QMdiSubWindow *frame : frames) {
            auto *window = qobject_cast<frmNotePad *>(frame->widget());
            if (!window || table.window(window->slot()) != window)
                return fail(QStringLiteral("a window in the main window belongs to no open slot"));
        }
        if ((active() != nullptr) != !m_open.isEmpty())
            return fail(QStringLiteral("no active document while %1 are open").arg(m_open.size()));

        for (auto it = m_open.cbegin(); it != m_open.cend(); ++it) {
            frmNotePad *window = table.window(it.key());
            const QByteArray text = window->Text1->bytes();
            const bool changed = table.state(it.key()).changed;
            if (window->caption() != it->caption)
                return fail(QStringLiteral("slot %1 is captioned %2, expected %3")
                                .arg(it.key())
                                .arg(window->caption(), it->caption));
            if (!changed && text != it->saved)
                return fail(QStringLiteral("slot %1 is not marked changed but holds [%2], not the saved [%3]")
                                .arg(it.key())
                                .arg(printable(text, 80), printable(it->saved, 80)));
        }

        QStringList onDisk = QDir(workPath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QStringList expected;
        for (auto it = m_disk.cbegin(); it != m_disk.cend(); ++it)
            expected << QFileInfo(it.key()).fileName();
        onDisk.sort();
        expected.sort();
        if (onDisk != expected)
            return fail(QStringLiteral("the folder holds [%1], expected [%2]")
                            .arg(onDisk.join(QStringLiteral(", ")), expected.join(QStringLiteral(", "))));
        for (auto it = m_disk.cbegin(); it != m_disk.cend(); ++it) {
            const QByteArray bytes = readFile(it.key());
            if (bytes != it.value())
                return fail(QStringLiteral("%1 holds [%2], expected [%3]")
                                .arg(QFileInfo(it.key()).fileName(), printable(bytes, 80), printable(it.value(), 80)));
        }

        const QStringList entries = state().recent().entries();
        if (entries != m_recent)
            return fail(QStringLiteral("the recent list is [%1], expected [%2]")
                            .arg(entries.join(QStringLiteral(", ")), m_recent.join(QStringLiteral(", "))));
        QStringList shown;
        for (const QAction *entry : std::as_const(mdi().mnuRecentFile)) {
            if (entry->isVisible())
                shown << entry->data().toString();
        }
        if (shown != m_recent)
            return fail(QStringLiteral("the File menu lists [%1], expected [%2]")
                            .arg(shown.join(QStringLiteral(", ")), m_recent.join(QStringLiteral(", "))));
        return true;
    }

    const quint64 m_seed;
    const int m_steps;
    std::mt19937_64 m_rng;
    HangWatch m_watch;
    QTemporaryDir m_root;
    std::unique_ptr<TestEditor> m_test;

    QMap<int, Shadow> m_open;         // open slot -> what it should hold
    QMap<QString, QByteArray> m_disk; // every file in the work folder -> its bytes
    QStringList m_recent;             // the recent list, newest first
    QByteArray m_clipboard;
    bool m_clipboardKnown = false;

    int m_stepNumber = 0;
    QStringList m_log;
    QString m_failure;
    QStringList m_expectedMessages;           // beginnings of the messages the step shows, in order
    bool m_mayNotFind = false;                // a search may say it cannot find
    std::optional<QByteArray> m_expectedText; // the active document's text after the step
    int m_expectedSlot = 0;                   // the active document after the step
};

} // namespace

class tst_RandomUser : public QObject {
    Q_OBJECT

private slots:
    void randomUser_data()
    {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<int>("steps");
        bool ok = false;
        const int steps = qEnvironmentVariableIntValue("QUILLON_RANDOM_STEPS", &ok);
        const int count = ok && steps > 0 ? steps : 3000;
        const QByteArray seed = qgetenv("QUILLON_RANDOM_SEED");
        if (!seed.isEmpty()) {
            QTest::newRow(("seed " + seed).constData()) << seed.toULongLong() << count;
            return;
        }
        for (quint64 s : {1, 2, 3})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(s))) << s << count;
    }

    void randomUser()
    {
        QFETCH(quint64, seed);
        QFETCH(int, steps);
        QElapsedTimer clock;
        clock.start();
        RandomUser user(seed, steps);
        const bool passed = user.run();
        if (!passed)
            QFAIL(qPrintable(user.report()));
        qInfo("seed %llu: %d steps in %.1f s: %s", seed, steps, clock.elapsed() / 1000.0, qPrintable(user.summary()));
    }
};

QTEST_MAIN(tst_RandomUser)
#include "tst_randomuser.moc"
