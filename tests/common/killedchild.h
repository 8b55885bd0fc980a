#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <csignal>

// Runs this test executable again with `args` as a child that prints "ready" before its work and
// "<done> <microseconds>" after it, and kills it with SIGKILL `killAfterMicros` after "ready" (never
// when negative). Returns the microseconds the child reported, or -1 when it was killed first.
inline qint64 runKilledChild(const QStringList& args, qint64 killAfterMicros, const QByteArray& done)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(args);
    child.start();
    if (!child.waitForStarted(30000))
        qFatal("the child did not start");
    QByteArray out;
    while (!out.contains("ready\n")) {
        if (!child.waitForReadyRead(60000))
            qFatal("the child never got ready: %s", child.readAllStandardError().constData());
        out += child.readAllStandardOutput();
    }
    if (killAfterMicros >= 0) {
        QElapsedTimer t;
        t.start();
        while (t.nsecsElapsed() / 1000 < killAfterMicros) {
        }
        ::kill(pid_t(child.processId()), SIGKILL);
    }
    child.waitForFinished(60000);
    out += child.readAllStandardOutput();
    const QByteArray marker = done + ' ';
    const qsizetype at = out.indexOf(marker);
    return at < 0 ? -1 : out.mid(at + marker.size()).trimmed().toLongLong();
}
