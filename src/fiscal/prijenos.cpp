/*
 * Sends the fiscal request held in the shared fiscal state to the CIS web service over HTTPS and
 * turns the SOAP answer into a result text. The settings are read once from the INI file into a
 * static CisPostavke, and adresaServisa builds the URL from them. PosaljiZahtjev joins
 * stanje().linijeZahtjeva with CRLF and posts them through libcurl. It then parses the reply with
 * libxml2, saves it twice and hands it to procitajOdgovor, which walks prefixed element paths with
 * NadjiCvor to pick the JIR or the error message. internetDostupan is a separate two-second TCP
 * probe of the configured address.
 */
#include "fiscal/prijenos.h"

#include "core/errors.h"
#include "core/paths.h"
#include "core/waiting.h"
#include "fiscal/fiskalnostanje.h"
#include "fiscal/potpis.h"
#include "fiscal/xmlpomoc.h"
#include "util/tls.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTcpSocket>
#include <curl/curl.h>
#include <libxml/parser.h>
#include <memory>

namespace tarvel::fiscal {

namespace {

const char* const kUserAgent = "Tarvelstat/1.0";

// libcurl write callback that appends each received chunk to the QByteArray given as
// CURLOPT_WRITEDATA. Returning the full size*count tells curl the chunk was taken; any other value
// would abort the transfer.
size_t primi(char* data, size_t size, size_t count, void* user)
{
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    return size * count;
}

// Creates the parent folder first, so a fresh install without the xml folder still gets the file;
// a failed save raises TarvelError naming the path.
void spremiOdgovor(xmlDocPtr doc, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path); // a new file, as the request files (see zapisiLinije)
    if (xmlSaveFileEnc(QFile::encodeName(path).constData(), doc, "UTF-8") < 0)
        throw TarvelError(ErrorKind::Other, QStringLiteral("Ne mogu zapisati datoteku ") + path);
}

// Starts at the document root and steps down one element per name through NadjiCvor. It returns
// the text of the last element, or an empty string as soon as a step is missing. The path must
// hold at least one name, since the first is read unconditionally.
QString tekstPuta(xmlDocPtr doc, std::initializer_list<const char*> path)
{
    auto it = path.begin();
    xmlNodePtr n = NadjiCvor(doc, *it);
    for (++it; n && it != path.end(); ++it)
        n = NadjiCvor(n, *it);
    return n ? tekst(n) : QString();
}

// Uses the same walk as tekstPuta but only reports whether the last element exists, so callers can
// tell a missing element from an empty one.
bool imaPut(xmlDocPtr doc, std::initializer_list<const char*> path)
{
    auto it = path.begin();
    xmlNodePtr n = NadjiCvor(doc, *it);
    for (++it; n && it != path.end(); ++it)
        n = NadjiCvor(n, *it);
    return n != nullptr;
}

} // namespace

// Each key falls back to the member's default when absent, but CIS/CA has no fallback and is empty
// when unset; trimming keeps stray spaces out of the URL.
CisPostavke CisPostavke::procitaj()
{
    CisPostavke p;
    QSettings ini(Paths::settingsFile(), QSettings::IniFormat);
    p.produkcija = ini.value(QStringLiteral("CIS/PRODUKCIJA"), p.produkcija).toString().trimmed();
    p.test = ini.value(QStringLiteral("CIS/TEST"), p.test).toString().trimmed();
    p.ca = ini.value(QStringLiteral("CIS/CA")).toString().trimmed();
    p.proba = ini.value(QStringLiteral("MREZA/PROBA"), p.proba).toString().trimmed();
    return p;
}

CisPostavke& postavke()
{
    // Read on the first call and kept for the whole run, so later INI edits are not seen; the
    // reference is non-const, so callers share and can change it.
    static CisPostavke p = CisPostavke::procitaj();
    return p;
}

QString adresaServisa(const CisPostavke& p, bool testni)
{
    QString host = testni ? p.test : p.produkcija;
    // a bare host gets the service port; "host:port" (or "[v6]:port") keeps its own
    const bool imaPort = host.startsWith(QLatin1Char('[')) ? host.contains(QStringLiteral("]:"))
                                                           : host.contains(QLatin1Char(':'));
    if (!imaPort)
        host += QStringLiteral(":8449");
    return QStringLiteral("https://") + host +
           (testni ? QStringLiteral("/FiskalizacijaServiceTest") : QStringLiteral("/FiskalizacijaService"));
}

// Searches only the direct element children of node, comparing "prefix:localname" as written in
// the document. A match therefore depends on the prefix the server chose, not on the namespace
// URI; null node or no match gives null.
_xmlNode* NadjiCvor(_xmlNode* node, const char* name)
{
    for (xmlNodePtr n = node ? node->children : nullptr; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        QByteArray q;
        if (n->ns && n->ns->prefix)
            q = QByteArray(reinterpret_cast<const char*>(n->ns->prefix)) + ':';
        q += reinterpret_cast<const char*>(n->name);
        if (q == name)
            return n;
    }
    return nullptr;
}

_xmlNode* NadjiCvor(_xmlDoc* doc, const char* name)
{
    // The document is cast to a node so that its children, i.e. the root element, are searched.
    return doc ? NadjiCvor(reinterpret_cast<xmlNodePtr>(doc), name) : nullptr;
}

