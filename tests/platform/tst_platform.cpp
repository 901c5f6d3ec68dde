/*
 * Tests the platform layer: turning a filter string into file dialog name filters, stripping
 * foundry suffixes from font family names, minimum widths of the message and text boxes, numeric
 * ordering of numbered settings keys, and the scripted dialogs other tests answer through. The two
 * width tests show a real modal box. A 10 ms timer finds the active modal widget, records its
 * width and closes it, which lets the blocking call return. ScriptedDialogs records each request,
 * answers from what was queued, and counts requests it had no answer for.
 */
#include "platform/commondialog.h"
#include "platform/qtdialogs.h"
#include "platform/screenfonts.h"
#include "platform/settingsstore.h"
#include "scripteddialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

class tst_Platform : public QObject {
    Q_OBJECT

private slots:
    // The program's filters, as the file dialog must show them.
    void filtersForTheFileDialog_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // Descriptions and patterns alternate between bars. A description keeps its own text,
        // "*.*" becomes "*", and a trailing bar makes no difference.
        QTest::newRow("assembly, trailing separator")
            << "ASM Files |*.asm| Header Files |*.inc *.h| All Files |*.*|"
            << QStringList{"ASM Files (*.asm)", "Header Files (*.inc *.h)", "All Files (*)"};
        QTest::newRow("text, no trailing separator")
            << "Text Files (*.txt)|*.txt|All Files (*.*)|*.*" << QStringList{"Text Files (*.txt)", "All Files (*)"};
        // An empty string gives no filters at all.
        QTest::newRow("empty") << "" << QStringList{};
    }

    void filtersForTheFileDialog()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QCOMPARE(QtDialogs::nameFilters(filter), expected);
    }

    void fontFamiliesWithoutFoundries_data()
    {
        QTest::addColumn<QStringList>("families");
        QTest::addColumn<QStringList>("expected");
        // A bracketed suffix at the end of a name is dropped, and names that then coincide are
        // kept once, in the place of the first one.
        QTest::newRow("one family from three foundries")
            << QStringList{"DejaVu Sans", "Nimbus Sans [urw]", "Nimbus Sans [URW ]", "Nimbus Sans [UKWN]", "Z003"}
            << QStringList{"DejaVu Sans", "Nimbus Sans", "Z003"};
        // The later plain "Serif" merges into the place of "Serif [x]", so "Serif" comes before
        // "Mono".
        QTest::newRow("plain and with foundry")
            << QStringList{"Serif [x]", "Mono", "Serif"} << QStringList{"Serif", "Mono"};
        // Brackets in the middle of a name, or a name that is nothing but brackets, are left as
        // they are.
        QTest::newRow("brackets not at the end")
            << QStringList{"A [b] C", "[only]"} << QStringList{"A [b] C", "[only]"};
    }

    void fontFamiliesWithoutFoundries()
    {
        QFETCH(QStringList, families);
        QFETCH(QStringList, expected);
        QCOMPARE(ScreenFonts::withoutFoundries(families), expected);
    }

    // A message box, however short its text, is wide enough for its title.
    void messageBoxShowsItsTitleWhole_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("Cannot find") << "Quillon 82"
                                     << "Cannot find \"x\"";
        QTest::newRow("long title") << "A title much longer than the text of its box"
                                    << "?";
    }

    void messageBoxShowsItsTitleWhole()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QtDialogs dialogs;
        int width = 0;
        // The timer's timeouts run inside the modal loop of showMessage, which does not return
        // until the box is closed.
        QTimer poll;
        poll.setInterval(10);
        QElapsedTimer waited;
        waited.start();
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box && box->isVisible()) {
                width = box->width();
                box->accept();
            }
            // Polling stops once any box is found or after 5 s, so a box that never appears does
            // not leave the timer running.
            if (box || waited.hasExpired(5000))
                poll.stop();
        });
        poll.start();
        dialogs.showMessage({text, title, MessageIcon::None, MessageButtons::Ok});
        QVERIFY2(width > 0, "no message box showed");
        QFont bold = QApplication::font();
        bold.setBold(true);
        // The lower bound is the title's advance in the bold application font plus four of that
        // font's line heights.
        QVERIFY(width >= QFontMetrics(bold).horizontalAdvance(title) + 4 * QFontMetrics(bold).height());
    }

    // The box asking for a name is as wide as its title, however short its label.
    void textBoxShowsItsTitleWhole()
    {
        QtDialogs dialogs;
        int width = 0;
        QTimer poll;
        poll.setInterval(10);
        QElapsedTimer waited;
        waited.start();
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (box && box->isVisible()) {
                width = box->width();
                // Rejecting the box makes askText return no value, which the QVERIFY below
                // expects.
                box->reject();
            }
            if (box || waited.hasExpired(5000))
                poll.stop();
        });
        poll.start();
        const QString title = QStringLiteral("Rename Symbol");
        QVERIFY(!dialogs.askText({title, QStringLiteral("New:"), QStringLiteral("A")}));
        QVERIFY2(width > 0, "no box showed");
        QCOMPARE(width >= QtDialogs::titleWidth(title), true);
    }

    // The keys are given from 12 down to 1 and must come back in numeric order, so RecentFile10
    // follows RecentFile9 rather than RecentFile1.
    void keysInCreationOrder()
    {
        QStringList keys;
        for (int i = 12; i >= 1; --i)
            keys << QStringLiteral("RecentFile%1").arg(i);
        QStringList expected;
        for (int i = 1; i <= 12; ++i)
            expected << QStringLiteral("RecentFile%1").arg(i);
        QCOMPARE(SettingsStore::inCreationOrder(keys), expected);
    }

    // The dialog control keeps its settings from one dialog to the next and
    // leaves its file name alone when the user cancels.
    void commonDialogKeepsItsSettings()
    {
        ScriptedDialogs dialogs;
        CommonDialog dialog(dialogs);
        dialog.filter = "A |*.a|";
        dialog.defaultExt = "TXT";
        dialog.fileName = "first.a";
        dialogs.answerFileDialog(QString("/work/chosen.a"));
        QVERIFY(dialog.showOpen());
        QCOMPARE(dialog.fileName, QString("/work/chosen.a"));
        // No value queues a cancelled dialog. The check below shows that a cancel leaves fileName
        // as the open left it.
        dialogs.answerFileDialog(std::nullopt);
        QVERIFY(!dialog.showSave());
        QCOMPARE(dialog.fileName, QString("/work/chosen.a"));

        QCOMPARE(dialogs.fileDialogs().size(), 2);
        const FileDialogRequest open = dialogs.fileDialogs().at(0);
        QCOMPARE(open.mode, FileDialogMode::Open);
        // The open dialog starts from the fileName set beforehand, and the save dialog from the
        // name the open chose.
        QCOMPARE(open.fileName, QString("first.a"));
        const FileDialogRequest save = dialogs.fileDialogs().at(1);
        QCOMPARE(save.mode, FileDialogMode::Save);
        QCOMPARE(save.filter, QString("A |*.a|"));
        QCOMPARE(save.defaultExtension, QString("TXT"));
        QCOMPARE(save.fileName, QString("/work/chosen.a"));
    }

    void unansweredDialogsAreCountedAndChangeNothing()
    {
        ScriptedDialogs dialogs;
        // With no answers queued, YesNoCancel gives Cancel, YesNo gives No, and the file dialog
        // and number request give no value. All four requests are counted.
        QCOMPARE(dialogs.showMessage({"?", "t", MessageIcon::None, MessageButtons::YesNoCancel}),
                 MessageAnswer::Cancel);
        QCOMPARE(dialogs.showMessage({"?", "t", MessageIcon::None, MessageButtons::YesNo}), MessageAnswer::No);
        QVERIFY(!dialogs.showFileDialog({}));
        QVERIFY(!dialogs.askNumber({}));
        QCOMPARE(dialogs.unanswered(), 4);
    }

    void dialogsForgetAParentThatWent()
    {
        // The dialogs live in EditorState, which outlives the main window they are
        // modal to: a dialog shown after it went must not use it.
        struct Probe : ScriptedDialogs {
            using Dialogs::parentWindow;
        } dialogs;
        // Probe exposes the protected parentWindow so the test can read it.
        auto *window = new QWidget;
        dialogs.setParentWindow(window);
        QCOMPARE(dialogs.parentWindow(), window);
        delete window;
        // Deleting the widget is enough for parentWindow to return null, with no call on the
        // dialogs.
        QCOMPARE(dialogs.parentWindow(), nullptr);
    }
};

QTEST_MAIN(tst_Platform)
#include "tst_platform.moc"
