/*
 * Reads and writes the single company row of OPCI through a table object of its own. One list of
 * text columns (kTekst) ties each column name to an OpciPodaci member and to the write parts
 * (DioOpcih) that store it, so the read, the column map and the write cannot drift apart.
 * izStupaca builds the struct from a column map, normalising the choices and the counter, and
 * stupci goes back. procitajOpci fills the struct from the first row and decodes the passwords
 * only on request. zapamtiOpci stores only the columns of one part and cancels the edit on any
 * exception; its TDM overload then refreshes OpcaTable and the shared values.
 */
#include "data/opci.h"

#include "core/format.h"
#include "data/tableobject.h"
#include "data/tajne.h"
#include "data/tdm.h"

namespace tarvel::data {

namespace {

// Which parts of the row a text column belongs to.
enum Dijelovi : unsigned {
    // Each flag is the bit at its DioOpcih value, the same shift u() tests; Operater (value 2) is
    // 4. Brojac and OpzDatumi get no flag because no text column belongs to them.
    Ekran = 1u << unsigned(DioOpcih::Ekran),
    ProstorPU = 1u << unsigned(DioOpcih::ProstorPU),
    Operater = 1u << unsigned(DioOpcih::Operater),
    Podnozje = 1u << unsigned(DioOpcih::Podnozje),
    NoviRed = 1u << unsigned(DioOpcih::NoviRed),
};

// One text column: its OPCI name, the member that holds it, and the flags of the parts whose write
// stores it. TOUCH carries 0, so it is read and mapped but never written.
struct TekstStupac
{
    const char* ime;
    QString OpciPodaci::*polje;
    unsigned dijelovi;
};

// The row's text columns, once: the read, the write and the column map all follow this list.
const TekstStupac kTekst[] = {
    {"NAZIV", &OpciPodaci::naziv, Ekran | ProstorPU},
    {"OIB", &OpciPodaci::oib, Ekran | ProstorPU | NoviRed},
    {"OIB_OP", &OpciPodaci::oibOp, Ekran | ProstorPU | Operater},
    {"SKLAD", &OpciPodaci::sklad, Ekran | ProstorPU},
    {"ULICA", &OpciPodaci::ulica, Ekran | ProstorPU},
    {"K_BR", &OpciPodaci::kBr, Ekran | ProstorPU},
    {"K_BR_D", &OpciPodaci::kBrD, Ekran | ProstorPU},
    {"PTT", &OpciPodaci::ptt, Ekran | ProstorPU},
    {"MJESTO", &OpciPodaci::mjesto, Ekran | ProstorPU},
    {"OPCINA", &OpciPodaci::opcina, Ekran | ProstorPU},
    {"RAD_VR", &OpciPodaci::radVr, Ekran | ProstorPU},
    {"POSL_GOD", &OpciPodaci::poslGod, Ekran | ProstorPU},
    {"U_PDV", &OpciPodaci::uPdv, Ekran | ProstorPU},
    {"VR_OBVEZ", &OpciPodaci::vrObvez, Ekran | ProstorPU},
    {"IME_CERT", &OpciPodaci::imeCert, Ekran | ProstorPU},
    {"ISPIS", &OpciPodaci::ispis, Ekran | ProstorPU},
    {"PATH_MJE", &OpciPodaci::pathMje, Ekran | ProstorPU},
    {"GLAVNI_PRINTER", &OpciPodaci::glavniPrinter, Ekran},
    {"NAPLUR", &OpciPodaci::naplur, Ekran | ProstorPU},
    {"FOOTER", &OpciPodaci::footer, Podnozje},
    {"EMAIL", &OpciPodaci::email, Ekran},
    {"TEL", &OpciPodaci::tel, Ekran},
    {"FAX", &OpciPodaci::fax, Ekran},
    {"ODG_IME", &OpciPodaci::odgIme, Ekran},
    {"ODG_PREZ", &OpciPodaci::odgPrez, Ekran},
    {"TOUCH", &OpciPodaci::touch, 0},
    {"eHOST", &OpciPodaci::eHost, Ekran},
    {"eUSERNAME", &OpciPodaci::eUsername, Ekran},
    {"ePORT", &OpciPodaci::ePort, Ekran},
    {"ZIRO", &OpciPodaci::ziro, Ekran},
    {"PDV_RAZLOG", &OpciPodaci::pdvRazlog, Ekran},
};

// Returns the stored text only when it matches an allowed value exactly, untrimmed and
// case-sensitive; "da" against {"Da", "Ne"} gives the fallback.
QString choice(const QString& stored, std::initializer_list<const char*> allowed, const QString& fallback)
{
    for (const char* a : allowed)
        if (stored == QLatin1String(a))
            return stored;
    return fallback;
}

// A QDate or QDateTime is taken as it is. Text is tried as ISO on its first ten characters, so a
// timestamp text with a time part still reads as its date, and otherwise goes to fmt::parseDate
// whole.
QDate dateOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.isNull())
        return {};
    const QString s = v.toString().trimmed();
    const QDate iso = QDate::fromString(s.left(10), Qt::ISODate);
    return iso.isValid() ? iso : fmt::parseDate(s);
}