QString procitajOdgovor(_xmlDoc* answer, const QString& vrsta)
{
    // For an invoice, the JIR wins when present. Otherwise the text starts as a pointer to
    // response.xml and is replaced by the first PorukaGreske, if any. Every other kind is read as
    // a premises answer: a success text unless an error message is found.
    if (vrsta == QLatin1String("RacunZahtjev")) {
        QString result =
            QStringLiteral("Greška zapisana u ") + Paths::file(QStringLiteral("xml/response.xml"));
        if (imaPut(answer, {"soap:Envelope", "soap:Body", "tns:RacunOdgovor", "tns:Jir"}))
            result = tekstPuta(answer, {"soap:Envelope", "soap:Body", "tns:RacunOdgovor", "tns:Jir"});
        // The "Greška" prefix test means an error message is looked for only when no JIR replaced
        // the default text.
        if (result.startsWith(QStringLiteral("Greška")) &&
            imaPut(answer, {"soap:Envelope", "soap:Body", "tns:RacunOdgovor", "tns:Greske", "tns:Greska",
                            "tns:PorukaGreske"}))
            result = QStringLiteral("Greška: ") +
                     tekstPuta(answer, {"soap:Envelope", "soap:Body", "tns:RacunOdgovor", "tns:Greske",
                                        "tns:Greska", "tns:PorukaGreske"})
                         .trimmed();
        return result;
    }
    QString result = QStringLiteral("Poslovni prostor prijavljen");
    if (imaPut(answer, {"soap:Envelope", "soap:Body", "tns:PoslovniProstorOdgovor", "tns:Greske",
                        "tns:Greska", "tns:PorukaGreske"}))
        result = QStringLiteral("Greška: ") +
                 tekstPuta(answer, {"soap:Envelope", "soap:Body", "tns:PoslovniProstorOdgovor", "tns:Greske",
                                    "tns:Greska", "tns:PorukaGreske"})
                     .trimmed();
    return result;
}

QString PosaljiZahtjev()
{
    // curl_global_init runs once per process through the static; after a failure every later call
    // throws without retrying.
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!curlReady)
        throw TarvelError(ErrorKind::Other, QStringLiteral("Ne mogu pripremiti HTTPS klijent."));
    FiskalnoStanje& s = stanje();
    const CisPostavke& p = postavke();

    QByteArray body;
    // Every line is followed by CRLF, including the last.
    for (const QString& line : s.linijeZahtjeva)
        body += line.toUtf8() + "\r\n";
    const QByteArray url = adresaServisa(p, s.TestniCIS).toUtf8();

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        throw TarvelError(ErrorKind::Other, QStringLiteral("Ne mogu pripremiti HTTPS klijent."));
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=\"utf-8\"");
    headers = curl_slist_append(headers, "SOAPAction: \"\"");
    // An empty "Expect:" stops curl from sending "Expect: 100-continue" and waiting for an interim
    // reply before the body.
    headers = curl_slist_append(headers, "Expect:");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerGuard(headers, curl_slist_free_all);

    QByteArray answer;
    char errbuf[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Only HTTPS is allowed, so an address misread as another scheme fails instead of being
    // contacted.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Connect and total timeouts share one value, so time spent connecting counts against the
    // whole exchange.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(p.vremenskoOgranicenjeMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(p.vremenskoOgranicenjeMs));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // curl does not copy POSTFIELDS, so body has to stay alive until the transfer ends, which it
    // does in this scope.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    // With FAILONERROR an HTTP status of 400 or more becomes a curl error, so such a reply ends in
    // the communication exception, never in procitajOdgovor.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, primi);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);

    QByteArray trusted;
    util::trustAlso(c, p.ca, trusted);

    const CURLcode rc = util::performWaiting(c);
    // curl's detailed error buffer is preferred; the generic text for rc is used only when the
    // buffer stayed empty.
    if (rc != CURLE_OK)
        throw TarvelError(ErrorKind::Other,
                          QStringLiteral("Greška u komunikaciji s CIS-om: ") +
                              QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc)));

    // XML_PARSE_NONET keeps the parser from loading external resources over the network; the
    // unique_ptr frees the document on every exit.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(answer.constData(), int(answer.size()), "response.xml", nullptr, XML_PARSE_NONET),
        xmlFreeDoc);
    if (!doc)
        throw TarvelError(ErrorKind::Other, QStringLiteral("Odgovor CIS-a nije XML dokument."));
    // Both copies are written before the answer is read, so a failed write throws and no result is
    // returned.
    spremiOdgovor(doc.get(), Paths::file(QStringLiteral("xml/response.xml")));
    spremiOdgovor(doc.get(), datotekaKopijeOdgovora());
    return procitajOdgovor(doc.get(), s.VrstaZahtjeva);
}

bool internetDostupan()
{
    const QString target = postavke().proba;
    // Splits MREZA/PROBA at the last ':'. For example, "h:443" gives host "h" and port 443, and no
    // colon means port 80; a non-numeric port becomes 0.
    const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
    const QString host = colon > 0 ? target.left(colon) : target;
    const quint16 port = colon > 0 ? quint16(target.mid(colon + 1).toUInt()) : quint16(80);
    QTcpSocket socket;
    socket.connectToHost(host, port);
    QElapsedTimer t;
    t.start();
    bool ok = false;
    // Waits in 50 ms slices for about 2000 ms, calling Waiting::tick between slices; it stops
    // early when the socket falls back to unconnected, e.g. on a refusal.
    while (!ok && socket.state() != QAbstractSocket::UnconnectedState && t.elapsed() < 2000) {
        ok = socket.waitForConnected(50);
        Waiting::tick();
    }
    socket.abort();
    return ok;
}

} // namespace tarvel::fiscal
