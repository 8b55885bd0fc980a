/*
 * Implements the non-blocking reachability check. start() opens one socket and arms a single-shot
 * timer. Whichever of connected, error or time-out comes first calls done(), which tears the
 * socket down and emits finished once. fromSettings() reads the address to probe.
 */
#include "shell/probe.h"

#include "core/paths.h"

#include <QSettings>
#include <QTcpSocket>

namespace tarvel::shell {

ReachabilityProbe::ReachabilityProbe(QObject* parent) : QObject(parent)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { done(false); });
}

ReachabilityProbe::~ReachabilityProbe()
{
    if (m_socket) {
        m_socket->abort();
        delete m_socket;
    }
}

void ReachabilityProbe::start(const QString& host, quint16 port, int timeoutMs)
{
    // While a probe is running, a new start is ignored until done() has run.
    if (m_socket)
        return;
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, [this] { done(true); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { done(false); });
    m_timeout.start(timeoutMs);
    m_socket->connectToHost(host, port);
}

void ReachabilityProbe::done(bool reachable)
{
    // Only the first of connected, error and time-out gets past this point; later ones find no
    // socket.
    if (!m_socket)
        return;
    m_timeout.stop();
    QTcpSocket* s = m_socket;
    m_socket = nullptr;
    // Signals are cut before abort() so the abort's own error cannot reach done() again.
    // deleteLater is used because done() may be running inside one of the socket's signals.
    s->disconnect(this);
    s->abort();
    s->deleteLater();
    Q_EMIT finished(reachable);
}

ProbeTarget ProbeTarget::fromSettings()
{
    QSettings ini(Paths::settingsFile(), QSettings::IniFormat);
    ProbeTarget t;
    const QString target =
        ini.value(QStringLiteral("MREZA/PROBA"), QStringLiteral("www.porezna-uprava.hr:80"))
            .toString()
            .trimmed();
    // The last colon splits host from port: "host:8080" gives port 8080. With no colon, or a colon
    // at position 0, the whole text is the host and the port is 80. A port that is not a number or
    // lies outside 1 to 65535 also becomes 80.
    const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
    t.host = colon > 0 ? target.left(colon) : target;
    const int port = colon > 0 ? target.mid(colon + 1).toInt() : 80;
    t.port = port > 0 && port < 65536 ? quint16(port) : quint16(80);
    return t;
}

} // namespace tarvel::shell
