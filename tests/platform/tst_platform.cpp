#include "platform/commondialog.h"
#include "platform/qtdialogs.h"
#include "platform/settingsstore.h"
#include "scripteddialogs.h"

#include <QTest>
#include <QWidget>

class tst_Platform : public QObject {
    Q_OBJECT

private slots:
    // The program's filters, as the file dialog must show them.
    void filtersForTheFileDialog_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("assembly, trailing separator")
            << "ASM Files |*.asm| Header Files |*.inc *.h| All Files |*.*|"
            << QStringList{"ASM Files (*.asm)", "Header Files (*.inc *.h)", "All Files (*)"};
        QTest::newRow("text, no trailing separator")
            << "Text Files (*.txt)|*.txt|All Files (*.*)|*.*" << QStringList{"Text Files (*.txt)", "All Files (*)"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void filtersForTheFileDialog()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QCOMPARE(QtDialogs::nameFilters(filter), expected);
    }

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
        dialog.Filter = "A |*.a|";
        dialog.DefaultExt = "TXT";
        dialog.FileName = "first.a";
        dialogs.answerFileDialog(QString("/work/chosen.a"));
        QVERIFY(dialog.ShowOpen());
        QCOMPARE(dialog.FileName, QString("/work/chosen.a"));
        dialogs.answerFileDialog(std::nullopt);
        QVERIFY(!dialog.ShowSave());
        QCOMPARE(dialog.FileName, QString("/work/chosen.a"));

        QCOMPARE(dialogs.fileDialogs().size(), 2);
        const FileDialogRequest open = dialogs.fileDialogs().at(0);
        QCOMPARE(open.mode, FileDialogMode::Open);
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
        QCOMPARE(dialogs.showMessage({"?", "t", MessageIcon::None, MessageButtons::YesNoCancel}),
                 MessageAnswer::Cancel);
        QCOMPARE(dialogs.showMessage({"?", "t", MessageIcon::None, MessageButtons::YesNo}), MessageAnswer::No);
        QVERIFY(!dialogs.showFileDialog({}));
        QVERIFY(!dialogs.askNumber({}));
        QCOMPARE(dialogs.unanswered(), 4);
    }

    void dialogsForgetAParentThatWent()
    {
        // The dialogs live in Program, which outlives the main window they are
        // modal to: a dialog shown after it went must not use it.
        struct Probe : ScriptedDialogs {
            using Dialogs::parentWindow;
        } dialogs;
        auto *window = new QWidget;
        dialogs.setParentWindow(window);
        QCOMPARE(dialogs.parentWindow(), window);
        delete window;
        QCOMPARE(dialogs.parentWindow(), nullptr);
    }
};

QTEST_MAIN(tst_Platform)
#include "tst_platform.moc"
