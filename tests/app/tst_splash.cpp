/*
 * Checks the splash dialog: its title, size and widget geometries, and that it has no minimize or
 * maximize buttons. Focus starts on the picture, so Return does not press Continue. A click on
 * Continue emits continueRequested while the splash is still visible, and only then does the
 * splash hide.
 */
#include "app/frmsplash.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class tst_Splash : public QObject {
    Q_OBJECT

private slots:
    void layout()
    {
        // Registers the resource collection named resources, so that Pic's 400 by 350 picture can
        // load.
        Q_INIT_RESOURCE(resources);
        frmSplash splash;
        QCOMPARE(splash.windowTitle(), QString("Quillon"));
        QCOMPARE(splash.size(), QSize(401, 352));
        QCOMPARE(splash.cmdOK->text(), QString("Continue..."));
        QCOMPARE(splash.cmdOK->geometry(), QRect(160, 280, 81, 17));
        // With cmdOK neither default nor autoDefault, Return has no button to press.
        QVERIFY(!splash.cmdOK->isDefault());
        QVERIFY(!splash.cmdOK->autoDefault());
        QCOMPARE(splash.lblNfo->geometry(), QRect(136, 216, 137, 17));
        QVERIFY(!splash.lblNfo->text().isEmpty());
        QCOMPARE(splash.Pic->pixmap().size(), QSize(400, 350));
        QVERIFY(!(splash.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(splash.windowFlags() & Qt::WindowMinimizeButtonHint));
    }

    void picHasTheFocusAndEnterDoesNotContinue()
    {
        frmSplash splash;
        QSignalSpy continued(&splash, &frmSplash::continueRequested);
        splash.show();
        QVERIFY(QTest::qWaitForWindowActive(&splash));
        QCOMPARE(QApplication::focusWidget(), splash.Pic);
        // Return goes to the focused picture; no continueRequested may follow and the splash stays
        // up.
        QTest::keyClick(&splash, Qt::Key_Return);
        QCOMPARE(continued.count(), 0);
        QVERIFY(splash.isVisible());
    }

    void continueAsksForTheMainWindowThenCloses()
    {
        frmSplash splash;
        splash.show();
        bool visibleWhenAsked = false;
        // The lambda records visibility at the moment of the signal, so the check below fails if
        // the splash hides before asking for the main window.
        connect(&splash, &frmSplash::continueRequested, this, [&] { visibleWhenAsked = splash.isVisible(); });
        QTest::mouseClick(splash.cmdOK, Qt::LeftButton);
        QVERIFY2(visibleWhenAsked, "the main window is shown before the splash closes");
        QVERIFY(!splash.isVisible());
    }
};

QTEST_MAIN(tst_Splash)
#include "tst_splash.moc"
