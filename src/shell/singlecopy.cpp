/*
 * Keeps one running copy per key. claim() takes a lock file named by the key in the temporary
 * folder and, when it gets the lock, listens on a local socket of the same name. A later copy
 * fails the lock and wakeOther() sends "raise" to that socket, which the first copy turns into
 * activationRequested.
 */
#include "shell/singlecopy.h"

#include "core/paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

namespace tarvel::shell {

namespace {
QString defaultKey()
{
    // The key uses 12 hex digits of the SHA-1 of the program folder's path, so copies installed in
    // different folders get different keys.
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QByteArray folder = Paths::programFolder().toUtf8();
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(12));
    return exe + QLatin1Char('-') + hash;
}
} // namespace

SingleCopy::SingleCopy(const QString& key, QObject* parent)
    : QObject(parent), m_key(key.isEmpty() ? defaultKey() : key)
{
}

SingleCopy::~SingleCopy()
{
    if (m_server)
        m_server->close();
}

bool SingleCopy::claim()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    m_lock = std::make_unique<QLockFile>(QDir(dir).filePath(m_key + QStringLiteral(".lock")));
    m_lock->setStaleLockTime(0); // only a lock whose process is gone is stale
    // tryLock(0) does not wait. A held lock means another copy is running, so the lock object is
    // dropped and the other copy is woken. claim() returns false whether or not the wake
    // succeeded.
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        wakeOther();
        return false;
    }
    // A socket name left behind by a copy that ended abnormally would make listen() fail. This
    // copy holds the lock, so no live copy with this key is using the name.
    QLocalServer::removeServer(m_key);
    m_server = new QLocalServer(this);
    // UserAccessOption accepts connections only from the same user, which keeps the rule of one
    // copy per user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // Any message that contains "raise" requests activation. The socket is then
                // closed, and it deletes itself once disconnected.
                if (s->readAll().contains("raise"))
                    Q_EMIT activationRequested();
                s->disconnectFromServer();
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    // A failed listen is only logged. This copy still counts as the first, but later copies cannot
    // wake it.
    if (!m_server->listen(m_key))
        qWarning("Single copy: cannot listen on %s: %s", qPrintable(m_key),
                 qPrintable(m_server->errorString()));
    return true;
}

bool SingleCopy::wakeOther()
{
    // The first copy may still be starting: give it a few seconds to listen.
    QDeadlineTimer deadline(5000);
    // Each round tries to connect and waits up to 500 ms, then pauses 100 ms, until 5 s have
    // passed. The result is false if the first copy never starts listening.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_key);
        if (socket.waitForConnected(500)) {
            socket.write("raise\n");
            socket.waitForBytesWritten(1000);
            // Waiting for the first copy to drop the connection confirms it read the message,
            // since its readyRead handler disconnects after reading.
            socket.waitForDisconnected(1000);
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

void bringForward(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized() || !window->isVisible()) {
        // A window that was maximized before it was minimized comes back maximized; any other
        // window comes back in its normal state.
        const bool maximized = window->windowState() & Qt::WindowMaximized;
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) |
                               (maximized ? Qt::WindowMaximized : Qt::WindowNoState));
        window->show();
    }
    window->raise();
    window->activateWindow();
}

} // namespace tarvel::shell
