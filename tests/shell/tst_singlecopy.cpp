/*
 * Tests the single-copy guard across separate processes: a helper executable given a lock key, and
 * the built program under a virtual X server. The helper reports on standard output, with a line
 * starting "first" when it holds the lock and a "raised" line when a later copy wakes it.
 * waitForLine reads those lines while the tests start further copies with the same key. Tests that
 * control XDG_RUNTIME_DIR give each process a private owner-only folder for the lock. The last
 * test runs a copy of the program under Xvfb and checks window stacking with xdotool and xwininfo.
 */
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

// Two real processes: the helper around SingleCopy, and the program itself under Xvfb.
class TstSingleCopy : public QObject
{
    Q_OBJECT

    static QString uniqueKey()
    {
        // A random 12-character suffix keeps keys, and so lock files, apart between runs and
        // between tests.
        return QStringLiteral("tst-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    }

    // Reads lines until one starts with line after trimming, or until ms has passed. It waits at
    // most 100 ms per round so the deadline is checked regularly. It returns false early once the
    // process has ended with no full line left. Lines read before the match are consumed and lost.
    static bool waitForLine(QProcess& p, const QByteArray& line, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (p.canReadLine() || p.waitForReadyRead(100)) {
                while (p.canReadLine())
                    if (p.readLine().trimmed().startsWith(line))
                        return true;
            }
            if (p.state() == QProcess::NotRunning && !p.canReadLine())
                return false;
        }
        return false;
    }

    // Starts program, waits up to 30 s and returns its standard output. A default-constructed
    // environment is empty, so in that case the inherited environment is kept.
    static QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {})
    {
        QProcess p;
        if (!env.isEmpty())
            p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(30000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

private Q_SLOTS:
    void secondCopyWakesFirst()
    {
        const QString key = uniqueKey();
        QProcess first;
        first.start(QStringLiteral(HELPER_EXE), {key});
        // The test waits until the first helper holds the lock before starting the second, so the
        // two do not race for it.
        QVERIFY(waitForLine(first, "first", 30000));

        QProcess second;
        second.start(QStringLiteral(HELPER_EXE), {key});
        QVERIFY(second.waitForFinished(30000));
        // The second copy leaves with code 3, distinct from the 4 that an unanswered first copy
        // causes below.
        QCOMPARE(second.exitCode(), 3);
        QVERIFY(second.readAllStandardOutput().isEmpty()); // no window, nothing of its own

        QVERIFY(first.waitForReadyRead(30000) || first.canReadLine());
        // The first copy reports that it was raised, not minimized and visible, and then ends on
        // its own with 0.
        QCOMPARE(first.readLine().trimmed(), QByteArray("raised minimized=0 visible=1"));
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
    }

    // The lock lies in the user's own runtime folder: a file another user planted under the old name
    // in the shared temporary folder changes nothing.
    void lockLivesInTheUsersRuntimeFolder()
    {
        const QString key = uniqueKey();
        QTemporaryDir runtime;
        // The folder is restricted to its owner, the way a user's runtime folder is.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile planted(QDir::tempPath() + QLatin1Char('/') + key + QStringLiteral(".lock"));
        QVERIFY(planted.open(QIODevice::WriteOnly));
        // The planted file carries this test's own live pid, so a lock that looks held sits under
        // the key's name in the temporary folder.
        planted.write(QByteArray::number(QCoreApplication::applicationPid()) + "\nhelper\nlocalhost\n");
        planted.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(HELPER_EXE), {key});
        // The helper prints the folder it locks in after "first", and that folder must be the
        // runtime folder, not the temporary one.
        QVERIFY(waitForLine(first, "first " + QFile::encodeName(runtime.path()), 30000));
        QVERIFY(QFileInfo::exists(runtime.filePath(key + QStringLiteral(".lock"))));
        // Only the lock's location was under test, so the helper is killed. The planted file lies
        // outside the temporary dir and is removed by hand.
        first.kill();
        first.waitForFinished(30000);
        planted.remove();
    }

    // The first copy holds its lock but does not answer: the second says so instead of leaving
    // without a word.
    void unansweredFirstCopyIsReported()
    {
        const QString key = uniqueKey();
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QLockFile held(runtime.filePath(key + QStringLiteral(".lock")));
        // tryLock(0) takes the lock in this process without waiting. This process never answers
        // the helper, so it acts as a silent first copy.
        QVERIFY(held.tryLock(0));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(HELPER_EXE), {key});
        QVERIFY(second.waitForFinished(30000));
        // Exit code 4 and a message containing "ne javlja" report the silent first copy instead of
        // ending quietly.
        QCOMPARE(second.exitCode(), 4);
        QVERIFY(QString::fromLocal8Bit(second.readAllStandardOutput()).contains(QStringLiteral("ne javlja")));
    }