// An invalid date is written as NULL.
QVariant dateValue(const QDate& d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

// True when the part's bit is among the column's flags.
bool u(DioOpcih dio, unsigned dijelovi)
{
    return dijelovi & (1u << unsigned(dio));
}

} // namespace

double OpciPodaci::brojac() const
{
    // A counter that is not a number reads as 0, the same as an empty one.
    return brRac.trimmed().isEmpty() ? 0.0 : fmt::parseNumber(brRac.trimmed()).value_or(0.0);
}

OpciPodaci OpciPodaci::izStupaca(const QVariantMap& row)
{
    OpciPodaci p;
    // An empty map stands for no row.
    p.upisan = !row.isEmpty();
    // A row map never carries the passwords, so the struct is marked without them and a write of
    // it leaves PASS_CERT and ePASSWORD untouched.
    p.sLozinkama = false;
    const OpciPodaci defaults;
    for (const TekstStupac& s : kTekst) {
        const auto it = row.constFind(QLatin1String(s.ime));
        if (it == row.cend())
            continue;
        // A column missing from the map keeps the default; a NULL column gives a null QString.
        QString text = it->isNull() ? QString() : it->toString();
        if (!it->isNull() && text.isNull())
            text = QStringLiteral(""); // an empty FOOTER is not a NULL one
        p.*s.polje = text;
    }
    // Unknown or empty choices fall back to the struct's defaults ("Da", "R1", "A4").
    p.uPdv = choice(p.uPdv, {"Da", "Ne"}, defaults.uPdv);
    p.vrObvez = choice(p.vrObvez, {"R1", "R2"}, defaults.vrObvez);
    p.ispis = choice(p.ispis, {"A4", "A5", "40"}, defaults.ispis);
    if (p.naplur.isEmpty())
        p.naplur = defaults.naplur;
    const QVariant br = row.value(QStringLiteral("BR_RAC"));
    // BR_RAC is kept as whole digits: text is parsed, anything else is read as a double, and the
    // cast truncates, so 125.7 gives "125". Unparsable text gives "0".
    if (!br.isNull() && br.isValid() && !br.toString().trimmed().isEmpty()) {
        const double n = br.typeId() == QMetaType::QString
                             ? fmt::parseNumber(br.toString().trimmed()).value_or(0.0)
                             : br.toDouble();
        p.brRac = QString::number(qint64(n));
    }
    p.prom = dateOf(row.value(QStringLiteral("PROM")));
    p.opzFakt = dateOf(row.value(QStringLiteral("OPZ_FAKT")));
    p.opzDosp = dateOf(row.value(QStringLiteral("OPZ_DOSP")));
    return p;
}

QVariantMap OpciPodaci::stupci() const
{
    QVariantMap m;
    for (const TekstStupac& s : kTekst)
        m.insert(QLatin1String(s.ime), (this->*s.polje).isNull() ? QVariant() : QVariant(this->*s.polje));
    // Unlike the write in zapamtiOpci, the map gives BR_RAC as a number; an empty counter is NULL.
    m.insert(QStringLiteral("BR_RAC"), brRac.trimmed().isEmpty() ? QVariant() : QVariant(brojac()));
    m.insert(QStringLiteral("PROM"), dateValue(prom));
    m.insert(QStringLiteral("OPZ_FAKT"), dateValue(opzFakt));
    m.insert(QStringLiteral("OPZ_DOSP"), dateValue(opzDosp));
    return m;
}

OpciPodaci procitajOpci(TDM& dm, Lozinke lozinke)
{
    return procitajOpci(dm.connection(), lozinke);
}

