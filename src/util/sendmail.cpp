/*
 * Checks the account and the addresses, reads every attachment into memory, then builds one
 * libcurl SMTP transfer. It sets the URL and TLS policy from the account, the envelope sender and
 * recipient, the headers, and a MIME body: a UTF-8 text part followed by the attachments in the
 * given order. The transfer runs through performWaiting so the window keeps ticking. A failure is
 * mapped, first by curl code and then by the server's reply code, to a TarvelError with a Croatian
 * message. Header text passes through oneLine, encodeHeaderWord and mailbox so names and subjects
 * cannot break the header layout.
 */
#include "util/sendmail.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/paths.h"
#include "data/opci.h"
#include "util/tls.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace tarvel::util {

namespace {

// Marked noreturn, so the switch cases at the end of SendMail that call it need no break.
[[noreturn]] void fail(const QString& message, ErrorKind kind = ErrorKind::Other)
{
    throw TarvelError(kind, message);
}

// Header values never carry line breaks: a name or subject with one could add headers of its own.
QString oneLine(QString s)
{
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s.trimmed();
}

// Only printable ASCII, 0x20 to 0x7e, passes. A tab or any accented letter sends the text to
// encoding instead.
bool plainAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Requires exactly one "@" with at least one character on each side. Whitespace (CR and LF
// included), angle brackets, parentheses, square brackets, backslash, comma, semicolon, colon and
// quotes are refused, so an address cannot close the "<...>" it is put in or add a second
// recipient.
bool validAddress(const QString& a)
{
    static const QRegularExpression re(
        QStringLiteral("^[^\\s<>()\\[\\]\\\\,;:\"@]+@[^\\s<>()\\[\\]\\\\,;:\"@]+$"));
    return re.match(a).hasMatch();
}

// Runs curl_global_init once per process, however many sends or threads come, before the first
// handle is made.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One deleter for three libcurl types; unique_ptr picks the overload by its pointer type.
struct CurlDeleter
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// curl_slist_append returns the list's head, usually the pointer already held. Calling release()
// before reset() keeps reset from freeing the list it has just been handed back. On failure the
// old list stays owned and is freed during the throw.
void append(std::unique_ptr<curl_slist, CurlDeleter>& list, const QString& line)
{
    curl_slist* l = curl_slist_append(list.get(), line.toUtf8().constData());
    if (!l)
        fail(QStringLiteral("Slanje e-pošte nije uspjelo: nema dovoljno memorije."));
    list.release();
    list.reset(l);
}

// The C locale gives the English day and month names the Date header uses. The offset is in
// seconds: 7200 becomes 120 minutes and "+0200", and -5400 becomes -90 and "-0130".
QString rfc2822Date(const QDateTime& t)
{
    const QLocale c = QLocale::c();
    const int offset = t.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    return c.toString(t, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone;
}

} // namespace

// Host and port are trimmed; user and password are taken exactly as stored.
MailAccount MailAccount::fromCompany(const data::OpciPodaci& opci)
{
    MailAccount a;
    a.host = opci.eHost.trimmed();
    a.port = opci.ePort.trimmed();
    a.user = opci.eUsername;
    a.password = opci.ePassword;
    a.caFile = caFromSettings();
    return a;
}

// A missing key yields an empty string, for which trustAlso changes nothing.
QString MailAccount::caFromSettings()
{
    return QSettings(Paths::settingsFile(), QSettings::IniFormat)
        .value(QStringLiteral("SMTP/CA"))
        .toString()
        .trimmed();
}

QString encodeHeaderWord(const QString& text)
{
    if (plainAscii(text))
        return text;
    // Encoded words of at most 75 characters, cut between whole characters.
    QStringList words;
    QByteArray chunk;
    auto flush = [&] {
        if (!chunk.isEmpty())
            words << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) +
                         QStringLiteral("?=");
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character, so no encoded word ends in half of it.
        qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        i += n - 1;
        // The limit 63 is 75 minus the 12 characters of "=?UTF-8?B?" and "?=", and (n + 2) / 3 * 4
        // is the Base64 length of n bytes. For example, a 45-byte chunk (60 characters) plus a
        // 2-byte letter would make 47 bytes and 64 characters, so the chunk is flushed first.
        if ((chunk.size() + bytes.size() + 2) / 3 * 4 > 75 - 12)
            flush();
        chunk += bytes;
    }
    flush();
    return words.join(QLatin1Char(' '));
}

QString mailbox(const QString& address, const QString& name)
{
    const QString n = oneLine(name);
    if (n.isEmpty())
        return QLatin1Char('<') + address + QLatin1Char('>');
    QString shown;
    // A plain ASCII name is quoted with backslash and quote escaped: Ana "A" becomes "Ana \"A\"".
    // An empty name gives just "<address>".
    if (plainAscii(n)) {
        QString q = n;
        q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        q.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        shown = QLatin1Char('"') + q + QLatin1Char('"');
    } else {
        shown = encodeHeaderWord(n);
    }
    return shown + QStringLiteral(" <") + address + QLatin1Char('>');
}

void SendMail(const MailAccount& account, const QString& subject, const QString& messageText,
              const QString& attachmentFile, const QString& toAddress, const QString& toName,
              const QString& fromAddress, const QString& fromName)
{
    // Wraps the one file in a list; every check and the sending happen in the list overload.
    SendMail(account, subject, messageText, QStringList{attachmentFile}, toAddress, toName, fromAddress,
             fromName);
}

void SendMail(const MailAccount& account, const QString& subject, const QString& messageText,
              const QStringList& attachmentFiles, const QString& toAddress, const QString& toName,
              const QString& fromAddress, const QString& fromName)
{
    const QString host = account.host.trimmed();
    const QString portText = account.port.trimmed();
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    // The regex allows at most five digits, so toInt cannot overflow. Anything else becomes 0 and
    // fails the range check, as "99999" does.
    const int port = digits.match(portText).hasMatch() ? portText.toInt() : 0;
    if (port < 1 || port > 65535)
        fail(QStringLiteral("Neispravan port poslužitelja e-pošte: \"%1\". Upišite broj porta (npr. 587).")
                 .arg(account.port));
    // Whitespace, "/", "@", "?" and "#" would change the URL built below, so such a host is
    // refused first.
    if (host.isEmpty() || host.contains(QRegularExpression(QStringLiteral("[\\s/@?#]"))))
        fail(QStringLiteral("Neispravan poslužitelj e-pošte: \"%1\".").arg(account.host));
    const QString to = toAddress.trimmed(), from = fromAddress.trimmed();
    if (!validAddress(to))
        fail(QStringLiteral("Neispravna adresa primatelja e-pošte: \"%1\".").arg(toAddress));
    if (!validAddress(from))
        fail(QStringLiteral("Neispravna adresa pošiljatelja e-pošte: \"%1\".").arg(fromAddress));

    // Every attachment is read before any connection, so an unreadable file fails without
    // contacting the server. The list stays index-aligned with attachmentFiles for the MIME loop.
    QList<QByteArray> attachments;
    for (const QString& attachmentFile : attachmentFiles) {
        QFile file(attachmentFile);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Privitak %1 nije moguće pročitati: %2")
                     .arg(attachmentFile, file.errorString()));
        attachments << file.readAll();
    }

