/*
 * Builds invoice print data from fixed values that match BookFixture's company, customer and
 * operator, and prepares it with the report class chosen by a Layout value.
 */
#pragma once

// Invoice layouts prepared from values: the company, customer and operator of the book's fixture.
#include "bookfixture.h"
#include "reports/layouts/invoicelayouts.h"

#include <QMetaType>

enum class Layout { A4, A5Customer, A5Companion, Dolnik };

inline tarvel::reports::RacunZaIspis podaci(const QVariantMap& racun, bool customerMode = true)
{
    tarvel::reports::RacunZaIspis p;
    p.racun = racun;
    p.tvrtka = {{"NAZIV", "Tvrtka d.o.o."},
                {"ULICA", " Ilica "},
                {"K_BR", "12"},
                {"K_BR_D", "a"},
                {"PTT", "10000"},
                {"MJESTO", "Zagreb"},
                {"OIB", "11111111119"},
                {"VR_OBVEZ", "R1"},
                {"U_PDV", "Da"},
                {"FOOTER", "<p>IBAN HR1210010051863000160</p>"},
                {"ZIRO", "HR1210010051863000160"}};
    // A customer block is attached only when OIB_KUP is not blank after trimming.
    if (!racun.value("OIB_KUP").toString().trimmed().isEmpty())
        p.kupac = QVariantMap{{"NAZIV_KOM", BookFixture::CustomerName},
                              {"ULICA_KOM", "Vukovarska 5"},
                              {"PTT_KOM", "21000 Split"},
                              {"POR_BROJ", BookFixture::CustomerOib}};
    p.operater = BookFixture::OperatorName;
    // customerMode is passed through unchanged as the data's kupci flag.
    p.kupci = customerMode;
    return p;
}

inline tarvel::reports::PreparedReport prepare(Layout l, const tarvel::reports::RacunZaIspis& p)
{
    using namespace tarvel::reports;
    switch (l) {
    // Each case builds its report on the stack and returns what prepare() produced.
    case Layout::A4: {
        TFormaTiskanjeKarticeReport r(p);
        return r.prepare();
    }
    case Layout::A5Customer: {
        TPrTiskanjeRacunaA5NovaReport r(p);
        return r.prepare();
    }
    case Layout::A5Companion: {
        TTiskanjeKarticeA5Report r(p);
        return r.prepare();
    }
    case Layout::Dolnik: {
        TPrTiskanjeDolnikReport r(p);
        return r.prepare();
    }
    }
    // Reached only by a Layout value outside the four cases; it gives an empty report.
    return {};
}

// Lets Layout serve as a QTest data column type.
Q_DECLARE_METATYPE(Layout)
