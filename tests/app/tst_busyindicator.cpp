// The busy indicator of a long network step: the window stays painted and counts the seconds while the
// step waits, and no key, click or close reaches the program until the step ends.
#include "app/busyindicator.h"
#include "core/waiting.h"
#include "fixture.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QtTest>

using namespace tarvel;
using app::BusyIndicator;

namespace {

// A window that counts what reaches it.
class Seen : public QWidget
{
public:
    int paints = 0, keys = 0, closes = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void closeEvent(QCloseEvent* e) override
    {
        ++closes;
        e->ignore();
    }
};

// What a network step does while it waits for an answer: nothing but ticks.
void waitAsAStepDoes(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QThread::msleep(10);
        Waiting::tick();
    }
}

} // namespace

class TestBusyIndicator : public QObject
{
    Q_OBJECT
    AppFixture fx;

private Q_SLOTS:
    void paintsCountsAndHoldsInputOff()
    {
        Seen w;
        w.resize(600, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QString shown;
        {
            BusyIndicator busy(&w, QStringLiteral("Slanje računa e-poštom"));
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            const int paints = w.paints;
            // the user types, clicks the window's close button and something asks for a repaint
            QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QCoreApplication::postEvent(&w, new QCloseEvent);
            QTimer::singleShot(200, &w, [&w] { w.update(); });
            waitAsAStepDoes(1300);
            QVERIFY(busy.panel()->isVisible());
            shown = busy.panel()->findChild<QLabel*>()->text();
            QCOMPARE(shown, QStringLiteral("Slanje računa e-poštom... 1 s"));
            QVERIFY(w.paints > paints);
            QCOMPARE(w.keys, 0);
            QCOMPARE(w.closes, 0);
        }
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!w.findChild<QWidget*>(QStringLiteral("BusyIndicator")));
        // after the step, input reaches the window again
        QTest::keyClick(&w, Qt::Key_A);
        QCOMPARE(w.keys, 1);
        Waiting::tick(); // no indicator: nothing happens
    }

    // Outside a wait (a notice within the step's scope) keys go where they belong.
    void keysOutsideTheWait()
    {
        Seen w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        BusyIndicator busy(&w, QStringLiteral("Fiskalizacija računa u tijeku"));
        QTest::keyClick(&w, Qt::Key_A);
        QCOMPARE(w.keys, 1);
        busy.hidePanel();
        QVERIFY(!busy.panel()->isVisible());
    }
};

QTEST_MAIN(TestBusyIndicator)
#include "tst_busyindicator.moc"