    globalInit();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        fail(QStringLiteral("Slanje e-pošte nije uspjelo: biblioteka za slanje nije pokrenuta."));
    CURL* c = curl.get();

    // Auto means implicit TLS only on port 465; other ports such as 587 start in the clear and use
    // STARTTLS.
    const bool implicitTls =
        account.tls == MailAccount::Tls::Implicit || (account.tls == MailAccount::Tls::Auto && port == 465);
    const QString urlHost =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), urlHost)
                               .arg(port)
                               .toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(account.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(account.timeoutMs));
    // The response time-out is in seconds, taken from the overall time-out and clamped to 1..60:
    // the default 120000 ms gives 60, and 500 ms gives 1.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     long(std::max(1, std::min(60, account.timeoutMs / 1000))));
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);

    // A password never crosses the network in clear: with a login TLS is a must, without one it is
    // used whenever the server offers it.
    const bool login = !account.user.isEmpty() || !account.password.isEmpty();
    // With a login STARTTLS is required and the transfer fails without it; otherwise it is only
    // attempted.
    if (!implicitTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(login ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Declared here so the bundle outlives performWaiting, as trustAlso requires.
    QByteArray trusted;
    trustAlso(c, account.caFile, trusted);
    const QByteArray user = account.user.toUtf8(), password = account.password.toUtf8();
    if (login) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }

    // The envelope carries bare addresses in angle brackets; the display names appear only in the
    // header lines.
    const QByteArray mailFrom = (QLatin1Char('<') + from + QLatin1Char('>')).toUtf8();
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
    std::unique_ptr<curl_slist, CurlDeleter> rcpt;
    append(rcpt, QLatin1Char('<') + to + QLatin1Char('>'));
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());

    const QDateTime now = Clock::now();
    std::unique_ptr<curl_slist, CurlDeleter> headers;
    append(headers, QStringLiteral("Date: ") + rfc2822Date(now));
    append(headers, QStringLiteral("From: ") + mailbox(from, fromName));
    append(headers, QStringLiteral("To: ") + mailbox(to, toName));
    append(headers, QStringLiteral("Subject: ") + encodeHeaderWord(oneLine(subject)));
    // Combines milliseconds since the epoch, 64 random bits in hex, and the sender's domain, which
    // validAddress guarantees follows the only "@".
    append(headers, QStringLiteral("Message-ID: <%1.%2@%3>")
                        .arg(now.toMSecsSinceEpoch())
                        .arg(QRandomGenerator::global()->generate64(), 0, 16)
                        .arg(from.section(QLatin1Char('@'), 1)));
    append(headers, QStringLiteral("X-Priority: 1 (Highest)"));
    append(headers, QStringLiteral("X-MSMail-Priority: High"));
    append(headers, QStringLiteral("Importance: High"));
    append(headers, QStringLiteral("Priority: urgent"));
    append(headers, QStringLiteral("Disposition-Notification-To: ") + mailbox(from, fromName));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, CurlDeleter> mime(curl_mime_init(c));
    const QByteArray body = messageText.toUtf8();
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_data(part, body.constData(), size_t(body.size()));
    curl_mime_type(part, "text/plain; charset=UTF-8");
    // The text part is quoted-printable and attachments are base64. The MIME type is chosen
    // case-insensitively from the extension, with application/octet-stream for anything other than
    // .pdf and .xml.
    curl_mime_encoder(part, "quoted-printable");
    for (int i = 0; i < attachments.size(); ++i) {
        const QString fileName = QFileInfo(attachmentFiles.at(i)).fileName();
        part = curl_mime_addpart(mime.get());
        curl_mime_data(part, attachments.at(i).constData(), size_t(attachments.at(i).size()));
        // The file name passes through oneLine, so a line break in it cannot split the part's
        // headers.
        const QByteArray name = oneLine(fileName).toUtf8();
        curl_mime_filename(part, name.constData());
        curl_mime_type(part, fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? "application/pdf"
                             : fileName.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)
                                 ? "application/xml"
                                 : "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    const CURLcode rc = performWaiting(c);
    if (rc == CURLE_OK)
        return;
    // This is the last reply code, 0 when none came. It decides the message only when the curl
    // code has no case of its own.
    long reply = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    const QString where = QStringLiteral("%1:%2").arg(host).arg(port);
    const QString detail = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    // Each case throws. Certificate and handshake failures share one message that carries
    // libcurl's detail.
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
        fail(QStringLiteral("Poslužitelj e-pošte %1 nije pronađen.").arg(host));
    case CURLE_COULDNT_CONNECT:
        fail(QStringLiteral("Nije moguće spojiti se na poslužitelj e-pošte %1.").arg(where));
    case CURLE_OPERATION_TIMEDOUT:
        fail(QStringLiteral("Poslužitelj e-pošte %1 ne odgovara (isteklo je vrijeme čekanja).").arg(where));
    case CURLE_LOGIN_DENIED:
        fail(QStringLiteral("Poslužitelj e-pošte %1 odbio je prijavu. Provjerite korisničko ime i lozinku.")
                 .arg(where));
    case CURLE_USE_SSL_FAILED:
        fail(QStringLiteral(
                 "Poslužitelj e-pošte %1 ne nudi šifriranu vezu (TLS); lozinka i poruka nisu poslane.")
                 .arg(where));
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
        fail(QStringLiteral("Šifrirana veza s poslužiteljem e-pošte %1 nije uspostavljena "
                            "(certifikat poslužitelja nije provjeren): %2")
                 .arg(where, detail));
    default:
        break;
    }
    // A 4xx or 5xx reply means the server refused the message, e.g. 550 for a rejected recipient.
    if (reply >= 400)
        fail(QStringLiteral("Poslužitelj e-pošte %1 odbio je poruku (odgovor %2): %3")
                 .arg(where)
                 .arg(reply)
                 .arg(detail));
    fail(QStringLiteral("Slanje e-pošte preko poslužitelja %1 nije uspjelo: %2").arg(where, detail));
}

} // namespace tarvel::util
