#include "testeditor.h"

#include "app/imagebutton.h"
#include "app/toolbar.h"
#include "documents/frmnotepad.h"
#include "documents/newdocument.h"
#include "documents/textbox.h"
#include "files/documentpath.h"
#include "files/filecommands.h"
#include "recent/recentfiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString Section = QStringLiteral("Recent Files");
const QString Hidden = QStringLiteral("(hidden)");

// The store's file in a settings folder: the application is "Vellane".
QString storeFile(const QString &settingsFolder)
{
    return QDir(settingsFolder).filePath(QStringLiteral("Vellane.ini"));
}

// What a menu shows for an item's text: "&&" is a literal '&', a lone '&'
// marks the access key and is not shown.
QString asShown(const QString &text)
{
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                shown += text.at(++i);
            continue;
        }
        shown += text.at(i);
    }
    return shown;
}

// The entries that items[first], items[first + 1], ... show. A hidden item
// before a shown one reads "(hidden)"; an item whose caption is not the path
// it opens reads so.
QStringList shownEntries(const QList<QAction *> &items, int first)
{
    QStringList entries;
    for (int i = first; i < items.size(); ++i) {
        const QAction *item = items.at(i);
        if (!item->isVisible()) {
            entries << Hidden;
            continue;
        }
        const QString path = item->data().toString();
        const QString caption = asShown(item->text());
        entries << (caption == path ? path : QStringLiteral("caption [%1] opens [%2]").arg(caption, path));
    }
    while (!entries.isEmpty() && entries.last() == Hidden)
        entries.removeLast();
    return entries;
}

// A document window shows entry k in item k + 1, below the separator item 0,
// which shows exactly when entries do. The separator has no text, which a
// style could draw as a heading above the entries.
QStringList shownEntries(const frmNotePad *window)
{
    QStringList entries = shownEntries(window->mnuRecentFile, 1);
    const QAction *separator = window->mnuRecentFile.at(0);
    if (!separator->isSeparator() || !separator->text().isEmpty() || separator->isVisible() != !entries.isEmpty())
        entries.prepend(QStringLiteral("(separator wrong)"));
    return entries;
}

// Empty when the main window and every open document window show list (as
// far as each has room); else what differs.
QString menusDiffer(TestEditor &t, const QStringList &list)
{
    QString differences;
    const QStringList main = shownEntries(t.mdi().mnuRecentFile, 0);
    if (main != list.mid(0, 6))
        differences += QStringLiteral("main window shows (%1)\n").arg(main.join(QStringLiteral(", ")));
    for (const frmNotePad *window : t.state().documents().openWindows()) {
        const QStringList entries = shownEntries(window);
        if (entries != list.mid(0, 5))
            differences += QStringLiteral("%1 shows (%2)\n").arg(window->caption(), entries.join(QStringLiteral(", ")));
    }
    if (!differences.isEmpty())
        differences += QStringLiteral("expected (%1)").arg(list.join(QStringLiteral(", ")));
    return differences;
}

#define VERIFY_MENUS(t, list)                                                                                          \
    do {                                                                                                               \
        const QString differences = menusDiffer(t, list);                                                              \
        QVERIFY2(differences.isEmpty(), qPrintable(differences));                                                      \
    } while (false)

QStringList stored(TestEditor &t)
{
    return t.state().settings().values(Section);
}

QString makeFile(TestEditor &t, const QString &name, const QByteArray &text = "ld a,1\r\n")
{
    const QString path = t.path(name);
    writeFile(path, text);
    return path;
}

void openWithDialog(TestEditor &t, const QString &path)
{
    t.dialogs().answerFileDialog(path);
    openWithDialog(t.mdi());
}

QStringList paths(TestEditor &t, const QStringList &names)
{
    QStringList result;
    for (const QString &name : names)
        result << t.path(name);
    return result;
}

// A later run of the program, started from what the earlier one left on
// disk. QSettings shares what it has read of a file within one process, so
// the later run reads a copy of the store file in a folder of its own.
std::unique_ptr<TestEditor> restart(TestEditor &earlier, QTemporaryDir &settingsCopy)
{
    const QString copy = storeFile(settingsCopy.path());
    if (!QFile::copy(storeFile(earlier.settingsFolder()), copy))
        return nullptr;
    TestEditor::Options options;
    options.settingsFolder = settingsCopy.path();
    return std::make_unique<TestEditor>(options);
}