    // A copy that died leaves a lock behind; the next start is the first copy all the same.
    void staleLockIsTakenOver()
    {
        const QString key = uniqueKey();
        QProcess first;
        first.start(QStringLiteral(HELPER_EXE), {key});
        QVERIFY(waitForLine(first, "first", 30000));
        // kill ends the helper without any cleanup, so its lock file stays behind.
        first.kill();
        QVERIFY(first.waitForFinished(30000));

        QProcess next;
        next.start(QStringLiteral(HELPER_EXE), {key});
        // A new helper with the same key still reports first, so the dead process's lock was taken
        // over.
        QVERIFY(waitForLine(next, "first", 30000));
        next.kill();
        next.waitForFinished(30000);
    }

    // The program itself: a second start under X brings the first window forward and shows none.
    void realProgramUnderXvfb()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        // The test is skipped rather than failed where the X tools are missing.
        if (xvfb.isEmpty() || xdotool.isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty())
            QSKIP("Xvfb, xdotool and xmessage are needed");
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/program/");
        QVERIFY(QDir().mkpath(folder));
        // The program runs from a copy in a fresh temporary folder, and HOME and XDG_CONFIG_HOME
        // below point inside it too, so both copies share one fresh setup.
        const QString exe = folder + QStringLiteral("tarvelstat");
        QVERIFY(QFile::copy(QStringLiteral(TARVELSTAT_EXE), exe));
        QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);

        QProcess x;
        // -displayfd 1 makes Xvfb choose a free display number and write it to standard output,
        // where it is read below; -nolisten tcp keeps the server local.
        x.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
        QVERIFY(x.waitForReadyRead(30000));
        // Only the number is written, so the display name is ":" followed by it.
        const QString display = QStringLiteral(":") + QString::fromLatin1(x.readLine().trimmed());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));

        // Lists the ids of windows whose title is exactly the program's main title; the anchors
        // rule out partial matches.
        auto windows = [&] {
            return run(xdotool,
                       {QStringLiteral("search"), QStringLiteral("--name"),
                        QStringLiteral("^Evidencija računa i naplate$")},
                       env)
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(exe, {});
        QVERIFY(first.waitForStarted());
        // Exactly one main window must exist once the first copy is up.
        QTRY_COMPARE_WITH_TIMEOUT(windows().size(), 1, 30000);
        // Once the splash is gone, another program's window covers it.
        QTest::qWait(3500);
        QProcess cover;
        cover.setProcessEnvironment(env);
        cover.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("900x600+0+0"),
                                                 QStringLiteral("prekrivam")});
        // Returns whichever of the two windows xwininfo lists first, which is the higher one, or
        // an empty string while neither is listed yet.
        auto topmost = [&] {
            // xwininfo lists the root's children top-most first.
            const QStringList lines =
                run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")}, env)
                    .split(QLatin1Char('\n'));
            for (const QString& l : lines) {
                if (l.contains(QStringLiteral("\"Evidencija računa i naplate\"")))
                    return QStringLiteral("program");
                if (l.contains(QStringLiteral("\"xmessage\"")))
                    return QStringLiteral("cover");
            }
            return QString();
        };
        // The test waits until the cover is above the program, so the later check proves that the
        // second start raised it.
        QTRY_COMPARE_WITH_TIMEOUT(topmost(), QStringLiteral("cover"), 30000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(exe, {});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        // The second copy ends normally with 0 and adds no window, while the first keeps running
        // and comes back on top.
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(windows().size(), 1);
        QCOMPARE(first.state(), QProcess::Running);
        QTRY_COMPARE_WITH_TIMEOUT(topmost(), QStringLiteral("program"), 30000);

        cover.kill();
        cover.waitForFinished(30000);
        // The program is asked to end first and killed only if it has not ended within 30 s.
        first.terminate();
        if (!first.waitForFinished(30000)) {
            first.kill();
            first.waitForFinished(30000);
        }
        x.terminate();
        x.waitForFinished(30000);
    }
};

QTEST_GUILESS_MAIN(TstSingleCopy)
#include "tst_singlecopy.moc"
