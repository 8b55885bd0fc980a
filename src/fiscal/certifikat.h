#pragma once

#include <QDateTime>
#include <QString>

namespace tarvel::fiscal {

// What opening the company's PKCS#12 file tells before anything is signed with it.
struct ProvjeraCertifikata
{
    enum class Stanje { Ispravan, NijeZadan, NePostoji, NeCitaSe, NijePkcs12, PogresnaLozinka };
    Stanje stanje = Stanje::NijeZadan;
    QDateTime vrijediDo; // the certificate's notAfter (UTC); valid only when Ispravan

    bool ispravan() const { return stanje == Stanje::Ispravan; }
    // Why the file cannot be used: "datoteka ne postoji", "pogrešna lozinka", ...; empty when it can.
    QString uzrok() const;
};

ProvjeraCertifikata provjeriCertifikat(const QString& datoteka, const QString& lozinka);

// "Vrijedi do" of the certificate confirmations: the expiry date "dd.MM.yyyy", or "nepoznato"
// when the file cannot be read.
QString tekstIsteka(const ProvjeraCertifikata& p);

// The notice the invoice book shows when the certificate has expired or expires within 30 days of
// `danas`; empty otherwise.
QString upozorenjeIsteka(const ProvjeraCertifikata& p, const QDate& danas);

} // namespace tarvel::fiscal