// Sets the immutable attribute, which holds even for root, and takes it off
// again when it goes (before the folder holding the file is removed).
class ImmutableFile {
public:
    ~ImmutableFile()
    {
        if (!m_path.isEmpty())
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    }
    bool set(const QString &path)
    {
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) != 0)
            return false;
        m_path = path;
        QFile probe(path);
        return !probe.open(QIODevice::Append);
    }

private:
    QString m_path;
};

} // namespace

class tst_RecentFiles : public QObject {
    Q_OBJECT

private slots:
    void openKeepsTheFourNewest();
    void openThatCannotReadStillLists();
    void listedFileKeepsItsPlace_data();
    void listedFileKeepsItsPlace();
    void saveAs_data();
    void saveAs();
    void newWindowWaitsForTheNextRefresh();
    void listSurvivesARestart();
    void ampersandInAPath();
    void choosingAnEntry_data();
    void choosingAnEntry();
    void storeFilledFromOutside_data();
    void storeFilledFromOutside();
    void damagedStore_data();
    void damagedStore();
    void unwritableStore_data();
    void unwritableStore();
};

void tst_RecentFiles::openKeepsTheFourNewest()
{
    TestEditor t;
    QCOMPARE(t.state().settings().fileName(), storeFile(t.settingsFolder()));
    QVERIFY(stored(t).isEmpty());
    VERIFY_MENUS(t, {});

    QStringList newestFirst;
    for (const char *name : {"a.asm", "b.asm", "c.inc", "d.h", "e.asm"}) {
        const QString path = makeFile(t, QString::fromLatin1(name));
        openWithDialog(t, path);
        newestFirst.prepend(path);
        QCOMPARE(stored(t), newestFirst.mid(0, 4));
        VERIFY_MENUS(t, newestFirst.mid(0, 4));
    }
    QCOMPARE(t.state().documents().openWindows().size(), 6);
    QCOMPARE(t.state().settings().value(Section, QStringLiteral("RecentFile5")), QString());
    QVERIFY(t.dialogs().messages().isEmpty());
}

void tst_RecentFiles::openThatCannotReadStillLists()
{
    TestEditor t;
    const QString path = t.path(QStringLiteral("folder.asm"));
    QVERIFY(QDir().mkpath(path));
    openWithDialog(t, path);
    QCOMPARE(t.dialogs().messages().size(), 1);
    QCOMPARE(t.state().documents().openWindows().size(), 1);
    QCOMPARE(stored(t), QStringList{path});
    VERIFY_MENUS(t, QStringList{path});
}

void tst_RecentFiles::listedFileKeepsItsPlace_data()
{
    QTest::addColumn<QString>("again");
    QTest::newRow("the newest") << "b.asm";
    QTest::newRow("an older one") << "a.asm";
}

void tst_RecentFiles::listedFileKeepsItsPlace()
{
    QFETCH(QString, again);
    TestEditor t;
    openWithDialog(t, makeFile(t, QStringLiteral("a.asm")));
    openWithDialog(t, makeFile(t, QStringLiteral("b.asm")));

    openWithDialog(t, t.path(again));
    QCOMPARE(t.activeDocument()->caption(), captionForPath(t.path(again)));
    const QStringList list = paths(t, {QStringLiteral("b.asm"), QStringLiteral("a.asm")});
    QCOMPARE(stored(t), list);
    VERIFY_MENUS(t, list);
}

void tst_RecentFiles::saveAs_data()
{
    QTest::addColumn<QString>("name"); // empty: the dialog is cancelled
    QTest::addColumn<QStringList>("list");
    QTest::newRow("new name") << "new.asm" << QStringList{"new.asm", "b.asm", "a.asm"};
    QTest::newRow("listed name") << "a.asm" << QStringList{"b.asm", "a.asm"};
    QTest::newRow("cancelled") << "" << QStringList{"b.asm", "a.asm"};
}

