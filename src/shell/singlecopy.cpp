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
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QByteArray folder = Paths::programFolder().toUtf8();
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(12));
    return exe + QLatin1Char('-') + hash;
}

QString runtimeFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(dir);
    return dir;
}
} // namespace

QString SingleCopy::lockFile() const
{
    return QDir(runtimeFolder()).filePath(m_key + QStringLiteral(".lock"));
}

QString SingleCopy::serverName() const
{
#ifdef Q_OS_WIN
    return m_key; // a named pipe of the user's session
#else
    return QDir(runtimeFolder()).filePath(m_key + QStringLiteral(".sock"));
#endif
}

QString SingleCopy::unreachableMessage()
{
    return QStringLiteral(
        "Program je već pokrenut, ali se ne javlja.\n"
        "Pričekajte da se prozor programa pojavi, ili zatvorite program koji ne odgovara pa "
        "ga pokrenite ponovno.");
}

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
    m_lock = std::make_unique<QLockFile>(lockFile());
    m_lock->setStaleLockTime(0); // only a lock whose process is gone is stale
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        m_reached = wakeOther();
        return false;
    }
    QLocalServer::removeServer(serverName());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (s->readAll().contains("raise"))
                    Q_EMIT activationRequested();
                s->disconnectFromServer();
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    if (!m_server->listen(serverName()))
        qWarning("Single copy: cannot listen on %s: %s", qPrintable(serverName()),
                 qPrintable(m_server->errorString()));
    return true;
}

bool SingleCopy::wakeOther()
{
    // The first copy may still be starting: give it a few seconds to listen.
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (socket.waitForConnected(500)) {
            socket.write("raise\n");
            socket.waitForBytesWritten(1000);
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
        const bool maximized = window->windowState() & Qt::WindowMaximized;
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) |
                               (maximized ? Qt::WindowMaximized : Qt::WindowNoState));
        window->show();
    }
    window->raise();
    window->activateWindow();
}

} // namespace tarvel::shell
