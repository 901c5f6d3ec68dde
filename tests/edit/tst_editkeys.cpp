#include "editfixture.h"

#include <Qsci/qscicommandset.h>

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every kind of byte the text box must keep: NUL, CR LF, a lone CR, a lone
// LF and bytes 0x80-0xFF.
const QByteArray Document = "ld\0a\r\nb\rc\nd\x80\xfe\xff e"_ba;
// On the clipboard before each key: a paste that converted anything shows.
const QByteArray ClipboardBefore = "\r\0\xe9"_ba;

enum class Expect { Unchanged, Cut, Copy, Paste, Delete, Backspace, Enter, Tab, DeleteWordLeft, DeleteWordRight };

// What each command of QScintilla's map must come to in a document window:
// the program's own command, a byte-exact edit, or nothing at all.
Expect expectationFor(int command)
{
    switch (command) {
    case QsciCommand::SelectionCut: return Expect::Cut;
    case QsciCommand::SelectionCopy: return Expect::Copy;
    case QsciCommand::Paste: return Expect::Paste;
    case QsciCommand::Delete: return Expect::Delete;
    case QsciCommand::DeleteBack: return Expect::Backspace;
    case QsciCommand::Newline: return Expect::Enter;
    case QsciCommand::Tab: return Expect::Tab;
    case QsciCommand::DeleteWordLeft: return Expect::DeleteWordLeft;
    case QsciCommand::DeleteWordRight: return Expect::DeleteWordRight;
    // Moves, undo and redo of a freshly loaded text, and every key that is
    // gone leave the bytes alone.
    default: return Expect::Unchanged;
    }
}

QByteArray replaced(QByteArray text, qint64 start, qint64 length, const QByteArray &with)
{
    return text.replace(start, length, with);
}

struct Start {
    const char *name;
    qint64 start;
    qint64 length;
};

const Start Starts[] = {
    {"caret after NUL", 3, 0},       {"caret between CR and LF", 5, 0},
    {"caret after lone CR", 8, 0},   {"caret at end", Document.size(), 0},
    {"NUL to 0xFF selected", 2, 12}, {"from LF of CR LF selected", 5, 4},
};

// Lets the test read what QScintilla would put on the X11 selection.
class ExposedTextBox : public TextBox {
public:
    using TextBox::toMimeData;
};

} // namespace

class tst_EditKeys : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyKeyOfTheMap_data();
    void everyKeyOfTheMap();
    void undoAndRedoMarkChanged();
    void contextMenuRunsTheEditCommands_data();
    void contextMenuRunsTheEditCommands();
    void mouseMakesOneStreamSelection();
    void pressInSelectionStartsNoDrag();
    void nothingIsDroppedIn();
    void x11SelectionHoldsTheSelectedBytes();
    void composedCharacterIsOneByte();

private:
    TextBox *load(const QByteArray &text, qint64 start, qint64 length);
    std::unique_ptr<TestEditor> m_test;
};

void tst_EditKeys::initTestCase()
{
    m_test = std::make_unique<TestEditor>();
    m_test->mdi().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_test->mdi()));
}

void tst_EditKeys::cleanupTestCase()
{
    m_test.reset();
}

TextBox *tst_EditKeys::load(const QByteArray &text, qint64 start, qint64 length)
{
    // Each row makes its own focus and waits for it, whatever an earlier row
    // left: a popup menu closed on a busy machine may take the activation
    // with it after the row that closed it has ended.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    QWidget &window = m_test->mdi();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return nullptr;
    TextBox *box = loadDocument(*m_test, text, start, length);
    if (!box)
        return nullptr;
    box->setFocus();
    // Keys reach the menus' shortcuts only from the focused box.
    return QTest::qWaitFor([box] { return box->hasFocus(); }, 5000) ? box : nullptr;
}

void tst_EditKeys::everyKeyOfTheMap_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<int>("command");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");

    // QScintilla's own map as the library has it, not as this program left it.
    QsciScintilla defaults;
    QList<QPair<QKeyCombination, int>> keys;
    for (QsciCommand *command : defaults.standardCommands()->commands()) {
        for (int key : {command->key(), command->alternateKey()}) {
            if (key != 0)
                keys.append({QKeyCombination::fromCombined(key), int(command->command())});
        }
    }
    // The map also swallows every Ctrl+letter it does not name. (Ctrl+W is
    // the document frame's Close, through the close prompt; a letter a menu
    // item of the document window takes runs that item, tested with it.)
    QList<QKeySequence> notEditKeys = QKeySequence::keyBindings(QKeySequence::Close);
    for (QMenu *menu : m_test->activeDocument()->menus()) {
        for (QAction *item : menu->actions())
            notEditKeys << item->shortcut();
    }
    for (int letter = Qt::Key_A; letter <= Qt::Key_Z; ++letter) {
        const QKeyCombination key(Qt::ControlModifier, Qt::Key(letter));
        if (!defaults.standardCommands()->boundTo(key.toCombined()) && !notEditKeys.contains(QKeySequence(key)))
            keys.append({key, 0});
    }
    QVERIFY(keys.size() > 80);

    for (const auto &[key, command] : std::as_const(keys)) {
        for (const Start &start : Starts) {
            QTest::addRow("%s, %s", qPrintable(QKeySequence(key).toString()), start.name)
                << key << command << start.start << start.length;
        }
    }
}