void tst_RecentFiles::saveAs()
{
    QFETCH(QString, name);
    QFETCH(QStringList, list);
    TestEditor t;
    openWithDialog(t, makeFile(t, QStringLiteral("a.asm")));
    openWithDialog(t, makeFile(t, QStringLiteral("b.asm"), "saved again"));

    if (!name.isEmpty())
        t.dialogs().answerFileDialog(t.path(name));
    saveDocumentAs(*t.activeDocument());
    if (!name.isEmpty())
        QCOMPARE(readFile(t.path(name)), QByteArray("saved again"));
    QCOMPARE(stored(t), paths(t, list));
    VERIFY_MENUS(t, paths(t, list));
}

void tst_RecentFiles::newWindowWaitsForTheNextRefresh()
{
    TestEditor t;
    const QString a = makeFile(t, QStringLiteral("a.asm"));
    openWithDialog(t, a);
    newDocument(t.mdi());
    frmNotePad *fresh = t.activeDocument();
    QCOMPARE(fresh->caption(), QStringLiteral("Untitled:3"));
    QCOMPARE(shownEntries(fresh), QStringList());
    QCOMPARE(shownEntries(t.document(1)), QStringList{a});

    const QString b = makeFile(t, QStringLiteral("b.asm"));
    openWithDialog(t, b);
    VERIFY_MENUS(t, (QStringList{b, a}));
}

void tst_RecentFiles::listSurvivesARestart()
{
    // Paths go into the store as the dialog gave them, characters the store
    // file treats specially included, and come back the same.
    TestEditor first;
    QStringList list;
    for (const char *name : {"plain.asm", "semi;colon, comma = \"quoted\" #hash @at.asm", "back\\slash [x].inc"}) {
        list.prepend(makeFile(first, QString::fromUtf8(name)));
        openWithDialog(first, list.first());
    }
    const QString savedAs = first.path(QStringLiteral("Ünïcödé %20 Files.asm"));
    first.dialogs().answerFileDialog(savedAs);
    QVERIFY(saveDocumentAs(*first.document(1)));
    list.prepend(savedAs);
    QCOMPARE(stored(first), list);

    QTemporaryDir settingsCopy;
    const std::unique_ptr<TestEditor> later = restart(first, settingsCopy);
    QVERIFY(later);
    QCOMPARE(stored(*later), list);
    VERIFY_MENUS(*later, list);
    QCOMPARE(later->state().documents().openWindows().size(), 1);
}

void tst_RecentFiles::ampersandInAPath()
{
    // The caption must show the path, not take '&' for an access key, and
    // choosing the entry must open exactly that path.
    TestEditor t;
    const QString path = makeFile(t, QStringLiteral("R&D && Co.asm"), "R&D");
    openWithDialog(t, path);
    openWithDialog(t, path);
    QCOMPARE(stored(t), QStringList{path});
    VERIFY_MENUS(t, QStringList{path});

    t.mdi().mnuRecentFile.at(0)->trigger();
    QCOMPARE(t.activeDocument()->caption(), captionForPath(path));
    t.activeDocument()->mnuRecentFile.at(1)->trigger();
    QCOMPARE(t.activeDocument()->caption(), captionForPath(path));
    QCOMPARE(t.activeDocument()->Text1->bytes(), QByteArray("R&D"));
    QCOMPARE(t.state().documents().openWindows().size(), 5);
    QVERIFY(t.dialogs().messages().isEmpty());
}

void tst_RecentFiles::choosingAnEntry_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("fromMainWindow"); // else from a document window
    QTest::newRow("larger than Open takes, main window") << true << true;
    QTest::newRow("larger than Open takes, document window") << true << false;
    QTest::newRow("gone, main window") << false << true;
    QTest::newRow("gone, document window") << false << false;
}

