#include "xsession.h"

#include <QTest>

namespace {

// Where the toolbar's New button is in the main window: the first white pixel
// down the window's left edge is the highlight on the button's raised face
// (the menu bar above it has none).
QPoint newButtonCentre(const QImage &window)
{
    for (int y = 0; y < window.height(); ++y) {
        if (window.pixel(2, y) == qRgb(255, 255, 255))
            return QPoint(12, y + 11);
    }
    return {};
}

} // namespace

class tst_E2eToolbar : public QObject {
    Q_OBJECT

private slots:
    // A click on the real New button makes a second document window: typing
    // goes to the new one, and closing it leaves the first one's text.
    void newButtonMakesASecondDocument()
    {
        XSession x;
        QUILLON_REQUIRE_DISPLAY(x);
        const QString main = x.startToMainWindow();
        QVERIFY2(!main.isEmpty(), qPrintable(x.reason()));
        x.xdotool({"type", "--delay", "30", "first"});

        QPoint button;
        QVERIFY2(XSession::waitUntil([&] { return !(button = newButtonCentre(x.grab(main))).isNull(); }, 5000),
                 "the New button was not found in the main window");
        x.xdotool({"mousemove", "--window", main, QString::number(button.x()), QString::number(button.y())});
        x.xdotool({"click", "1"});
        QTest::qWait(300);
        x.xdotool({"type", "--delay", "30", "second"});
        x.xdotool({"key", "--delay", "100", "alt+e", "a"});
        x.xdotool({"key", "ctrl+c"});
        QVERIFY2(XSession::waitUntil([&] { return x.clipboard() == QLatin1String("second"); }, 5000),
                 qPrintable("the new document holds: " + x.clipboard()));

        x.xdotool({"key", "ctrl+F4"});
        QVERIFY2(XSession::waitUntil([&] { return x.windows(QStringLiteral("^Quillon 82$")).size() > 1; }, 5000),
                 "closing the changed document did not ask");
        x.xdotool({"key", "n"});
        QVERIFY(XSession::waitUntil([&] { return x.windows(QStringLiteral("^Quillon 82$")).size() == 1; }, 5000));
        x.xdotool({"key", "--delay", "100", "alt+e", "a"});
        x.xdotool({"key", "ctrl+c"});
        QVERIFY2(XSession::waitUntil([&] { return x.clipboard() == QLatin1String("first"); }, 5000),
                 qPrintable("the first document holds: " + x.clipboard()));
    }
};

QTEST_GUILESS_MAIN(tst_E2eToolbar)
#include "tst_e2e_toolbar.moc"
