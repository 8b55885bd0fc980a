/*
 * Builds inputs for the OPZ statistic tests: a fixed company whose name and contact carry Croatian
 * letters and an ampersand, statistic rows whose totals are derived from the given amounts, and a
 * runner for the external xmllint program.
 */
#pragma once

#include "data/opzstat.h"
#include "master/opci.h"

#include <QProcess>
#include <QTest>

// A company with Croatian letters and "&" in its name, and helpers to build rows and run xmllint.
inline tarvel::master::OpciPodaci opzTvrtka()
{
    tarvel::master::OpciPodaci t;
    t.oib = QStringLiteral("12345678903");
    t.naziv = QStringLiteral("Obrt Šimić & sin");
    t.mjesto = QStringLiteral("Čakovec");
    t.ulica = QStringLiteral("Ulica kralja Tomislava");
    t.kBr = QStringLiteral("12");
    t.email = QStringLiteral("ured@simic.hr");
    t.odgIme = QStringLiteral("Ivana");
    t.odgPrez = QStringLiteral("Šimić");
    t.tel = QStringLiteral("040 123 456");
    return t;
}

inline tarvel::data::OpzStatRed opzRed(const QString& oib, const QString& naziv, double rbr,
                                       const QString& broj, const QDate& datum, const QDate& dospijece,
                                       double brDana, double iznos, double pdv, std::optional<double> placeno)
{
    tarvel::data::OpzStatRed r;
    r.porBroj = oib;
    r.vk = QStringLiteral("1");
    r.nazivKupca = naziv;
    r.rbr = rbr;
    r.brojDok = broj;
    r.datDokum = datum;
    r.datDosp = dospijece;
    r.brDana = brDana;
    r.iznos = iznos;
    r.pdv = pdv;
    r.ukIznos = iznos + pdv;
    r.plIznos = placeno;
    // Unpaid is the total less what was paid, with no payment counting as zero: iznos 100, pdv 25,
    // placeno 40 give ukIznos 125 and neplIznos 85, while an empty placeno leaves 125 unpaid.
    r.neplIznos = r.ukIznos - placeno.value_or(0);
    return r;
}

// Runs xmllint with the arguments; returns its exit code and puts its error output into `out`.
inline int xmllint(const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), args);
    // A run that fails to start or lasts over a minute returns -1 and leaves out untouched.
    if (!p.waitForFinished(60000))
        return -1;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardError());
    // A crashed xmllint also yields -1, so only a normal exit passes its own code on.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

inline QString opzSchema()
{
    return QStringLiteral(TARVEL_FIXTURES "/opz/ObrazacOPZ.xsd");
}