void tst_EditKeys::everyKeyOfTheMap()
{
    QFETCH(QKeyCombination, key);
    QFETCH(int, command);
    QFETCH(qint64, start);
    QFETCH(qint64, length);

    TextBox *box = load(Document, start, length);
    QVERIFY(box);
    Clipboard &clipboard = m_test->state().clipboard();
    clipboard.setText(ClipboardBefore);
    const QByteArray selected = Document.mid(start, length);

    QByteArray expected = Document;
    QByteArray expectedClipboard = ClipboardBefore;
    switch (expectationFor(command)) {
    case Expect::Unchanged: break;
    case Expect::Cut:
        expected = replaced(Document, start, length, {});
        expectedClipboard = selected;
        break;
    case Expect::Copy: expectedClipboard = selected; break;
    case Expect::Paste: expected = replaced(Document, start, length, ClipboardBefore); break;
    case Expect::Delete: expected = replaced(Document, start, length == 0 ? 1 : length, {}); break;
    case Expect::Backspace:
        if (length > 0)
            expected = replaced(Document, start, length, {});
        else if (start >= 2 && Document.mid(start - 2, 2) == "\r\n")
            expected = replaced(Document, start - 2, 2, {});
        else if (start > 0)
            expected = replaced(Document, start - 1, 1, {});
        break;
    case Expect::Enter: expected = replaced(Document, start, length, "\r\n"); break;
    case Expect::Tab: expected = replaced(Document, start, length, "\t"); break;
    case Expect::DeleteWordLeft:
    case Expect::DeleteWordRight: {
        // Edit > Delete on what the word move with Shift selects.
        qint64 from = start;
        qint64 count = length;
        if (count == 0) {
            box->SendScintilla(expectationFor(command) == Expect::DeleteWordLeft ? QsciScintilla::SCI_WORDLEFTEXTEND
                                                                                 : QsciScintilla::SCI_WORDRIGHTEXTEND);
            from = box->selectionStart();
            count = box->selectionLength();
            box->select(start, length);
        }
        expected = replaced(Document, from, count, {});
        break;
    }
    }

    QTest::keyClick(box, key.key(), key.keyboardModifiers());

    QCOMPARE(box->bytes(), expected);
    QCOMPARE(clipboard.text(), expectedClipboard);
    QCOMPARE(activeChanged(*m_test), expected != Document);
    QCOMPARE(box->SendScintilla(QsciScintilla::SCI_GETSELECTIONS), 1L);
    QVERIFY(!box->SendScintilla(QsciScintilla::SCI_SELECTIONISRECTANGLE));
    QCOMPARE(box->SendScintilla(QsciScintilla::SCI_GETZOOM), 0L);
}

void tst_EditKeys::undoAndRedoMarkChanged()
{
    TextBox *box = load(Document, 3, 0);
    QVERIFY(box);
    QTest::keyClick(box, Qt::Key_X);
    QTest::keyClick(box, Qt::Key_Return);
    const QByteArray typed = replaced(Document, 3, 0, "x\r\n");
    QCOMPARE(box->bytes(), typed);

    // As if saved after each step: undo and redo change the text again.
    const QList<QPair<QKeyCombination, QByteArray>> steps = {
        {Qt::ControlModifier | Qt::Key_Z, Document},
        {Qt::ControlModifier | Qt::Key_Y, typed},
        {Qt::AltModifier | Qt::Key_Backspace, Document},
    };
    for (const auto &[key, after] : steps) {
        m_test->state().documents().state(m_test->activeDocument()->slot()).changed = false;
        QTest::keyClick(box, key.key(), key.keyboardModifiers());
        QCOMPARE(box->bytes(), after);
        QVERIFY(activeChanged(*m_test));
    }
}

void tst_EditKeys::contextMenuRunsTheEditCommands_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("expectedClipboard");
    QTest::addColumn<qint64>("expectedStart");
    QTest::addColumn<qint64>("expectedLength");

    // "d\0a\r" selected.
    QTest::newRow("Cut") << u"Cu&t"_s << "l\nb\rc\nd\x80\xfe\xff e"_ba
                         << "d\0a\r"_ba << 1LL << 0LL;
    QTest::newRow("Copy") << u"&Copy"_s << Document << "d\0a\r"_ba << 1LL << 4LL;
    QTest::newRow("Paste") << u"&Paste"_s << "l\r\0\xe9\nb\rc\nd\x80\xfe\xff e"_ba << ClipboardBefore << 4LL << 0LL;
    QTest::newRow("Delete") << u"De&lete"_s << "l\nb\rc\nd\x80\xfe\xff e"_ba << ClipboardBefore << 1LL << 0LL;
    QTest::newRow("Select All") << u"Select &All"_s << Document << ClipboardBefore << 0LL << qint64(Document.size());
}