void tst_RecentFiles::choosingAnEntry()
{
    QFETCH(bool, fileExists);
    QFETCH(bool, fromMainWindow);
    TestEditor t;
    const QByteArray text(70000, 'x');
    const QString chosen = makeFile(t, QStringLiteral("big.asm"), text);
    const QString newest = makeFile(t, QStringLiteral("newest.asm"));
    t.state().recent().addRecentFile(chosen);
    t.state().recent().addRecentFile(newest);
    const QStringList list{newest, chosen};
    VERIFY_MENUS(t, list);
    if (!fileExists)
        QVERIFY(QFile::remove(chosen));

    QAction *entry = nullptr;
    if (fromMainWindow) {
        // The main window's own menu shows only once no document is open.
        t.document(1)->closeAnswered();
        QVERIFY(t.state().editButtons().editButtonsHidden());
        QVERIFY(t.mdi().picToolbar().imgCutButton->isHidden());
        entry = t.mdi().mnuRecentFile.at(1);
    } else {
        entry = t.document(1)->mnuRecentFile.at(2);
    }
    entry->trigger();

    const QList<frmNotePad *> open = t.state().documents().openWindows();
    if (fileExists) {
        QVERIFY(t.dialogs().messages().isEmpty());
        QCOMPARE(t.activeDocument()->caption(), captionForPath(chosen));
        QCOMPARE(t.activeDocument()->Text1->bytes(), text);
        QCOMPARE(open.size(), fromMainWindow ? 1 : 2);
    } else {
        QCOMPARE(t.dialogs().messages().size(), 1);
        QCOMPARE(t.dialogs().messages().first().text, QStringLiteral("Can't open file: ") + chosen);
        QCOMPARE(open.size(), fromMainWindow ? 0 : 1);
    }
    // Choosing an entry neither moves nor drops it.
    QCOMPARE(stored(t), list);
    VERIFY_MENUS(t, list);
    QVERIFY(!t.state().editButtons().editButtonsHidden());
    QVERIFY(!t.mdi().picToolbar().imgCutButton->isHidden());
    QVERIFY(!t.mdi().picToolbar().imgPasteButton->isHidden());
}

void tst_RecentFiles::storeFilledFromOutside_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("values");    // the section's values in key order
    QTest::addColumn<QStringList>("list");      // the entries the menus show at start
    QTest::addColumn<QStringList>("afterOpen"); // ... and after Open; NEW is the opened file

    // Twelve keys, in no order in the file: RecentFile10 must not come
    // before RecentFile2, and only what fits is shown.
    QByteArray twelve = "[Recent Files]\n";
    QStringList numbered;
    for (int n : {10, 2, 12, 1, 7, 3, 11, 4, 9, 5, 8, 6})
        twelve += QStringLiteral("RecentFile%1=/f/%1.asm\n").arg(n).toUtf8();
    for (int n = 1; n <= 12; ++n)
        numbered << QStringLiteral("/f/%1.asm").arg(n);
    QStringList pushed = numbered;
    pushed.removeAt(3);
    pushed.prepend(QStringLiteral("NEW"));
    QTest::newRow("twelve keys") << twelve << numbered << numbered << pushed;

    // An empty value and a list (a comma outside quotes) read as no path.
    QTest::newRow("values that are no path")
        << QByteArray("[Recent Files]\nRecentFile1=/f/1.asm\nRecentFile2=\nRecentFile3=/f/a, /f/b\n"
                      "RecentFile4=/f/4.asm\n")
        << QStringList{"/f/1.asm", "", "", "/f/4.asm"} << QStringList{"/f/1.asm", "/f/4.asm"}
        << QStringList{"NEW", "/f/1.asm", "/f/4.asm"};
}

void tst_RecentFiles::storeFilledFromOutside()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, values);
    QFETCH(QStringList, list);
    QFETCH(QStringList, afterOpen);
    QTemporaryDir settings;
    writeFile(storeFile(settings.path()), ini);
    TestEditor::Options options;
    options.settingsFolder = settings.path();
    TestEditor t(options);

    QCOMPARE(stored(t), values);
    VERIFY_MENUS(t, list);
    newDocument(t.mdi());
    const QString path = makeFile(t, QStringLiteral("new.asm"));
    openWithDialog(t, path);
    afterOpen.replaceInStrings(QStringLiteral("NEW"), path);
    VERIFY_MENUS(t, afterOpen);
    QVERIFY(t.dialogs().messages().isEmpty());
}

