#pragma once

#include "../servers/postgresql.h"
#include "app/poruka.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/paths.h"
#include "data/store.h"
#include "data/tdm.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// A program folder of its own with a fresh database, created through the data module as at a first start.
struct MasterFixture
{
    QTemporaryDir dir;
    std::unique_ptr<tarvel::data::TDM> dm;

    MasterFixture()
    {
        tarvel::Paths::setProgramFolder(dir.path());
        QDir().mkpath(dir.path() + QStringLiteral("/baze"));
        useTestServer();
        tarvel::Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 30)));
        dm = std::make_unique<tarvel::data::TDM>();
        dm->create();
    }
    ~MasterFixture()
    {
        dm.reset();
        tarvel::Clock::setFixed(QDateTime());
    }

    // Straight SQL on the fixture's own connection, to set up and read back behind the screens.
    // Through the data layer's own calls, so the same statement runs on either store.
    QSqlQuery sql(const QString& statement, const QVariantList& binds = {})
    {
        try {
            return tarvel::data::execSql(dm->connection(), statement, binds);
        } catch (const tarvel::TarvelError& e) {
            qFatal("%s: %s", qPrintable(statement), qPrintable(e.message()));
        }
    }
    QVariant scalar(const QString& statement, const QVariantList& binds = {})
    {
        try {
            return tarvel::data::scalar(dm->connection(), statement, binds);
        } catch (const tarvel::TarvelError& e) {
            qFatal("%s: %s", qPrintable(statement), qPrintable(e.message()));
        }
    }
    // The first column of every row, in the statement's order, joined by commas.
    QString joined(const QString& statement)
    {
        QStringList values;
        QSqlQuery q = sql(statement);
        while (q.next())
            values << q.value(0).toString();
        return values.join(QLatin1Char(','));
    }
    void addArticle(const QString& naziv, const QString& jmj, double cijena, double stopa, double cijenaSa)
    {
        sql(QStringLiteral("INSERT INTO CJENIK (NAZIV, JMJ, CIJENA, STOPA, CIJENA_SA) VALUES (?,?,?,?,?)"),
            {naziv, jmj, cijena, stopa, cijenaSa});
    }
    void addPlace(const QString& bnaz, const QString& novibr)
    {
        sql(QStringLiteral("INSERT INTO POSTA (BNAZ, NOVIBR) VALUES (?,?)"), {bnaz, novibr});
    }
};

// Keys go where the user's keys go: to the control that has the focus. A window that has just opened
// or closed hands the focus on through the event loop; on a busy machine that takes a moment.
// When a closed window's late deactivation leaves no window active, the one window still open gets the
// keys, as a desktop would give it the focus.
inline QWidget* keyTarget()
{
    QDeadlineTimer deadline(2000);
    for (;;) {
        if (QWidget* w = QApplication::focusWidget())
            return w;
        if (deadline.hasExpired())
            break;
        QTest::qWait(10);
    }
    QWidget* open = QApplication::activeModalWidget();
    if (!open) {
        QList<QWidget*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->inherits("QMenu") && w->windowType() != Qt::ToolTip)
                shown << w;
        if (shown.size() == 1) // more than one: nobody can say which one the user is at
            open = shown.first();
    }
    if (!open)
        return QApplication::activeWindow();
    QApplication::setActiveWindow(open);
    return open->focusWidget() ? open->focusWidget() : open;
}

inline void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* w = keyTarget();
    QVERIFY2(w, "no control has the focus");
    QTest::keyClick(w, Qt::Key(key), mods);
}

inline void type(const QString& text)
{
    QWidget* w = keyTarget();
    QVERIFY2(w, "no control has the focus");
    for (const QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClick(w, char(ch.unicode()));
        else // QTest knows only ASCII keys; a Croatian letter comes as its text
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key(ch.toUpper().unicode()), QString(ch),
                                Qt::NoModifier);
    }
}

// Runs `step` on the next modal dialog of type T as soon as it is shown (for screens opened with exec()).
template <class T> void onModal(std::function<void(T*)> step)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto deadline = std::make_shared<QDeadlineTimer>(30000); // never left to catch a later test's dialog
    QObject::connect(timer, &QTimer::timeout, [timer, step, deadline] {
        if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            // Once it closes, the screen below gets the keys again, as it would on a desktop.
            if (QWidget* below = w->parentWidget() ? w->parentWidget()->window() : nullptr)
                QObject::connect(w, &QDialog::finished, below,
                                 [below] { QApplication::setActiveWindow(below); });
            QApplication::setActiveWindow(w);
            step(w);
            if (w->isVisible()) // a failed check inside the step must not leave the test waiting
                w->reject();
        }
    });
    timer->start();
}
