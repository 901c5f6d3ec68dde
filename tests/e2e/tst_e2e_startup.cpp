#include "xsession.h"

#include <QTest>

// The real program on a real (virtual) display, driven by xdotool as a person would.
class tst_E2eStartup : public QObject {
    Q_OBJECT

private slots:
    void splashMainWindowTypeAndClose()
    {
        XSession x;
        QUILLON_REQUIRE_DISPLAY(x);
        QVERIFY2(x.startProgram(), "the program under test (QUILLON_BINARY) did not start");

        // As long as a start on a busy machine may take.
        const QString splash = x.waitForWindow(QStringLiteral("^Quillon$"), 60000);
        QVERIFY2(!splash.isEmpty(), "the splash window did not show");
        QVERIFY(x.windows(QStringLiteral("^Quillon 82$")).isEmpty());
        QVERIFY(x.xdotool({"getwindowgeometry", splash}).contains(QLatin1String("401x352")));

        // "Continue..." sits at 160,280 (81 x 17) in the splash.
        x.xdotool({"mousemove", "--window", splash, "200", "288", "click", "1"});
        const QString main = x.waitForWindow(QStringLiteral("^Quillon 82$"));
        QVERIFY2(!main.isEmpty(), "the main window did not show");
        QVERIFY2(x.waitForNoWindow(QStringLiteral("^Quillon$")), "the splash stayed");
        QVERIFY(XSession::waitUntil(
            [&] {
                return x.run("xprop", {"-id", main, "_NET_WM_STATE"}).contains("_NET_WM_STATE_MAXIMIZED_VERT");
            },
            5000));

        // The document has the focus: typed text lands in it. Select All and
        // Copy by their access keys, then read the clipboard as another program.
        x.xdotool({"windowactivate", "--sync", main});
        x.xdotool({"type", "--delay", "30", "ld a,5"});
        x.xdotool({"key", "--delay", "100", "alt+e", "a"});
        x.xdotool({"key", "ctrl+c"});
        QVERIFY2(XSession::waitUntil([&] { return x.clipboard() == QLatin1String("ld a,5"); }, 5000),
                 qPrintable("clipboard holds: " + x.clipboard()));

        // Ctrl+F4 closes the document; the changed text asks first: No.
        x.xdotool({"key", "ctrl+F4"});
        QVERIFY2(XSession::waitUntil([&] { return x.windows(QStringLiteral("^Quillon 82$")).size() > 1; }, 5000),
                 "closing the changed document did not ask");
        x.xdotool({"key", "n"});
        QVERIFY2(XSession::waitUntil([&] { return x.windows(QStringLiteral("^Quillon 82$")).size() == 1; }, 5000),
                 "the prompt stayed");

        // The main window's own menus: File opens, there is no Edit menu.
        const QStringList before = x.programWindows();
        x.xdotool({"key", "alt+e"});
        QTest::qWait(500);
        QCOMPARE(x.programWindows(), before);
        x.xdotool({"key", "alt+f"});
        QVERIFY2(XSession::waitUntil([&] { return x.programWindows().size() > before.size(); }, 3000),
                 "the main window's File menu did not open");

        // Its Exit ends the program at once.
        x.xdotool({"key", "x"});
        QVERIFY2(x.program().waitForFinished(5000), "File > Exit did not end the program");
        QCOMPARE(x.program().exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_E2eStartup)
#include "tst_e2e_startup.moc"