OpciPodaci procitajOpci(QSqlDatabase& db, Lozinke lozinke)
{
    // A table object of its own: the data module's may be closed, on an edit or anywhere else.
    TableObject t(&db, QStringLiteral("OPCI"));
    t.open();
    // No row: the defaults with upisan false. sLozinkama follows the request, since there are no
    // stored passwords to miss.
    if (t.isEmpty()) {
        OpciPodaci p;
        p.sLozinkama = lozinke == Lozinke::S;
        return p;
    }
    t.first();
    QVariantMap row;
    // Every column by name, so the struct is built exactly as from any other column map.
    for (const QString& c : t.columns())
        row.insert(c, t.value(c));
    OpciPodaci p = OpciPodaci::izStupaca(row);
    // Only here are the passwords read, and sLozinkama set, so a later write stores them.
    if (lozinke == Lozinke::S) {
        p.sLozinkama = true;
        p.passCert = procitajLozinku(Lozinka::Certifikat, t.asString(QStringLiteral("PASS_CERT")));
        p.ePassword = procitajLozinku(Lozinka::Posta, t.asString(QStringLiteral("ePASSWORD")));
    }
    return p;
}

void zapamtiOpci(TDM& dm, const OpciPodaci& p, DioOpcih dio)
{
    zapamtiOpci(dm.connection(), p, dio);
    // Only an open table object is refreshed.
    if (dm.OpcaTable->active()) {
        // Inside a unit that is rolled back it is read again with the rest.
        Transaction::note(dm.connection(), dm.OpcaTable);
        dm.OpcaTable->refresh();
    }
    // Only the company screen's part changes the values TDM reads as shared.
    if (dio == DioOpcih::Ekran)
        dm.readSharedValues();
}

void zapamtiOpci(QSqlDatabase& db, const OpciPodaci& p, DioOpcih dio)
{
    TableObject t(&db, QStringLiteral("OPCI"));
    t.open();
    const bool novi = t.isEmpty();
    // Without a row, only the screen's part, the premises' part and the fresh row may create it;
    // any other part returns without writing.
    if (novi && dio != DioOpcih::Ekran && dio != DioOpcih::ProstorPU && dio != DioOpcih::NoviRed)
        return;
    if (!novi)
        t.first();
    // The passwords are stored only when the struct carries them and the part is the screen's or
    // the premises'; the mail password only with the screen's.
    const bool lozinke = p.sLozinkama && (dio == DioOpcih::Ekran || dio == DioOpcih::ProstorPU);
    // A certificate password that would not fit is refused before anything is written.
    auto stored = [&](const char* column) { return novi ? QString() : t.asString(QLatin1String(column)); };
    QString passCert, ePassword;
    if (lozinke) {
        // Each password is encoded against its stored value, empty for a new row, before append or
        // edit.
        passCert = spremiLozinku(Lozinka::Certifikat, p.passCert, stored("PASS_CERT"));
        if (dio == DioOpcih::Ekran)
            ePassword = spremiLozinku(Lozinka::Posta, p.ePassword, stored("ePASSWORD"));
    }
    if (novi)
        t.append();
    else
        t.edit();
    try {
        auto set = [&t](const char* column, const QVariant& v) { t.setValue(QLatin1String(column), v); };
        // Only columns whose flags include this part are set. A null footer goes in as NULL; the
        // screen's part replaces an empty one with "-" below.
        for (const TekstStupac& s : kTekst)
            if (u(dio, s.dijelovi))
                set(s.ime, (p.*s.polje).isNull() && s.polje == &OpciPodaci::footer ? QVariant()
                                                                                   : QVariant(p.*s.polje));
        // The counter is written as its text with three parts.
        if (dio == DioOpcih::Ekran || dio == DioOpcih::ProstorPU || dio == DioOpcih::Brojac)
            set("BR_RAC", p.brRac);
        if (dio == DioOpcih::ProstorPU)
            set("PROM", dateValue(p.prom));
        if (dio == DioOpcih::OpzDatumi) {
            set("OPZ_FAKT", dateValue(p.opzFakt));
            set("OPZ_DOSP", dateValue(p.opzDosp));
        }
        if (lozinke) {
            set("PASS_CERT", passCert);
            if (dio == DioOpcih::Ekran)
                set("ePASSWORD", ePassword);
        }
        // The company screen shows a foot text; an empty one is kept as "-".
        if (dio == DioOpcih::Ekran && t.asString(QStringLiteral("FOOTER")).trimmed().isEmpty())
            set("FOOTER", QStringLiteral("-"));
        t.post();
    } catch (...) {
        // Cancelling leaves the table object out of its append or edit state before the error goes
        // on.
        t.cancel();
        throw;
    }
}

} // namespace tarvel::data
