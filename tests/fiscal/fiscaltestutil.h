/*
 * Helpers for the fiscal tests: running external programs and collecting their exit code and
 * output, reading and writing whole files, building a throwaway certificate set with the openssl
 * command line, and driving a local fiscal service process. pokreni is the base for openssl and
 * istekCertifikata. The path getters of Pki point at existing files only after napravi has
 * succeeded. CisServer::start must succeed before address, setMode, log or request mean anything,
 * and the last three only touch files in the work folder that start was given.
 */
#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

namespace fiscaltest {

// Outcome of one external program run. code stays -1 when the program did not start or did not
// exit normally, so callers can test the code alone.
struct Rezultat
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Feeds input to stdin and then closes the write channel, so a program that reads stdin to the end
// (such as openssl dgst) can finish. Waits up to 10 s for the start and 60 s for the exit. A
// failed start returns a default Rezultat, and a crash gives code -1 instead of an exit code.
inline Rezultat pokreni(const QString& program, const QStringList& args, const QString& cwd = {},
                        const QByteArray& input = {})
{
    QProcess p;
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return {};
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Runs openssl with dir as working directory, so relative file names in args resolve there. On
// failure it logs the whole command and stderr, and it returns true only for exit code 0.
inline bool openssl(const QString& dir, const QStringList& args)
{
    const Rezultat r = pokreni(QStringLiteral("openssl"), args, dir);
    if (r.code != 0)
        qWarning("openssl %s: %s", qPrintable(args.join(' ')), r.err.constData());
    return r.code == 0;
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty file look
// the same to callers.
inline QByteArray procitaj(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file's contents. If the open fails, nothing is written and nothing is reported.
inline void zapisi(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

// A certificate's notAfter as the openssl command line reads it ("notAfter=Mar  5 12:00:00 2027 GMT").
inline QDateTime istekCertifikata(const QString& pem)
{
    const Rezultat r = pokreni(QStringLiteral("openssl"), {"x509", "-enddate", "-noout", "-in", pem});
    // section('=', 1) keeps the text after the first '=', simplified() folds the double blank
    // before a one-digit day ("Mar  5" to "Mar 5"), and removing " GMT" leaves "Mar 5 12:00:00
    // 2027", which fits the format below. The C locale makes the English month names parse
    // whatever the system locale is.
    const QString text =
        QString::fromLatin1(r.out).section('=', 1).simplified().remove(QStringLiteral(" GMT"));
    const QDateTime t = QLocale::c().toDateTime(text, QStringLiteral("MMM d HH:mm:ss yyyy"));
    // toDateTime yields a local time, so the parsed date and time are stamped again as UTC, which
    // is how openssl prints them. When openssl fails, the date is invalid and so is the result.
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

// A small PKI made by the openssl command line: a CA, a signing certificate, a server certificate
// for 127.0.0.1, a second CA nobody trusts with its own server certificate, and the PKCS#12 files.
struct Pki
{
    // Set by napravi. Every getter appends a fixed file name to it.
    QString dir;
    QString ca() const { return dir + "/ca.pem"; }
    QString kljuc() const { return dir + "/potpis.key"; }
    QString cert() const { return dir + "/potpis.pem"; }
    QString p12Moderni() const { return dir + "/moderni.p12"; }
    QString p12Legacy() const { return dir + "/legacy.p12"; }
    QString p12Lanac() const { return dir + "/lanac.p12"; }
    QString serverCert() const { return dir + "/server.pem"; }
    QString serverKljuc() const { return dir + "/server.key"; }
    QString stranaServerCert() const { return dir + "/strani-server.pem"; }
    QString stranaServerKljuc() const { return dir + "/strani-server.key"; }
    // One password protects all three PKCS#12 files, and tests pass it back when they open them.
    static QString lozinka() { return QStringLiteral("Tajna&Lozinka1"); }

    // The order matters: server.ext is written before the server certificates read it, both CAs
    // exist before anything is signed with them, and potpis.key/potpis.pem exist before the
    // exports. The && chain stops at the first failing openssl call and returns false. Keys are
    // unencrypted (-nodes) and all certificates are valid for 30 days.
    bool napravi(const QString& folder)
    {
        dir = folder;
        QDir().mkpath(dir);
        zapisi(dir + "/server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        const QString pass = "pass:" + lozinka();
        // Self-signed RSA 2048 certificate marked as a CA that may sign certificates, written as
        // name.key and name.pem.
        auto ca = [&](const QString& name, const QString& cn) {
            return openssl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key",
                                 "-out", name + ".pem", "-days", "30", "-subj", "/CN=" + cn, "-addext",
                                 "basicConstraints=critical,CA:TRUE", "-addext",
                                 "keyUsage=critical,keyCertSign,cRLSign"});
        };
        auto issued = [&](const QString& name, const QString& cn, const QString& caName, const QString& ext) {
            QStringList sign = {"x509",        "-req",          "-in",
                                name + ".csr", "-CA",           caName + ".pem",
                                "-CAkey",      caName + ".key", "-CAcreateserial",
                                "-out",        name + ".pem",   "-days",
                                "30"};
            if (!ext.isEmpty())
                sign << "-extfile" << ext;
            return openssl(dir, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                                 name + ".csr", "-subj", "/CN=" + cn}) &&
                   openssl(dir, sign);
        };
        // strani-server is signed by strani-ca, which no trust file made here contains.
        // moderni.p12 uses openssl's default encryption, legacy.p12 the older -legacy algorithms,
        // and lanac.p12 also carries ca.pem as the chain.
        return ca("ca", "Tarvel Test CA") && ca("strani-ca", "Nepoznati CA") &&
               issued("potpis", "Tarvel Potpis", "ca", {}) &&
               issued("server", "127.0.0.1", "ca", "server.ext") &&
               issued("strani-server", "127.0.0.1", "strani-ca", "server.ext") &&
               openssl(dir, {"pkcs12", "-export", "-inkey", "potpis.key", "-in", "potpis.pem", "-out",
                             "moderni.p12", "-passout", pass}) &&
               openssl(dir, {"pkcs12", "-export", "-legacy", "-inkey", "potpis.key", "-in", "potpis.pem",
                             "-out", "legacy.p12", "-passout", pass}) &&
               openssl(dir, {"pkcs12", "-export", "-inkey", "potpis.key", "-in", "potpis.pem", "-certfile",
                             "ca.pem", "-out", "lanac.p12", "-passout", pass});
    }
};

// The stand-in fiscal service of tests/servers, run for one test case or class.
class CisServer
{
public:
    // Stops the process even when a test fails early, so no server outlives the test object.
    ~CisServer() { stop(); }

    // Runs the Python script from the source tree and waits for its first stdout line, "PORT <n>",
    // polling up to 100 times at 100 ms (about 10 s). It returns false if the process did not
    // start, if the line is missing, or if the port is not positive.
    bool start(const QString& work, const QString& cert, const QString& key, const QString& trustedCa)
    {
        m_work = work;
        QDir().mkpath(work);
        // Debian's interpreter, which the package list installs; another python3 may come first on PATH.
        m_proc.setProgram(QStringLiteral("/usr/bin/python3"));
        m_proc.setArguments({QStringLiteral(TARVEL_SOURCE_DIR "/tests/servers/fiscal-cis-server.py"),
                             "--cert", cert, "--key", key, "--trusted-ca", trustedCa, "--work", work});
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start();
        if (!m_proc.waitForStarted(10000))
            return false;
        QByteArray line;
        // Partial reads are collected until a newline arrives, so a line split across reads still
        // parses.
        for (int i = 0; i < 100 && !line.contains('\n'); ++i) {
            m_proc.waitForReadyRead(100);
            line += m_proc.readAllStandardOutput();
        }
        if (!line.startsWith("PORT "))
            return false;
        // mid(5) skips "PORT ": "PORT 41235\n" gives 41235.
        m_port = line.mid(5).trimmed().toInt();
        return m_port > 0;
    }
    // Closes the process's stdin first and gives it 5 s to exit by itself. Only then does it kill
    // the process and wait up to 2 s more.
    void stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(5000)) {
            m_proc.kill();
            m_proc.waitForFinished(2000);
        }
    }
    int port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // Replaces mode.json in the work folder. Tests set it before the call whose answer it should
    // shape.
    void setMode(const QJsonObject& mode) { zapisi(m_work + "/mode.json", QJsonDocument(mode).toJson()); }
    // One JSON object per non-empty line of log.jsonl. A line that is not a JSON object gives an
    // empty object, and a missing file gives an empty list.
    QList<QJsonObject> log() const
    {
        QList<QJsonObject> entries;
        for (const QByteArray& line : procitaj(m_work + "/log.jsonl").split('\n'))
            if (!line.trimmed().isEmpty())
                entries << QJsonDocument::fromJson(line).object();
        return entries;
    }
    // Body of the n-th request as saved in the work folder. n comes from the "n" field of a log
    // entry.
    QByteArray request(int n) const { return procitaj(m_work + QStringLiteral("/request-%1.xml").arg(n)); }

private:
    QProcess m_proc;
    QString m_work;
    int m_port = 0;
};

} // namespace fiscaltest