void tst_RecentFiles::damagedStore_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("list"); // what can still be read

    QByteArray everyByte;
    for (int i = 0; i < 512; ++i)
        everyByte += char(i % 256);
    QTest::newRow("every byte value") << everyByte << QStringList{};
    static const char garbage[] = "\x00\xff\xfe no equals sign\n[Recent Files]\nRecentFile1=/f/kept.asm\n"
                                  "\x01\x02 no equals sign\n[broken section\n\x80\x81=\x82\n";
    QTest::newRow("garbage around the list") << QByteArray(garbage, sizeof garbage - 1) << QStringList{"/f/kept.asm"};
}

void tst_RecentFiles::damagedStore()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, list);
    QTemporaryDir settings;
    writeFile(storeFile(settings.path()), ini);
    TestEditor::Options options;
    options.settingsFolder = settings.path();
    TestEditor t(options);
    VERIFY_MENUS(t, list);

    // The first write replaces the damaged file; nothing to tell the user.
    const QString path = makeFile(t, QStringLiteral("a.asm"));
    openWithDialog(t, path);
    QCOMPARE(t.activeDocument()->caption(), captionForPath(path));
    list.prepend(path);
    VERIFY_MENUS(t, list);
    QVERIFY2(t.dialogs().messages().isEmpty(), qPrintable(t.dialogs().messages().value(0).text));

    QTemporaryDir settingsCopy;
    const std::unique_ptr<TestEditor> later = restart(t, settingsCopy);
    QVERIFY(later);
    VERIFY_MENUS(*later, list);
}

void tst_RecentFiles::unwritableStore_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("settings folder under a file") << "under a file";
    QTest::newRow("store file is a folder") << "folder";
    QTest::newRow("store file is immutable") << "immutable";
}

void tst_RecentFiles::unwritableStore()
{
    QFETCH(QString, how);
    QTemporaryDir outside;
    ImmutableFile immutable; // goes before outside
    QString settingsFolder = outside.filePath(QStringLiteral("settings"));
    QStringList list;
    if (how == QLatin1String("under a file")) {
        writeFile(outside.filePath(QStringLiteral("file")), "x");
        settingsFolder = outside.filePath(QStringLiteral("file/settings"));
    } else if (how == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(storeFile(settingsFolder)));
    } else {
        QVERIFY(QDir().mkpath(settingsFolder));
        writeFile(storeFile(settingsFolder), "[Recent Files]\nRecentFile1=/f/old.asm\n");
        if (!immutable.set(storeFile(settingsFolder)))
            QSKIP("the file system or the user cannot make files immutable (chattr +i)");
        list << QStringLiteral("/f/old.asm");
    }
    const QByteArray storeBefore = readFile(storeFile(settingsFolder));

    TestEditor::Options options;
    options.settingsFolder = settingsFolder;
    TestEditor t(options);
    VERIFY_MENUS(t, list);

    // Opening and saving work as ever; the user hears once that the list
    // could not be saved.
    const QString a = makeFile(t, QStringLiteral("a.asm"), "text of a");
    openWithDialog(t, a);
    frmNotePad *document = t.activeDocument();
    QCOMPARE(document->caption(), captionForPath(a));
    QCOMPARE(t.dialogs().messages().size(), 1);
    const MessageRequest message = t.dialogs().messages().first();
    QVERIFY2(message.text.contains(t.state().settings().fileName()), qPrintable(message.text));
    QCOMPARE(message.icon, MessageIcon::Exclamation);
    QCOMPARE(message.buttons, MessageButtons::Ok);

    const QString b = t.path(QStringLiteral("b.asm"));
    t.dialogs().answerFileDialog(b);
    QVERIFY(saveDocumentAs(*document));
    QCOMPARE(readFile(b), QByteArray("text of a"));
    QCOMPARE(document->caption(), captionForPath(b));
    QVERIFY(!t.state().documents().state(document->slot()).changed);
    openWithDialog(t, makeFile(t, QStringLiteral("c.asm")));
    QCOMPARE(t.state().documents().openWindows().size(), 3);
    QCOMPARE(t.dialogs().messages().size(), 1);

    QCOMPARE(readFile(storeFile(settingsFolder)), storeBefore);
}

QTEST_MAIN(tst_RecentFiles)
#include "tst_recentfiles.moc"
