/*
 * Opens the company's PKCS#12 file with OpenSSL to learn whether it can be used and when its
 * certificate expires, then turns that result into the texts the user sees. provjeriCertifikat
 * stops at the first check that fails, in the order name, file, read, PKCS#12, password. The
 * unique_ptr wrappers free each OpenSSL object on every one of those returns. The two text
 * functions read only stanje and vrijediDo, and convert the UTC expiry to a local date.
 */
#include "fiscal/certifikat.h"

#include "core/format.h"
#include "fiscal/potpis.h"

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace tarvel::fiscal {

namespace {

template <auto Free> struct Brisac
{
    template <class T> void operator()(T* p) const { Free(p); }
};

// Frees each certificate in the chain as well as the stack itself, which Brisac with one plain
// free function could not do.
void oslobodiLanac(STACK_OF(X509) * s)
{
    sk_X509_pop_free(s, X509_free);
}

} // namespace

QString ProvjeraCertifikata::uzrok() const
{
    switch (stanje) {
    case Stanje::Ispravan:
        return {};
    case Stanje::NijeZadan:
        return QStringLiteral("certifikat nije upisan u opće podatke");
    case Stanje::NePostoji:
        return QStringLiteral("datoteka ne postoji");
    case Stanje::NeCitaSe:
        return QStringLiteral("datoteku nije moguće pročitati");
    case Stanje::NijePkcs12:
        return QStringLiteral("datoteka nije PKCS#12");
    case Stanje::PogresnaLozinka:
        return QStringLiteral("pogrešna lozinka");
    }
    return {};
}

ProvjeraCertifikata provjeriCertifikat(const QString& datoteka, const QString& lozinka)
{
    using S = ProvjeraCertifikata::Stanje;
    ProvjeraCertifikata p;
    // A blank or whitespace-only name keeps the default state NijeZadan.
    if (datoteka.trimmed().isEmpty())
        return p;
    if (!QFileInfo(datoteka).isFile()) {
        p.stanje = S::NePostoji;
        return p;
    }
    QFile f(datoteka);
    if (!f.open(QIODevice::ReadOnly)) {
        p.stanje = S::NeCitaSe;
        return p;
    }
    const QByteArray bytes = f.readAll();
    ucitajOpenSslProvidere(); // RC2 and 3DES files
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    std::unique_ptr<PKCS12, Brisac<PKCS12_free>> p12(d2i_PKCS12(nullptr, &data, long(bytes.size())));
    if (!p12) {
        p.stanje = S::NijePkcs12;
        return p;
    }
    const QByteArray pass = lozinka.toUtf8();
    // When a MAC is present the password must verify it. An empty password is also tried as an
    // absent one (null, length 0), since a file can be protected either way, and the password
    // counts as wrong only when both attempts fail. A file without a MAC skips this check and can
    // fail later in PKCS12_parse.
    if (PKCS12_mac_present(p12.get()) &&
        PKCS12_verify_mac(p12.get(), pass.constData(), int(pass.size())) != 1 &&
        !(pass.isEmpty() && PKCS12_verify_mac(p12.get(), nullptr, 0) == 1)) {
        p.stanje = S::PogresnaLozinka;
        return p;
    }
    EVP_PKEY* kljuc = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* lanac = nullptr;
    const bool ok = PKCS12_parse(p12.get(), pass.constData(), &kljuc, &cert, &lanac) == 1;
    std::unique_ptr<EVP_PKEY, Brisac<EVP_PKEY_free>> k(kljuc);
    std::unique_ptr<X509, Brisac<X509_free>> c(cert);
    std::unique_ptr<STACK_OF(X509), Brisac<oslobodiLanac>> l(lanac);
    std::tm tm{};
    // A file that parses but yields no key or no certificate, or whose notAfter cannot be read, is
    // reported as not PKCS#12.
    if (!ok || !kljuc || !cert || ASN1_TIME_to_tm(X509_get0_notAfter(cert), &tm) != 1) {
        p.stanje = S::NijePkcs12;
        return p;
    }
    p.stanje = S::Ispravan;
    // struct tm counts years from 1900 and months from 0, hence the two offsets.
    p.vrijediDo = QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                            QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
    return p;
}

QString tekstIsteka(const ProvjeraCertifikata& p)
{
    return p.ispravan() ? fmt::date(p.vrijediDo.toLocalTime().date()) : QStringLiteral("nepoznato");
}

QString upozorenjeIsteka(const ProvjeraCertifikata& p, const QDate& danas)
{
    if (!p.ispravan())
        return {};
    const QDate istek = p.vrijediDo.toLocalTime().date();
    if (istek < danas)
        return QStringLiteral("Certifikat za fiskalizaciju istekao je ") + fmt::date(istek) +
               QStringLiteral(". Računi se ne mogu fiskalizirati dok ne upišete novi certifikat.");
    // The window is 30 days inclusive: an expiry on the 31st, seen on the 1st of that month, gives
    // daysTo 30 and this notice. An expiry falling on danas itself also lands here, not in the
    // expired branch above.
    if (danas.daysTo(istek) <= 30)
        return QStringLiteral("Certifikat za fiskalizaciju vrijedi do ") + fmt::date(istek) +
               QStringLiteral(". Na vrijeme zatražite novi certifikat.");
    return {};
}

} // namespace tarvel::fiscal
