/*
 * The invoice book and the actions taken on its current FISKAL row. It covers the columns and
 * titles shown per mode, the book filter and the red colouring of rows that still need
 * fiscalizing. The actions are deleting with an optional counter step back, cancelling by a
 * negated copy, e-mailing and opening the day's journal query. Every action works on
 * dm.FiskalTable's current record. The writing actions run inside a data::Transaction and read
 * OPCI again inside it, so the counter they use is the one under the lock.
 */
#include "invoicing/knjigaracuna.h"

#include "core/clock.h"
#include "core/currency.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/paths.h"
#include "data/lookups.h"
#include "data/schema.h"
#include "data/store.h"
#include "data/tableobject.h"
#include "data/tdm.h"
#include "eracun/izlaz.h"
#include "invoicing/eracunracuna.h"
#include "invoicing/invoiceentry.h"
#include "invoicing/invoicerules.h"
#include "invoicing/ispisracuna.h"
#include "receivables/prometna.h"
#include "util/reportexport.h"
#include "util/sendmail.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QSqlRecord>

namespace tarvel::invoicing {

namespace {

using data::Condition;

// Both lists are built once. Their order must match bookTitles position for position.
const QStringList& bookColumns(bool customerMode)
{
    static const QStringList customer{"BR_RAC",   "DAT_VR", "NAZIV",  "OIB_KUP",    "UKIZNOS", "NAC_PLAC",
                                      "ZAST_KOD", "DATSAT", "JIR",    "NAK_DOST",   "PARAGON", "SPECNAMJ",
                                      "U_PDV",    "SLIJED", "BR_OZN", "CIS_PORUKA", "ERACUN"};
    // Companion mode issues no e-invoices: its invoices name no customer.
    static const QStringList companion = [] {
        QStringList c = customer;
        c.removeAll(QStringLiteral("OIB_KUP"));
        c.removeAll(QStringLiteral("ERACUN"));
        return c;
    }();
    return customerMode ? customer : companion;
}

QStringList bookTitles(bool customerMode)
{
    QStringList t{"Broj računa",
                  "Dat. i vr. računa",
                  "Naziv",
                  "OIB kupca",
                  "Uk.iznos",
                  "Način plaćanja",
                  "Zaštitni kod",
                  "Dat. i vr. slanja",
                  "JIR - Jedinstveni identifikator računa",
                  "Naknadna dostava",
                  "Paragon",
                  "Specijalna namjena",
                  "U sustavu PDV-a",
                  "Slijed",
                  "Broj oznake",
                  "Poruka CIS-a Porezne uprave",
                  "e-račun"};
    // Mirrors bookColumns for companion mode: removeLast drops "e-račun" and removeAt(3) drops
    // "OIB kupca". A new column must go into both lists at the same place.
    if (!customerMode) {
        t.removeLast();
        t.removeAt(3);
    }
    return t;
}

// Throws when the company data is not entered. The actions call it before opening a transaction,
// so they stop before anything is written.
OpciPodaci upisaniOpci(data::TDM& dm, data::Lozinke lozinke = data::Lozinke::Bez)
{
    OpciPodaci o = data::procitajOpci(dm, lozinke);
    if (!o.upisan)
        throw TarvelError(ErrorKind::Other, QStringLiteral("Nisu upisani opći podaci tvrtke."));
    return o;
}

// The text cut to the column's width, so a long "Storno - " name still posts.
QString fitted(const QString& table, const QString& column, const QString& text)
{
    // The width comes from the schema. An unknown table or column, or a width of 0, leaves the
    // text whole. For example, with a width of 40, "Storno - " (9 characters) plus a 35-character
    // name makes 44 characters, which are cut to 40.
    for (const data::TableDef& t : data::schema())
        if (t.name == table)
            if (const data::ColumnDef* c = t.column(column); c && c->width > 0)
                return text.left(c->width);
    return text;
}

} // namespace

bool potrebnoFiskalizirati(const QString& jir, const QString& nacPlac, const QString& datVr,
                           const QDate& datum, const QString& eracun)
{
    // A row needs fiscalizing only while its JIR is blank, and a whitespace-only JIR counts as
    // blank. Any non-blank ERACUN text marks it an e-invoice. The date is the one
    // currency::invoiceDate derives from DAT_VR and DATUM.
    return jir.trimmed().isEmpty() &&
           moraSeFiskalizirati(currency::invoiceDate(datVr, datum), nacPlac, !eracun.trimmed().isEmpty());
}

bool potrebnoFiskalizirati(const data::TableObject& fiskal)
{
    return potrebnoFiskalizirati(
        fiskal.asString(QStringLiteral("JIR")), fiskal.asString(QStringLiteral("NAC_PLAC")),
        fiskal.asString(QStringLiteral("DAT_VR")), fiskal.asDate(QStringLiteral("DATUM")),
        fiskal.asString(QStringLiteral("ERACUN")));
}

std::optional<data::Filter> filterKnjige(const QString& naziv, const QString& oib, Prikaz prikaz,
                                         bool customerMode)
{
    // No filter at all only when everything is shown without search text. Every other filter
    // starts with OIB not equal to an empty text.
    if (prikaz == Prikaz::Sve && naziv.isEmpty() && oib.isEmpty())
        return std::nullopt;
    data::Filter f;
    f.add({QStringLiteral("OIB"), Condition::Op::Ne, QString()});
    // The OIB search is a prefix match. It reads OIB_KUP, the customer, in customer mode and OIB
    // in companion mode.
    if (!oib.isEmpty())
        f.add({customerMode ? QStringLiteral("OIB_KUP") : QStringLiteral("OIB"), Condition::Op::BeginsWith,
               oib});
    if (prikaz == Prikaz::Fiskalizirano)
        f.add({QStringLiteral("JIR"), Condition::Op::Ne, QString()});
    else if (prikaz == Prikaz::Nefiskalizirano)
        f.add({QStringLiteral("JIR"), Condition::Op::Eq, QString()}); // empty or NULL, read from its index
    if (!naziv.isEmpty())
        f.add({QStringLiteral("NAZIV"), Condition::Op::BeginsWith, naziv, true});
    return f;
}

bool imaNefiskaliziranih(data::TDM& dm)
{
    return data::unfiscalizedInvoiceExists(dm.connection());
}

// ---------------------------------------------------------------------------------------------

KnjigaRacunaModel::KnjigaRacunaModel(data::TableObject* fiskal, bool customerMode, QObject* parent)
    : data::TableModel(fiskal, parent)
{
    setColumns(bookColumns(customerMode), bookTitles(customerMode));
}

QString KnjigaRacunaModel::tipicnaVrijednost(int column) const
{
    static const QHash<QString, QString> samples{
        {"BR_RAC", "9999/POSLOV1/12 2026"},
        {"DAT_VR", "31.12.2026T23:59:59"},
        {"NAZIV", "Građevinski obrt Đurđević i sinovi j.d.o.o."},
        {"OIB_KUP", "12345678901"},
        {"UKIZNOS", "-999.999,99"},
        {"NAC_PLAC", "T - Transakcijski račun - IBAN"},
        {"ZAST_KOD", "a1b2c3d4e5f60718293a4b5c6d7e8f90"},
        {"DATSAT", "31.12.2026T23:59:59"},
        {"JIR", "a1b2c3d4-0000-4000-8000-000000000001"},
        {"SPECNAMJ", "61873204959"},
        {"BR_OZN", "POSLOV12"},
        {"CIS_PORUKA", "Greška u kominikaciji sa CIS-om"},
        {"ERACUN", "zapisan"},
    };
    // Gives the sample text for the column shown at that position. Columns without a sample get an
    // empty text.
    return samples.value(shownColumns().value(column));
}

QColor KnjigaRacunaModel::crvena()
{
    return QColor(Qt::red);
}

QVariant KnjigaRacunaModel::data(const QModelIndex& index, int role) const
{
    // The colour is judged per row index, not on the current record. Rows that need no fiscalizing
    // return no colour, so the view's default applies, and foreground never reaches the base
    // model.
    if (role == Qt::ForegroundRole && index.isValid()) {
        const data::TableObject* t = table();
        const auto v = [&](const char* c) { return t->valueAt(index.row(), QLatin1String(c)); };
        if (potrebnoFiskalizirati(v("JIR").toString(), v("NAC_PLAC").toString(), v("DAT_VR").toString(),
                                  v("DATUM").toDate(), v("ERACUN").toString()))
            return crvena();
        return {};
    }
    // The e-invoice column shows the stanjeERacuna text, not the stored marker.
    if (role == Qt::DisplayRole && index.isValid() &&
        shownColumns().value(index.column()) == QLatin1String("ERACUN"))
        return stanjeERacuna(table()->valueAt(index.row(), QStringLiteral("ERACUN")).toString());
    return data::TableModel::data(index, role);
}

// ---------------------------------------------------------------------------------------------

BrisanjeRacuna planBrisanja(data::TDM& dm)
{
    // Only plans and writes nothing. obrisiRacun works the step out again inside its transaction,
    // because the counter may have moved in between. For example, with the counter at 125,
    // deleting "124/…" lowers it to 124, while deleting "120/…" leaves it at 125.
    const CounterAfterDelete c =
        counterAfterDelete(upisaniOpci(dm).brojac(), dm.FiskalTable->asString(QStringLiteral("BR_RAC")));
    return {c.numberPartIsNumber, c.lowered};
}

void obrisiRacun(data::TDM& dm, bool snizitiBrojac)
{
    data::TableObject* fiskal = dm.FiskalTable;
    // With no current invoice there is nothing to delete and no transaction is opened.
    if (!fiskal->active() || fiskal->isEmpty())
        return;
    // Called only for its throw, before the transaction starts.
    upisaniOpci(dm);
    data::Transaction unit(dm.connection());
    if (snizitiBrojac) {
        OpciPodaci opci = data::procitajOpci(dm); // the counter as it stands under the lock
        const CounterAfterDelete c =
            counterAfterDelete(opci.brojac(), fiskal->asString(QStringLiteral("BR_RAC")));
        if (c.lowered) {
            // The counter is stored as a whole number without decimals, for example 124.0 becomes
            // "124".
            opci.brRac = QString::number(c.counter, 'f', 0);
            data::zapamtiOpci(dm, opci, data::DioOpcih::Brojac);
        }
    }
    // The lowered counter and the removal commit together.
    fiskal->remove();
    unit.commit();
}

QString StornirajRacun(data::TDM& dm)
{
    data::TableObject* fiskal = dm.FiskalTable;
    if (!fiskal->active() || fiskal->isEmpty())
        return {};
    upisaniOpci(dm);
    // The source row and its key are taken before append, which moves the current record to the
    // new row.
    const QVariantMap source = rowValues(*fiskal);
    const qint64 sourceKey = fiskal->currentKey();
    QString brRac;
    QString datoteka;

    try {
        // Nothing of the copy stays when a write fails: the unit is rolled back and the book read
        // again on the invoice it wanted to cancel.
        data::Transaction unit(dm.connection());
        // The number and the counter step are taken under the lock, as every new invoice's are.
        const OpciPodaci company = data::procitajOpci(dm);
        brRac = composeInvoiceNumber(company);
        // The number is checked before any row is added. A taken number throws with nothing
        // appended.
        if (data::rowExists(dm.connection(), QStringLiteral("FISKAL"), QStringLiteral("BR_RAC"), brRac))
            throw TarvelError(ErrorKind::Other, numberTakenMessage(brRac));
        fiskal->append();
        // Every column is copied except AUTOKEY and lookup columns. The amount columns are then
        // overwritten with negated values below.
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            if (it.key() != QLatin1String("AUTOKEY") && !fiskal->isLookup(it.key()))
                fiskal->setValue(it.key(), it.value());
        // Null columns stay null, so empty VAT groups stay empty in the copy. For example, IZNOS
        // 125.00 becomes -125.00 and a group rate STPDV1 of 25 becomes -25, while the line rates
        // ST_PDV keep their sign.
        auto negate = [&](const QString& column) {
            const QVariant v = source.value(column);
            if (!v.isNull())
                fiskal->setValue(column, -v.toDouble());
        };
        for (int n = 1; n <= LineCount; ++n)
            for (const char* c : {"OSNOVICA", "PDV", "IZNOS"})
                negate(lineColumn(c, n));
        for (const char* c : {"UKOSNOV", "UKPDV", "UKIZNOS"})
            negate(QLatin1String(c));
        for (int g = 1; g <= VatGroupCount; ++g)
            for (const char* c : {"UKOSNOV", "UKPDV", "STPDV"})
                negate(QLatin1String(c) + QString::number(g));
        fiskal->setValue(QStringLiteral("BR_RAC"), brRac);
        // Emptied so the cancellation counts as unfiscalized and shows red until it is sent.
        for (const char* c : {"JIR", "ZAST_KOD", "CIS_PORUKA"})
            fiskal->setValue(QLatin1String(c), QString());
        fiskal->setValue(
            QStringLiteral("NAZIV"),
            fitted(QStringLiteral("FISKAL"), QStringLiteral("NAZIV"),
                   QStringLiteral("Storno - ") + source.value(QStringLiteral("NAZIV")).toString()));
        fiskal->setValue(QStringLiteral("OPIS"), fitted(QStringLiteral("FISKAL"), QStringLiteral("OPIS"),
                                                        QStringLiteral("Storno - ") +
                                                            source.value(QStringLiteral("OPIS")).toString()));
        // One clock reading feeds both DAT_VR and DATUM, so they cannot disagree.
        const QDateTime now = Clock::now();
        fiskal->setValue(QStringLiteral("DAT_VR"), fmt::fiscalDateTime(now));
        fiskal->setValue(QStringLiteral("DATUM"), now.date());
        // The cancellation knows what it cancels; whether it is an e-invoice (a credit note) is decided
        // on its own date.
        fiskal->setValue(QStringLiteral("STORNO_OD"), double(sourceKey));
        // Read back after every change, so the e-invoice decision sees the new date and the
        // negated amounts.
        const QVariantMap red = rowValues(*fiskal);
        const auto kupac = data::partyByOib(dm.connection(), QStringLiteral("KUPCI"),
                                            red.value(QStringLiteral("OIB_KUP")).toString());
        const bool eRacun = jeERacunRacuna(red, primaERacune(kupac));
        // Overwrites the ERACUN marker copied from the source with one decided for the
        // cancellation.
        fiskal->setValue(QStringLiteral("ERACUN"), eRacun ? QString::fromLatin1(ERacunZapisan) : QString());
        std::optional<eracun::Dokument> odobrenje;
        if (eRacun) {
            odobrenje = eRacunRacuna(dm, red, company);
            const QStringList prepreke = eracun::prepreke(*odobrenje);
            // Obstacles throw before post, so the row never reaches the table.
            if (!prepreke.isEmpty())
                throw TarvelError(ErrorKind::Other, eracun::porukaPrepreka(prepreke));
        }
        fiskal->post();
        // The key is taken right after post so the book can return to the new row after commit.
        const qint64 newKey = fiskal->currentKey();
        // The counter step joins the same unit, so a failed cancellation does not use up a number.
        zapamtiSljedeciBroj(dm, company);
        // A cancelled invoice leaves the customer's debt in the same unit of work.
        receivables::stornirajZaduzenjeRacuna(dm.connection(), sourceKey, Clock::today());
        // The XML is written last before commit. datoteka is set only when the write returns, so
        // the handler below removes only a file that exists.
        if (odobrenje)
            datoteka = eracun::zapisiUIzlaz(*odobrenje, eracun::izlaznaMapa());
        unit.commit();
        fiskal->moveToKey(newKey);
    } catch (...) {
        if (!datoteka.isEmpty())
            QFile::remove(datoteka);
        throw;
    }
    // The new number, or an empty text when there was nothing to cancel.
    return brRac;
}

// ---------------------------------------------------------------------------------------------

PrimateljRacuna primateljRacuna(data::TDM& dm, const QString& partyTable)
{
    PrimateljRacuna p;
    // By default the name comes from the invoice, with no address and nadjen false. These stay
    // when there is no OIB_KUP, the table is not KUPCI or KOMINT, or no row matches.
    const QString oibKup = dm.FiskalTable->asString(QStringLiteral("OIB_KUP")).trimmed();
    p.naziv = dm.FiskalTable->asString(QStringLiteral("NAZIV")).trimmed();
    if (oibKup.isEmpty() || (partyTable != QLatin1String("KUPCI") && partyTable != QLatin1String("KOMINT")))
        return p;
    const std::optional<QVariantMap> row = data::partyByOib(dm.connection(), partyTable, oibKup);
    if (!row)
        return p;
    p.nadjen = true;
    p.adresa = row->value(QStringLiteral("FNAZIV")).toString().trimmed();
    // A found party replaces the invoice's name with NAZIV_KOM, and its FNAZIV becomes the
    // address.
    p.naziv = row->value(QStringLiteral("NAZIV_KOM")).toString().trimmed();
    return p;
}

bool PosaljiJednog(data::TDM& dm, const QString& partyTable, bool customerMode, const PrimateljRacuna& komu)
{
    const OpciPodaci opci = upisaniOpci(dm, data::Lozinke::S);
    const QString ispis = opci.ispis.trimmed();
    // Only A4 and A5 have a page to attach. Any other size, such as "40", returns false with
    // nothing sent.
    if (ispis != QLatin1String("A4") && ispis != QLatin1String("A5"))
        return false;
    // One fixed file path, overwritten on each send.
    const QString file = Paths::file(QStringLiteral("xml/RACUN.PDF"));
    // The invoice as it prints.
    const std::unique_ptr<reports::Report> layout =
        izgledZaRacun(dm, partyTable, customerMode, izgledRacuna(ispis, customerMode, opci.oib));
    util::ReportExport(*layout, file);
    const QString brRac = dm.FiskalTable->asString(QStringLiteral("BR_RAC"));
    QStringList prilozi{file};
    // An e-invoice travels beside its picture for a customer who wants both; written again when the
    // outbox no longer holds it.
    if (!dm.FiskalTable->asString(QStringLiteral("ERACUN")).trimmed().isEmpty()) {
        QString xml = datotekaRacuna(rowValues(*dm.FiskalTable));
        // When the outbox file for this row is gone, posaljiERacun produces it again and its
        // returned path is attached instead.
        if (!QFile::exists(xml))
            xml = posaljiERacun(dm);
        prilozi << xml;
    }
    // The recipient comes from komu. The sender address and name come from the company data.
    util::SendMail(
        util::MailAccount::fromCompany(opci), QStringLiteral("Dostava racuna"),
        QStringLiteral("Nas racun br. ") + brRac + QStringLiteral(" nalazi se u prilogu. Srdacan pozdrav. "),
        prilozi, komu.adresa, komu.naziv, opci.email, opci.odgIme + QLatin1Char(' ') + opci.odgPrez);
    return true;
}

void pripremiDnevnik(data::TableObject& upit, const QDate& danas)
{
    // Closed first so the new filter and sort take effect on open. It selects the rows whose DATUM
    // equals the given day as an ISO date, sorted by AUTOKEY.
    if (upit.active())
        upit.close();
    upit.setFilter(data::Filter().add({QStringLiteral("DATUM"), Condition::Op::Eq, fmt::isoDate(danas)}));
    upit.setSort(QStringLiteral("AUTOKEY"));
    upit.open();
}

} // namespace tarvel::invoicing