// The right-click menu offers the program's own Edit commands, on bytes.
void tst_EditKeys::contextMenuRunsTheEditCommands()
{
    QFETCH(QString, item);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, expectedClipboard);
    QFETCH(qint64, expectedStart);
    QFETCH(qint64, expectedLength);

    TextBox *box = load(Document, 1, 4);
    QVERIFY(box);
    m_test->state().clipboard().setText(ClipboardBefore);

    QStringList offered;
    bool triggered = false;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            if (waited.hasExpired(5000))
                poll.stop();
            return;
        }
        // Closed before it was activated, the menu's activation would come
        // after it and leave no window active.
        if (!menu->isActiveWindow() && !waited.hasExpired(5000))
            return;
        poll.stop();
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                offered << action->text();
        }
        for (QAction *action : menu->actions()) {
            if (action->text() == item) {
                menu->close();
                action->trigger();
                triggered = true;
            }
        }
        menu->close();
    });
    poll.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), box->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(box->viewport(), &event);

    QVERIFY2(triggered, "the context menu did not show the item");
    QCOMPARE(offered, QStringList({u"Cu&t"_s, u"&Copy"_s, u"&Paste"_s, u"De&lete"_s, u"Select &All"_s}));
    QCOMPARE(box->bytes(), expected);
    QCOMPARE(m_test->state().clipboard().text(), expectedClipboard);
    QCOMPARE(box->selectionStart(), expectedStart);
    QCOMPARE(box->selectionLength(), expectedLength);
}

// Alt (and Ctrl, which QScintilla takes for Alt on X11) with the mouse
// would make a rectangular or a second selection.
void tst_EditKeys::mouseMakesOneStreamSelection()
{
    TextBox *box = load("first line\r\nsecond line\r\nthird line\r\n"_ba, 0, 0);
    QVERIFY(box);
    QWidget *area = box->viewport();
    const auto pointOf = [box](qint64 position) {
        return QPoint(int(box->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, long(position))),
                      int(box->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, long(position))) + 3);
    };
    for (Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
          Qt::KeyboardModifiers(Qt::AltModifier | Qt::ShiftModifier)}) {
        box->select(0, 0);
        QTest::mousePress(area, Qt::LeftButton, modifiers, pointOf(2));
        QTest::mouseMove(area, pointOf(16));
        QTest::mouseRelease(area, Qt::LeftButton, modifiers, pointOf(16));
        QTest::mouseClick(area, Qt::LeftButton, modifiers, pointOf(28));
        QCOMPARE(box->SendScintilla(QsciScintilla::SCI_GETSELECTIONS), 1L);
        QVERIFY(!box->SendScintilla(QsciScintilla::SCI_SELECTIONISRECTANGLE));
    }
}

void tst_EditKeys::pressInSelectionStartsNoDrag()
{
    TextBox *box = load(Document, 2, 8);
    QVERIFY(box);
    QWidget *area = box->viewport();
    const QPoint inside(int(box->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, 4L)),
                        int(box->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, 4L)) + 3);
    QTest::mousePress(area, Qt::LeftButton, {}, inside);
    QCOMPARE(box->selectionLength(), 0);
    QTest::mouseRelease(area, Qt::LeftButton, {}, inside);
    QCOMPARE(box->bytes(), Document);
}

void tst_EditKeys::nothingIsDroppedIn()
{
    TextBox *box = load(Document, 0, 0);
    QVERIFY(box);
    QMimeData data;
    data.setText(u"x\ry"_s);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(box->viewport(), &enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(box->viewport(), &drop);
    QCOMPARE(box->bytes(), Document);
}

// What other programs paste with the middle button is the selection, whole.
void tst_EditKeys::x11SelectionHoldsTheSelectedBytes()
{
    ExposedTextBox box;
    box.loadBytes(Document);
    box.select(1, 13);
    std::unique_ptr<QMimeData> data(box.toMimeData("d", false));
    QCOMPARE(data->text().toLatin1(), Document.mid(1, 13));
}

void tst_EditKeys::composedCharacterIsOneByte()
{
    TextBox *box = load(Document, 3, 0);
    QVERIFY(box);
    QInputMethodEvent event(QString(), {});
    event.setCommitString(u"\u00e9"_s);
    QApplication::sendEvent(box, &event);
    QCOMPARE(box->bytes(), replaced(Document, 3, 0, "\xe9"));
    QVERIFY(activeChanged(*m_test));
}

QTEST_MAIN(tst_EditKeys)
#include "tst_editkeys.moc"
