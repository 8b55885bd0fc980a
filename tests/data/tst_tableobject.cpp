/*
 * Tests the table object, a cursor over one table of the store with an edit buffer. It covers
 * filters and sorts with Croatian letter order, prefix searches and the indexes they read, locate
 * and navigation, the Browse, Insert and Edit states, checks on post, date storage, lookup columns
 * and display formats. It also covers recovery after a rolled-back unit, lists read in windows,
 * and the item model that follows a table. Each test builds a Fixture: a fresh program folder and
 * a TDM over it holding the seven customers of Parties. The test then works through the TDM's
 * table objects or its own TableObject on the same connection. RawDb reads and writes the store
 * directly, and onServer() picks the form where the embedded file and PostgreSQL differ.
 */
#include "core/errors.h"
#include "data/dialect.h"
#include "data/lookups.h"
#include "data/schema.h"
#include "data/store.h"
#include "data/tablemodel.h"
#include "data/tdm.h"
#include "fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace tarvel;
using namespace tarvel::data;

// Lets Filter serve as a QTest data column in filter_data() and be read back with QFETCH.
Q_DECLARE_METATYPE(tarvel::data::Filter)

namespace {

// One fixture customer, kept as plain C strings: the name is read as UTF-8 and the OIB and date as
// Latin-1 when posted.
struct Party
{
    const char* name;
    const char* oib;
    // Three customers share 30 and two share 15, so a sort on DANI has ties that store order must
    // break.
    int dani;
    // Đakovo's empty date is posted as an empty text and later reads as a missing date: the "no
    // date" filter finds it with IsNull, and an ascending date sort puts it first.
    const char* datum;
};

// Customers with Croatian letters in both cases, equal values for the sort and an empty OIB.
const Party Parties[] = {
    {"ČAČAK d.o.o.", "10000000001", 30, "2024-03-01"},
    {"čačkalica obrt", "10000000002", 15, "2024-01-15"},
    {"Zagreb d.d.", "10000000003", 30, "2023-12-31"},
    {"Đakovo trgovina", "10000000004", 0, ""},
    {"šibenik servis", "10000000005", 15, "2024-02-29"},
    {"Cacak bez kvačica", "10000000006", 60, "2024-01-01"},
    {"ŽITO j.d.o.o.", "", 30, "2024-05-05"},
};

// Members are built in the order declared, so the folder exists before the TDM is built, and the
// TDM is destroyed before the folder.
class Fixture
{
public:
    ProgramFolder folder;
    TDM tdm;
    Fixture()
    {
        // Fixes the build time the TDM compares against, so every test's TDM sees the same build.
        // The destructor lifts it again.
        TDM::setExecutableFileTime(1);
        // A short busy wait, in milliseconds, so a held lock fails quickly instead of stalling a
        // test.
        TDM::setBusyTimeout(200);
        tdm.create();
        TableObject* k = tdm.KupciTable;
        k->open();
        // Rows are posted one by one in array order, so the unsorted store order matches Parties.
        // filter_data's "store order" lists rely on that.
        for (const Party& p : Parties) {
            k->append();
            k->setValue(QStringLiteral("NAZIV_KOM"), QString::fromUtf8(p.name));
            k->setValue(QStringLiteral("POR_BROJ"), QString::fromLatin1(p.oib));
            k->setValue(QStringLiteral("DANI"), p.dani);
            k->setValue(QStringLiteral("DATUM_NAR"), QString::fromLatin1(p.datum));
            k->post();
        }
        // Left closed so that each test sets its own sort or filter before opening.
        k->close();
    }
    ~Fixture() { TDM::setExecutableFileTime(std::nullopt); }
};

// Moves the current row through the whole table and leaves it at the end. A test that needs a
// position afterwards must set it again. On an empty table the result is empty.
QStringList names(TableObject* t, const QString& column = QStringLiteral("NAZIV_KOM"))
{
    QStringList out;
    for (t->first(); !t->eof(); t->next())
        out << t->asString(column);
    return out;
}

// Case-sensitive unless ci is passed. This matches the default the exact-case rows of the data
// functions rely on.
Condition cond(const char* column, Condition::Op op, const QVariant& value, bool ci = false)
{
    Condition c;
    c.column = QString::fromLatin1(column);
    c.op = op;
    c.value = value;
    c.caseInsensitive = ci;
    return c;
}

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// One code point, stored as a surrogate pair (two QChars), used to probe the upper end of what a
// prefix search catches.
QString highest() // U+10FFFF, the last character there is
{
    static const char32_t c = 0x10FFFF;
    return QString::fromUcs4(&c, 1);
}

} // namespace

class TestTableObject : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filter_data();
    void filter();
    void filterValuesAreNeverSqlText();
    void sort_data();
    void sort();
    void croatianOrder_data();
    void croatianOrder();
    void prefixSearchOnTheIndexedKeys_data();
    void prefixSearchOnTheIndexedKeys();
    void emptyOrNotReadsItsPartialIndex();
    void unknownSortColumnIsRefused_data();
    void unknownSortColumnIsRefused();
    void locate_data();
    void locate();
    void navigation();
    void appendEditPostCancel();
    void removeMovesToNextRow();
    void textWidthEnforcedOnPost_data();
    void textWidthEnforcedOnPost();
    void wrongValueTypeRefused_data();
    void wrongValueTypeRefused();
    void datesStoredAsIsoText();
    void lookupGivesEmptyNameForMissingParty();
    void displayFormats_data();
    void displayFormats();
    void refreshKeepsCurrentRow();
    void rolledBackUnitReadsItsTablesAgain_data();
    void rolledBackUnitReadsItsTablesAgain();
    void tableNameSwitchesOnlyWhileClosed();
    void partyTablesAreTwo();
    void appendirajJednogCopiesAllButTheKey();
    void largeTableReadsRowsOnDemand();
    void longListReadsItsKeysInWindows_data();
    void longListReadsItsKeysInWindows();
    void modelFollowsTheTable();
};

void TestTableObject::filter_data()
{
    QTest::addColumn<Filter>("filter");
    // No sort is set, so rows come back in the order Fixture posted them.
    QTest::addColumn<QStringList>("expected"); // in store order
    QTest::newRow("empty") << Filter()
                           << QStringList{u("ČAČAK d.o.o."),    u("čačkalica obrt"), u("Zagreb d.d."),
                                          u("Đakovo trgovina"), u("šibenik servis"), u("Cacak bez kvačica"),
                                          u("ŽITO j.d.o.o.")};
    // An integer condition on DANI: 30 matches ČAČAK, Zagreb and ŽITO.
    QTest::newRow("equal number") << Filter().add(cond("DANI", Condition::Op::Eq, 30))
                                  << QStringList{u("ČAČAK d.o.o."), u("Zagreb d.d."), u("ŽITO j.d.o.o.")};
    // Folded, "čač" matches both ČAČAK and čačkalica, but not "Cacak", because c and č stay
    // different letters.
    QTest::newRow("begins with, Croatian, any case")
        << Filter().add(cond("NAZIV_KOM", Condition::Op::BeginsWith, u("čač"), true))
        << QStringList{u("ČAČAK d.o.o."), u("čačkalica obrt")};
    // Without folding, only the lower-case name begins with "čač".
    QTest::newRow("begins with, exact case")
        << Filter().add(cond("NAZIV_KOM", Condition::Op::BeginsWith, u("čač")))
        << QStringList{u("čačkalica obrt")};
    QTest::newRow("contains, any case")
        << Filter().add(cond("NAZIV_KOM", Condition::Op::Contains, u("KVAČ"), true))
        << QStringList{u("Cacak bez kvačica")};
    // Folding maps đ and Đ to each other, so the whole value matches across cases.
    QTest::newRow("equal, any case Đ")
        << Filter().add(cond("NAZIV_KOM", Condition::Op::Eq, u("đAKOVO TRGOVINA"), true))
        << QStringList{u("Đakovo trgovina")};
    // Ge is inclusive and Lt is exclusive. The rows kept are 2024-01-15, 2024-02-29 and
    // 2024-01-01. ČAČAK, exactly on 2024-03-01, drops out, as do Zagreb (2023) and Đakovo (no
    // date).
    QTest::newRow("date range") << Filter()
                                       .add(cond("DATUM_NAR", Condition::Op::Ge, QDate(2024, 1, 1)))
                                       .add(cond("DATUM_NAR", Condition::Op::Lt, QDate(2024, 3, 1)))
                                << QStringList{u("čačkalica obrt"), u("šibenik servis"),
                                               u("Cacak bez kvačica")};
    // Equality with a null QString finds the one customer whose OIB was posted as an empty text.
    QTest::newRow("empty OIB") << Filter().add(cond("POR_BROJ", Condition::Op::Eq, QString()))
                               << QStringList{u("ŽITO j.d.o.o.")};
    // IsNull ignores the value, so an invalid QVariant is enough.
    QTest::newRow("no date") << Filter().add(cond("DATUM_NAR", Condition::Op::IsNull, QVariant()))
                             << QStringList{u("Đakovo trgovina")};
    Filter any;
    // The anyOf conditions are joined by OR: DANI 0 gives Đakovo and DANI of at least 60 gives
    // Cacak. The add() condition is then joined by AND. Zagreb has 30, so it was already outside.
    any.anyOf.append({cond("DANI", Condition::Op::Eq, 0), cond("DANI", Condition::Op::Ge, 60)});
    any.add(cond("NAZIV_KOM", Condition::Op::Ne, u("Zagreb d.d.")));
    QTest::newRow("any of, and") << any << QStringList{u("Đakovo trgovina"), u("Cacak bez kvačica")};
}

void TestTableObject::filter()
{
    QFETCH(Filter, filter);
    QFETCH(QStringList, expected);
    Fixture f;
    TableObject* k = f.tdm.KupciTable;
    k->open();
    // Each setFilter is to emit dataChanged exactly once.
    QSignalSpy changed(k, &TableObject::dataChanged);
    k->setFilter(filter);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(k->recordCount(), expected.size());
    QCOMPARE(names(k), expected);
    // Set while closed, it applies on open.
    k->close();
    // The filter belongs to the table object, not to one opening, so it survives close and open.
    k->open();
    QCOMPARE(names(k), expected);
    // An unknown column is refused when the filter is set, not later when the rows are read.
    QVERIFY_THROWS_EXCEPTION(
        TarvelError, k->setFilter(Filter().add(cond("NEPOSTOJI", Condition::Op::Eq, QStringLiteral("x")))));
    // The refused setFilter left the previous filter in place, so reading again gives the same
    // rows.
    k->refresh(); // still the old filter
    QCOMPARE(names(k), expected);
}

void TestTableObject::filterValuesAreNeverSqlText()
{
    Fixture f;
    TableObject* k = f.tdm.KupciTable;
    k->open();
    // The value is compared as data: the quoted text matches no name, and all seven rows survive
    // the later checks.
    k->setFilter(Filter().add(cond("NAZIV_KOM", Condition::Op::Eq, QStringLiteral("x' OR '1'='1"))));
    QCOMPARE(k->recordCount(), 0);
    // "%" is taken as a literal first character, not as a pattern, and no name starts with it.
    k->setFilter(Filter().add(cond("NAZIV_KOM", Condition::Op::BeginsWith, QStringLiteral("%"), true)));
    QCOMPARE(k->recordCount(), 0);
    k->setFilter(Filter());
    // locate with SQL-like text simply finds nothing, and the table still holds all seven rows
    // afterwards.
    QVERIFY(!k->locate(QStringLiteral("NAZIV_KOM"), QStringLiteral("'); DROP TABLE KUPCI; --")));
    QCOMPARE(k->recordCount(), 7);
}

void TestTableObject::sort_data()
{
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QStringList>("expected");
    // Ties keep store order: 0 gives Đakovo; 15 gives čačkalica then šibenik (posted 2nd and 5th);
    // 30 gives ČAČAK, Zagreb, ŽITO; 60 gives Cacak.
    QTest::newRow("days, then store order")
        << "DANI"
        << QStringList{u("Đakovo trgovina"), u("čačkalica obrt"), u("šibenik servis"),   u("ČAČAK d.o.o."),
                       u("Zagreb d.d."),     u("ŽITO j.d.o.o."),  u("Cacak bez kvačica")};
    // Direction words are accepted in either case. Within DANI 60, 30, 15, 0, the OIBs run
    // descending: Zagreb's ...003 before ČAČAK's ...001, with ŽITO's empty OIB last among the 30s.
    QTest::newRow("days descending, OIB")
        << "DANI DESC, POR_BROJ desc"
        << QStringList{u("Cacak bez kvačica"), u("Zagreb d.d."),    u("ČAČAK d.o.o."),   u("ŽITO j.d.o.o."),
                       u("šibenik servis"),    u("čačkalica obrt"), u("Đakovo trgovina")};
    // The empty date sorts first, then 2023-12-31, 2024-01-01, 01-15, 02-29, 03-01 and 05-05.
    QTest::newRow("date") << "DATUM_NAR"
                          << QStringList{u("Đakovo trgovina"), u("Zagreb d.d."),    u("Cacak bez kvačica"),
                                         u("čačkalica obrt"),  u("šibenik servis"), u("ČAČAK d.o.o."),
                                         u("ŽITO j.d.o.o.")};
}

void TestTableObject::sort()
{
    QFETCH(QString, sort);
    QFETCH(QStringList, expected);
    Fixture f;
    TableObject* k = f.tdm.KupciTable;
    k->open();
    // Zagreb is made current first, so the sort's effect on the current row can be checked.
    QVERIFY(k->locate(QStringLiteral("POR_BROJ"), QStringLiteral("10000000003")));
    k->setSort(sort);
    QCOMPARE(k->sort(), sort);
    // Sorting keeps the current row.
    QCOMPARE(k->asString(QStringLiteral("NAZIV_KOM")), u("Zagreb d.d."));
    // The position follows the row: recNo becomes Zagreb's index in the new order.
    QCOMPARE(k->recNo(), int(expected.indexOf(u("Zagreb d.d."))));
    QCOMPARE(names(k), expected);
}

void TestTableObject::croatianOrder_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<bool>("descending");
    // Each row names the table, the text column filled with the place names, the sort text, and
    // whether the expected list runs backwards.
    QTest::newRow("postal codes by place") << "POSTA"
                                           << "BNAZ"
                                           << "BNAZ" << false;
    QTest::newRow("customers by name") << "KUPCI"
                                       << "NAZIV_KOM"
                                       << "NAZIV_KOM ASC" << false;
    QTest::newRow("customers by name, descending") << "KUPCI"
                                                   << "NAZIV_KOM"
                                                   << "NAZIV_KOM DESC" << true;
    QTest::newRow("price list by name") << "CJENIK"
                                        << "NAZIV"
                                        << "NAZIV" << false;
}

void TestTableObject::croatianOrder()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, sort);
    QFETCH(bool, descending);
    // c, č, ć, d, dž, đ, ... s, š, ... z, ž: in byte order "Čakovec" would follow "Zagreb".
    const QStringList alphabet{u("Cres"),   u("čačak"), u("Čakovec"), u("Ćuk"),   u("Dubrovnik"), u("Dževad"),
                               u("Đakovo"), u("Sisak"), u("Šibenik"), u("Zadar"), u("Zagreb"),    u("Žminj")};
    Fixture f;
    // A table object of the test's own, over the named table on the TDM's connection.
    TableObject t(&f.tdm.connection(), table);
    t.setSort(sort);
    t.open();
    // The names are posted in a scrambled order, so only the sort can produce the alphabet.
    for (const QString& name : {u("Zagreb"), u("Đakovo"), u("Šibenik"), u("Cres"), u("Žminj"), u("Čakovec"),
                                u("Dževad"), u("Ćuk"), u("Zadar"), u("Sisak"), u("čačak"), u("Dubrovnik")}) {
        t.append();
        t.setValue(column, name);
        t.post();
    }
    // Reads the table again so the order checked is the one the store gives, not the order of
    // posting.
    t.refresh();
    QStringList expected = alphabet;
    if (descending)
        std::reverse(expected.begin(), expected.end());
    // POSTA and CJENIK hold only the twelve names. KUPCI also holds the fixture's seven customers,
    // so those are removed from the list before the comparison.
    if (table != QLatin1String("KUPCI")) {
        QCOMPARE(names(&t, column), expected);
        return;
    }
    QStringList shown = names(&t, column);
    for (const Party& p : Parties) // the fixture's own customers sort in among them
        shown.removeOne(QString::fromUtf8(p.name));
    QCOMPARE(shown, expected);
}

void TestTableObject::prefixSearchOnTheIndexedKeys_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("ci");
    // count is the number of rows the prefix finds, and -1 means all 25 rows. index is the index
    // name the query plan must contain; when it is empty, the plan is not checked.
    QTest::addColumn<int>("count"); // how many rows the prefix finds (-1: every row, NULLs too)
    QTest::addColumn<QString>("index");
    const QString name = QStringLiteral("NAZIV");
    const QString naziv = QStringLiteral("FISKAL_NAZIV_F");
    const QString oib = QStringLiteral("FISKAL_OIB_KUP");
    // Folded, "č" finds Čakovec d.o.o., čAKOVEC obrt and čep.
    QTest::newRow("č") << name << u("č") << true << 3 << naziv;
    QTest::newRow("Č") << name << u("Č") << true << 3 << naziv;
    // Only the two Čakovec rows go on with "ak".
    QTest::newRow("ČAK") << name << u("ČAK") << true << 2 << naziv;
    QTest::newRow("ć") << name << u("ć") << true << 2 << naziv;
    QTest::newRow("Ć") << name << u("Ć") << true << 2 << naziv;
    QTest::newRow("đ") << name << u("đ") << true << 2 << naziv;
    QTest::newRow("Đ") << name << u("Đ") << true << 2 << naziv;
    // "d" finds Dubrovnik, dževad and DŽEM. Đakovo and đuro begin with another letter.
    QTest::newRow("d finds no đ") << name << u("d") << true << 3 << naziv;
    QTest::newRow("dž") << name << u("dž") << true << 2 << naziv;
    QTest::newRow("DŽ") << name << u("DŽ") << true << 2 << naziv;
    QTest::newRow("š") << name << u("š") << true << 2 << naziv;
    QTest::newRow("Ž") << name << u("Ž") << true << 2 << naziv;
    // Only Zagreb begins with z. Žminj and žito do not.
    QTest::newRow("z finds no ž") << name << u("z") << true << 1 << naziv;
    QTest::newRow("Ö") << name << u("Ö") << true << 1 << naziv;
    // "kupac 1" and "kupac 1" followed by the highest character both match. "kupac 2" just above
    // does not.
    QTest::newRow("kupac 1, the highest character after it") << name << u("KUPAC 1") << true << 2 << naziv;
    // An empty prefix keeps every row, the empty and the missing name included, so no index is
    // expected.
    QTest::newRow("empty prefix") << name << QString() << true << -1 << QString();
    // The two names that begin with the highest character match, and the plan is not checked.
    QTest::newRow("last possible prefix") << name << highest() << true << 2 << QString();
    // U+D7FF is the last character below the surrogate range. Only the name that begins with it is
    // found, not the one that begins with U+E000.
    QTest::newRow("before the surrogates") << name << QString(QChar(0xD7FF)) << true << 1 << naziv;
    // Exact case: čAKOVEC obrt and čep match, Čakovec d.o.o. does not.
    QTest::newRow("exact case: č") << name << u("č") << false << 2 << QString();
    // OIB_KUP prefixes read the OIB index: "1" finds the three OIBs that begin 11, 12 and 13.
    QTest::newRow("OIB") << QStringLiteral("OIB_KUP") << u("1") << false << 3 << oib;
    // 99999999999 and 99999999990 both begin with 99.
    QTest::newRow("OIB, the last digits") << QStringLiteral("OIB_KUP") << u("99") << false << 2 << oib;
    QTest::newRow("OIB, whole") << QStringLiteral("OIB_KUP") << u("99999999999") << false << 1 << oib;
}

void TestTableObject::prefixSearchOnTheIndexedKeys()
{
    QFETCH(QString, column);
    QFETCH(QString, prefix);
    QFETCH(bool, ci);
    QFETCH(int, count);
    QFETCH(QString, index);
    const QString top = highest();
    // Every case of the Croatian letters, the neighbours a range could catch or lose ("d" and "đ",
    // "kupac 1" and "kupac 2"), the highest characters there are, an empty and a missing name.
    const QList<std::pair<QString, QString>> rows{
        {u("Čakovec d.o.o."), u("11111111111")},
        {u("čAKOVEC obrt"), u("12222222222")},
        {u("čep"), u("13333333333")},
        {u("Ćuk"), u("22222222222")},
        {u("ćevapi"), u("23333333333")},
        {u("Đakovo"), u("33333333333")},
        {u("đuro"), u("34444444444")},
        {u("Dubrovnik"), u("44444444444")},
        {u("dževad"), u("45555555555")},
        {u("DŽEM"), u("46666666666")},
        {u("Šibenik"), u("55555555555")},
        {u("šuma"), u("56666666666")},
        {u("Žminj"), u("66666666666")},
        {u("žito"), u("67777777777")},
        {u("Zagreb"), u("77777777777")},
        {u("Ödön"), u("88888888888")},
        {u("kupac 1"), u("98888888888")},
        {u("kupac 1") + top, u("99999999999")},
        {u("kupac 2"), u("99999999990")},
        {top + top, u("")},
        {top + u("a"), u("")},
        {QString(QChar(0xD7FF)) + u("x"), u("")},
        {QString(QChar(0xE000)), u("")},
        {u(""), u("")},
        {QString(), QString()},
    };
    Fixture f;
    TableObject* t = f.tdm.FiskalTable;
    t->open();
    for (const auto& [naziv, oib] : rows) {
        t->append();
        // A null QString is posted as an invalid QVariant, so the name is missing rather than
        // empty. OIB_KUP is handled the same way.
        t->setValue(QStringLiteral("NAZIV"), naziv.isNull() ? QVariant() : QVariant(naziv));
        t->setValue(QStringLiteral("OIB_KUP"), oib.isNull() ? QVariant() : QVariant(oib));
        t->post();
    }
    // What the search found before it read an index: the first characters compared, case folded.
    QStringList before;
    // Built in posting order, which is also the order the unsorted table lists. With an empty
    // prefix, missing names count too.
    for (const auto& [naziv, oib] : rows) {
        const QString value = column == QLatin1String("NAZIV") ? naziv : oib;
        const bool found = prefix.isEmpty() ||
                           (!value.isNull() &&
                            (ci ? value.toLower().startsWith(prefix.toLower()) : value.startsWith(prefix)));
        if (found)
            before << naziv;
    }
    // cond copies the column text into a QString before the temporary from qPrintable goes away.
    t->setFilter(Filter().add(cond(qPrintable(column), Condition::Op::BeginsWith, prefix, ci)));
    QCOMPARE(names(t, QStringLiteral("NAZIV")), before);
    // A count of -1 stands for all 25 rows.
    QCOMPARE(t->recordCount(), count < 0 ? int(rows.size()) : count);
    if (!index.isEmpty())
        QVERIFY2(t->queryPlan().contains(index, Qt::CaseInsensitive), qPrintable(t->queryPlan()));
    // The folded copy is the store's own: a renamed invoice is found by its new name at once.
    if (ci && count > 0) {
        t->first();
        t->edit();
        t->setValue(QStringLiteral("NAZIV"), u("Novo ime"));
        t->post();
        t->setFilter(Filter().add(cond("NAZIV", Condition::Op::BeginsWith, u("NOVO"), true)));
        QCOMPARE(t->recordCount(), 1);
    }
}

// "No JIR" and "has a JIR" read the partial index of exactly those rows on both stores (the book's
// choices), and so does the book's opening question whether anything waits for fiscalization.
void TestTableObject::emptyOrNotReadsItsPartialIndex()
{
    Fixture f;
    TableObject* t = f.tdm.FiskalTable;
    t->open();
    const struct
    {
        const char* broj;
        QVariant jir;
    } rows[] = {{"1/P/1 2026", QVariant()}, {"2/P/1 2026", u("")}, {"3/P/1 2026", u("jir-3")}};
    for (const auto& r : rows) {
        t->append();
        t->setValue(QStringLiteral("BR_RAC"), u(r.broj));
        t->setValue(QStringLiteral("JIR"), r.jir);
        t->setValue(QStringLiteral("DAT_VR"), u("01.12.2026T10:00:00"));
        t->setValue(QStringLiteral("NAC_PLAC"), u("G - Gotovina"));
        t->post();
    }
    // Equality with an empty text finds the missing JIR and the empty one, rows 1 and 2.
    t->setFilter(Filter().add(cond("JIR", Condition::Op::Eq, u(""))));
    QCOMPARE(names(t, QStringLiteral("BR_RAC")), (QStringList{u("1/P/1 2026"), u("2/P/1 2026")}));
    QVERIFY2(t->queryPlan().contains(QLatin1String("FISKAL_NEFISKALIZIRANO"), Qt::CaseInsensitive),
             qPrintable(t->queryPlan()));
    // Inequality with an empty text finds only jir-3: a missing JIR does not count as different
    // from empty.
    t->setFilter(Filter().add(cond("JIR", Condition::Op::Ne, u(""))));
    QCOMPARE(names(t, QStringLiteral("BR_RAC")), QStringList{u("3/P/1 2026")});
    QVERIFY2(t->queryPlan().contains(QLatin1String("FISKAL_FISKALIZIRANO"), Qt::CaseInsensitive),
             qPrintable(t->queryPlan()));

    QSqlDatabase& db = f.tdm.connection();
    // True while rows 1 and 2 still lack a JIR.
    QVERIFY(unfiscalizedInvoiceExists(db));
    // Plans the condition text from invoiceToFiscalizeCondition() with LIMIT 1. The plan lines are
    // joined so one contains() check covers every step.
    const QString plan = Dialect::of(db)
                             .plan(db,
                                   QStringLiteral("SELECT 1 FROM FISKAL WHERE ") +
                                       invoiceToFiscalizeCondition() + QStringLiteral(" LIMIT 1"),
                                   {})
                             .join(QLatin1Char('\n'));
    QVERIFY2(plan.contains(QLatin1String("FISKAL_ZA_FISKALIZACIJU"), Qt::CaseInsensitive), qPrintable(plan));
    execSql(db, QStringLiteral("UPDATE FISKAL SET JIR = 'jir'")).finish();
    // Once every row has a JIR, nothing is left waiting.
    QVERIFY(!unfiscalizedInvoiceExists(db));
}

void TestTableObject::unknownSortColumnIsRefused_data()
{
    QTest::addColumn<QString>("sort");
    // Each row is refused: a column the table lacks, text after a column, a direction word the
    // sort does not know, and an expression.
    QTest::newRow("unknown column") << "NEPOSTOJI";
    QTest::newRow("text after a column") << "NAZIV_KOM; DROP TABLE KUPCI";
    QTest::newRow("bad direction") << "NAZIV_KOM UP";
    QTest::newRow("expression") << "1=1";
}

void TestTableObject::unknownSortColumnIsRefused()
{
    QFETCH(QString, sort);
    Fixture f;
    TableObject* k = f.tdm.KupciTable;
    k->setSort(QStringLiteral("DANI"));
    k->open();
    // The refusal throws before anything changes: the sort stays DANI and all seven rows remain.
    QVERIFY_THROWS_EXCEPTION(TarvelError, k->setSort(sort));
    QCOMPARE(k->sort(), QStringLiteral("DANI")); // the old order stays
    QCOMPARE(k->recordCount(), 7);
}

void TestTableObject::locate_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("ci");
    // partial asks for a prefix match instead of the whole value, and ci asks for a folded match.
    // An empty found means locate returns false.
    QTest::addColumn<bool>("partial");
    QTest::addColumn<QString>("found"); // empty: not found
    QTest::newRow("OIB") << "POR_BROJ" << QVariant(u("10000000005")) << false << false << u("šibenik servis");
    // Both ČAČAK and čačkalica match. The expected hit is ČAČAK, the first in store order.
    QTest::newRow("prefix, any case: čač finds ČAČAK")
        << "NAZIV_KOM" << QVariant(u("čač")) << true << true << u("ČAČAK d.o.o.");
    QTest::newRow("prefix, any case: ŠIB")
        << "NAZIV_KOM" << QVariant(u("ŠIB")) << true << true << u("šibenik servis");
    QTest::newRow("prefix, any case: žito")
        << "NAZIV_KOM" << QVariant(u("žito")) << true << true << u("ŽITO j.d.o.o.");
    QTest::newRow("prefix, exact case: čač")
        << "NAZIV_KOM" << QVariant(u("čač")) << false << true << u("čačkalica obrt");
    // Even folded, "cac" does not match "čač", so the hit is the unmarked Cacak, five rows further
    // down.
    QTest::newRow("no letters without marks")
        << "NAZIV_KOM" << QVariant(u("cac")) << true << true << u("Cacak bez kvačica");
    QTest::newRow("whole value, any case")
        << "NAZIV_KOM" << QVariant(u("đakovo TRGOVINA")) << true << false << u("Đakovo trgovina");
    // Without partial, the value must equal the whole name, so "čač" finds nothing.
    QTest::newRow("prefix is not the whole value")
        << "NAZIV_KOM" << QVariant(u("čač")) << true << false << QString();
    QTest::newRow("number") << "DANI" << QVariant(60) << false << false << u("Cacak bez kvačica");
    QTest::newRow("missing") << "POR_BROJ" << QVariant(u("99999999999")) << false << false << QString();
}

void TestTableObject::locate()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, ci);
    QFETCH(bool, partial);
    QFETCH(QString, found);
    Fixture f;
    TableObject* k = f.tdm.KupciTable;
    k->open();
    // Starting from Zagreb (row 2) shows that locate searches from the first row: the ČAČAK hit is
    // row 0. A miss shows the row stays.
    k->moveTo(2);
    // A hit moves the current row and emits currentChanged once. None of the expected hits is
    // Zagreb itself.
    QSignalSpy moved(k, &TableObject::currentChanged);
    QCOMPARE(k->locate(column, value, ci, partial), !found.isEmpty());
    if (found.isEmpty()) {
        QCOMPARE(k->recNo(), 2); // a failed locate does not move
        QCOMPARE(moved.count(), 0);
    } else {
        QCOMPARE(k->asString(QStringLiteral("NAZIV_KOM")), found);
        QCOMPARE(moved.count(), 1);
    }
}

void TestTableObject::navigation()
{
    Fixture f;
    TableObject* k = f.tdm.KupciTable;
    QVERIFY(!k->active());
    // A closed table object refuses value reads.
    QVERIFY_THROWS_EXCEPTION(TarvelError, k->value(QStringLiteral("NAZIV_KOM")));
    k->open();
    // Opening puts the current row on 0 with bof set. prior() there stays on 0.
    QVERIFY(k->bof());
    QVERIFY(!k->eof());
    QCOMPARE(k->recNo(), 0);
    k->prior();
    QVERIFY(k->bof());
    QCOMPARE(k->recNo(), 0);
    // last() goes to row 6 and sets eof. next() there keeps row 6, and prior() clears eof and goes
    // to row 5.
    k->last();
    QVERIFY(k->eof());
    QCOMPARE(k->recNo(), 6);
    k->next();
    QVERIFY(k->eof());
    QCOMPARE(k->recNo(), 6);
    k->prior();
    QVERIFY(!k->eof());
    QCOMPARE(k->recNo(), 5);
    // A row number past the end is clamped to the last row, 6.
    k->moveTo(100);
    QCOMPARE(k->recNo(), 6);
    // An unknown column throws even when the table is open.
    QVERIFY_THROWS_EXCEPTION(TarvelError, k->value(QStringLiteral("NEPOSTOJI")));

    // No customer has more than 1000 in DANI. On an empty result, bof and eof are both set, recNo
    // is -1, and reads give an invalid value and an empty text instead of throwing.
    k->setFilter(Filter().add(cond("DANI", Condition::Op::Gt, 1000)));
    QVERIFY(k->isEmpty());
    QVERIFY(k->bof() && k->eof());
    QCOMPARE(k->recNo(), -1);
    QVERIFY(!k->value(QStringLiteral("NAZIV_KOM")).isValid());
    QCOMPARE(k->asString(QStringLiteral("NAZIV_KOM")), QString());
}

void TestTableObject::appendEditPostCancel()
{
    Fixture f;
    TableObject* k = f.tdm.KupciTable;
    k->setSort(QStringLiteral("NAZIV_KOM"));
    k->open();
    // In Browse state setValue is refused: append() or edit() must come first.
    QVERIFY_THROWS_EXCEPTION(TarvelError, k->setValue(QStringLiteral("NAZIV_KOM"), QStringLiteral("x")));

    k->append();
    QCOMPARE(k->state(), TableObject::State::Insert);
    k->setValue(QStringLiteral("NAZIV_KOM"), QStringLiteral("Novi kupac"));
    k->setValue(QStringLiteral("POR_BROJ"), QStringLiteral("20000000001"));
    // The value comes from the edit buffer, before anything is stored.
    QCOMPARE(k->asString(QStringLiteral("NAZIV_KOM")), QStringLiteral("Novi kupac")); // the buffer
    // Cancelling an insert discards the buffer: the count stays 7 and the OIB is nowhere.
    k->cancel();
    QCOMPARE(k->state(), TableObject::State::Browse);
    QCOMPARE(k->recordCount(), 7);
    QVERIFY(!k->locate(QStringLiteral("POR_BROJ"), QStringLiteral("20000000001")));

    k->append();
    k->setValue(QStringLiteral("NAZIV_KOM"), QStringLiteral("Novi kupac"));
    k->setValue(QStringLiteral("POR_BROJ"), QStringLiteral("20000000001"));
    k->setValue(QStringLiteral("KAMATA"), 7.5);
    // Posting stores the row and makes it current, even though the sort by name would place it
    // elsewhere.
    k->post();
    QCOMPARE(k->state(), TableObject::State::Browse);
    QCOMPARE(k->recordCount(), 8);
    QCOMPARE(k->asString(QStringLiteral("POR_BROJ")),
             QStringLiteral("20000000001")); // the new row is current
    QCOMPARE(k->asDouble(QStringLiteral("KAMATA")), 7.5);

    k->edit();
    k->setValue(QStringLiteral("NAZIV_KOM"), QStringLiteral("Promijenjeno"));
    // Cancelling an edit brings back the stored name.
    k->cancel();
    QCOMPARE(k->asString(QStringLiteral("NAZIV_KOM")), QStringLiteral("Novi kupac"));

    k->edit();
    k->setValue(QStringLiteral("NAZIV_KOM"), QStringLiteral("Promijenjeno"));
    k->next(); // moving posts, as a dataset does
    QCOMPARE(k->state(), TableObject::State::Browse);
    // RawDb opens the store directly, so the checks below see what was really written.
    RawDb raw(f.folder.db());
    // The concatenation "Promijenjeno7.5" shows the new name stored next to the KAMATA posted
    // earlier.
    QCOMPARE(
        raw.scalar(QStringLiteral("SELECT NAZIV_KOM || KAMATA FROM KUPCI WHERE POR_BROJ = '20000000001'"))
            .toString(),
        QStringLiteral("Promijenjeno7.5"));
    // Only changed columns are written: another workstation's change to other columns stays.
    QVERIFY(k->locate(QStringLiteral("POR_BROJ"), QStringLiteral("10000000003")));
    // Another writer changes TELEFON behind the table object. The post of DANI below must leave it
    // as it is.
    QVERIFY(
        raw.exec(QStringLiteral("UPDATE KUPCI SET TELEFON = '01/555-333' WHERE POR_BROJ = '10000000003'")));
    k->edit();
    k->setValue(QStringLiteral("DANI"), 45);
    k->post();
    QCOMPARE(
        raw.scalar(QStringLiteral("SELECT TELEFON || '/' || DANI FROM KUPCI WHERE POR_BROJ = '10000000003'"))
            .toString(),
        QStringLiteral("01/555-333/45"));
    // After the post the row is read back, so the table object now shows the TELEFON written
    // elsewhere.
    QCOMPARE(k->asString(QStringLiteral("TELEFON")), QStringLiteral("01/555-333"));

    // A row deleted elsewhere while it is edited here: the change is not reported as saved.
    k->edit();
    k->setValue(QStringLiteral("DANI"), 90);
    // The row disappears while it is in the edit buffer. post throws and the state stays Edit, so
    // the change is neither lost in silence nor stored.
    QVERIFY(raw.exec(QStringLiteral("DELETE FROM KUPCI WHERE POR_BROJ = '10000000003'")));
    QVERIFY_THROWS_EXCEPTION(TarvelError, k->post());
    QCOMPARE(k->state(), TableObject::State::Edit);
    k->cancel();
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM KUPCI WHERE DANI = 90")).toInt(), 0);
}

void TestTableObject::removeMovesToNextRow()
{
    Fixture f;
    TableObject* k = f.tdm.KupciTable;
    k->open();
    k->moveTo(1);
    // Row 1 (čačkalica) goes, and the next row, Zagreb, moves up into row 1.
    k->remove();
    QCOMPARE(k->recordCount(), 6);
    QCOMPARE(k->recNo(), 1);
    QCOMPARE(k->asString(QStringLiteral("NAZIV_KOM")), u("Zagreb d.d."));
    k->last();
    // Removing the last row (5 of 0–5) leaves recNo on the new last row, 4, with eof set.
    k->remove();
    QCOMPARE(k->recNo(), 4);
    QVERIFY(k->eof());
    while (!k->isEmpty())
        k->remove();
    QCOMPARE(k->recNo(), -1);
    // With nothing left, remove is refused.
    QVERIFY_THROWS_EXCEPTION(TarvelError, k->remove());
    RawDb raw(f.folder.db());
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM KUPCI")).toInt(), 0);
}

void TestTableObject::textWidthEnforcedOnPost_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    // POR_BROJ holds 16 characters: 16 ones pass, 17 are refused.
    QTest::newRow("OIB of 16") << "POR_BROJ" << QString(16, QLatin1Char('1')) << true;
    QTest::newRow("OIB of 17") << "POR_BROJ" << QString(17, QLatin1Char('1')) << false;
    // 100 letters č (U+010D) take 200 bytes in UTF-8 and are still accepted, so the limit counts
    // characters.
    QTest::newRow("100 Croatian letters") << "NAZIV_KOM" << QString(100, QChar(0x10D)) << true;
    QTest::newRow("101 letters") << "NAZIV_KOM" << QString(101, QLatin1Char('a')) << false;
    // V_KAM holds one character, so "DA" is refused.
    QTest::newRow("one character column") << "V_KAM"
                                          << "DA" << false;
}

void TestTableObject::textWidthEnforcedOnPost()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    Fixture f;
    TableObject* k = f.tdm.KupciTable;
    k->open();
    k->append();
    // setValue accepts text that is too long. The width is checked only when the row is posted.
    k->setValue(column, value);
    if (accepted) {
        k->post();
        QCOMPARE(k->asString(column), value);
        QCOMPARE(k->recordCount(), 8);
        return;
    }
    try {
        k->post();
        QFAIL("post should refuse the value");
    } catch (const TarvelError& e) {
        QCOMPARE(e.kind(), ErrorKind::InvalidField);
        // The message names the column and contains "najviše".
        QVERIFY2(e.message().contains(column) && e.message().contains(u("najviše")), qPrintable(e.message()));
    }
    // The refused row stays in the Insert buffer, so it can be corrected or cancelled. After
    // cancel the store still has 7 rows.
    QCOMPARE(k->state(), TableObject::State::Insert);
    k->cancel();
    RawDb raw(f.folder.db());
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM KUPCI")).toInt(), 7);
}

void TestTableObject::wrongValueTypeRefused_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    // The kind is kept as an int, so the data column needs no metatype of its own.
    QTest::addColumn<int>("kind");
    QTest::newRow("text for a number") << "KAMATA" << QVariant(u("dvadeset")) << int(ErrorKind::InvalidField);
    QTest::newRow("fraction for an integer") << "DANI" << QVariant(1.5) << int(ErrorKind::InvalidField);
    // 2024 is a leap year, but February still ends on the 29th, so this date is refused as a date.
    QTest::newRow("impossible date") << "DATUM_NAR" << QVariant(u("31.02.2024"))
                                     << int(ErrorKind::InvalidDate);
    // A column the table lacks gives the general kind.
    QTest::newRow("lookup field") << "NEPOSTOJI" << QVariant(1) << int(ErrorKind::Other);
}

void TestTableObject::wrongValueTypeRefused()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(int, kind);
    Fixture f;
    TableObject* k = f.tdm.KupciTable;
    k->open();
    // Edits row 0, where open leaves the current row.
    k->edit();
    try {
        // Unlike the width, the type is checked as soon as the value is set.
        k->setValue(column, value);
        QFAIL("the value should be refused");
    } catch (const TarvelError& e) {
        QCOMPARE(int(e.kind()), kind);
    }
    // Numbers typed with a decimal comma are numbers.
    k->setValue(QStringLiteral("KAMATA"), u("1.234,5"));
    k->post();
    QCOMPARE(k->asDouble(QStringLiteral("KAMATA")), 1234.5);
}

void TestTableObject::datesStoredAsIsoText()
{
    Fixture f;
    TableObject* p = f.tdm.PrometnaTable;
    p->open();
    p->append();
    // Three ways in: a QDate, a dd.MM.yyyy text and a QDateTime.
    p->setValue(QStringLiteral("DAT_DOKUM"), QDate(2024, 2, 29));
    p->setValue(QStringLiteral("DAT_DOSP"), u("15.03.2024"));
    p->setValue(QStringLiteral("DAT_KNJIZ"), QDateTime(QDate(2024, 3, 1), QTime(8, 30, 5)));
    p->post();
    RawDb raw(f.folder.db());
    // On the server a timestamp column gives midnight for a plain date. In the file a plain date
    // is ISO text without a time, and a date-time keeps its time after a space.
    if (onServer()) // a real date with its time where one belongs
        QCOMPARE(
            raw.scalar(
                   QStringLiteral("SELECT CAST(DAT_DOKUM AS TEXT) || '|' || CAST(DAT_DOSP AS TEXT) || '|' "
                                  "|| CAST(DAT_KNJIZ AS TEXT) || '|' || pg_typeof(DAT_DOKUM) FROM PROMETNA"))
                .toString(),
            QStringLiteral("2024-02-29 00:00:00|2024-03-15 00:00:00|2024-03-01 08:30:05|timestamp without "
                           "time zone"));
    else
        QCOMPARE(
            raw.scalar(QStringLiteral("SELECT DAT_DOKUM || '|' || DAT_DOSP || '|' || DAT_KNJIZ || '|' || "
                                      "typeof(DAT_DOKUM) FROM PROMETNA"))
                .toString(),
            QStringLiteral("2024-02-29|2024-03-15|2024-03-01 08:30:05|text"));
    // Read back, a date column is a QDate. asString shows dd.MM.yyyy and adds the time for a
    // date-time, while asDate drops the time.
    QCOMPARE(p->asDate(QStringLiteral("DAT_DOKUM")), QDate(2024, 2, 29));
    QCOMPARE(p->value(QStringLiteral("DAT_DOSP")), QVariant(QDate(2024, 3, 15)));
    QCOMPARE(p->asString(QStringLiteral("DAT_DOKUM")), QStringLiteral("29.02.2024"));
    QCOMPARE(p->asString(QStringLiteral("DAT_KNJIZ")), QStringLiteral("01.03.2024 08:30:05"));
    QCOMPARE(p->asDate(QStringLiteral("DAT_KNJIZ")), QDate(2024, 3, 1));
}

void TestTableObject::lookupGivesEmptyNameForMissingParty()
{
    Fixture f;
    TableObject* p = f.tdm.PrometnaTable;
    p->open();
    // 10000000001 is ČAČAK. 55555555555 is no customer. The empty key matches nothing, although
    // ŽITO's OIB was posted empty too.
    for (const char* oib : {"10000000001", "55555555555", ""}) {
        p->append();
        p->setValue(QStringLiteral("POR_BROJ"), QString::fromLatin1(oib));
        p->setValue(QStringLiteral("POTRAZUJE"), 100.0);
        p->post();
    }
    QCOMPARE(names(p, QStringLiteral("NAZIV_KUP")), (QStringList{u("ČAČAK d.o.o."), QString(), QString()}));
    // The lookup column is listed after the stored columns, and isLookup finds it whatever the
    // case of the name.
    QVERIFY(p->columns().endsWith(QStringLiteral("NAZIV_KUP")));
    QVERIFY(p->isLookup(QStringLiteral("naziv_kup")));
    // While editing, the lookup follows the typed key.
    p->first();
    p->edit();
    // In the edit buffer the lookup follows the key typed in, before any post. Writing to the
    // lookup column itself throws.
    p->setValue(QStringLiteral("POR_BROJ"), QStringLiteral("10000000003"));
    QCOMPARE(p->asString(QStringLiteral("NAZIV_KUP")), u("Zagreb d.d."));
    QVERIFY_THROWS_EXCEPTION(TarvelError, p->setValue(QStringLiteral("NAZIV_KUP"), QStringLiteral("x")));
    p->post();
    QCOMPARE(p->asString(QStringLiteral("NAZIV_KUP")), u("Zagreb d.d."));
    // A lookup column can filter and sort.
    p->setSort(QStringLiteral("NAZIV_KUP DESC"));
    QCOMPARE(p->displayTextAt(0, QStringLiteral("NAZIV_KUP")), u("Zagreb d.d."));
    p->setFilter(Filter().add(cond("NAZIV_KUP", Condition::Op::BeginsWith, u("zag"), true)));
    QCOMPARE(p->recordCount(), 1);
    // The same on the batch and the OPZ rows.
    TableObject* b = f.tdm.PrivrTable;
    b->open();
    b->append();
    b->setValue(QStringLiteral("POR_BROJ"), QStringLiteral("10000000004"));
    b->post();
    QCOMPARE(b->asString(QStringLiteral("NAZIV_KOM")), u("Đakovo trgovina"));
    TableObject* o = f.tdm.OPZTable;
    o->open();
    o->append();
    o->setValue(QStringLiteral("POR_BROJ"), QStringLiteral("77777777777"));
    o->post();
    QCOMPARE(o->asString(QStringLiteral("NAZIV_KUP")), QString());
    // The lookup field holds 60 characters of the 100 a name may have.
    TableObject* k = f.tdm.KupciTable;
    k->open();
    QVERIFY(k->locate(QStringLiteral("POR_BROJ"), QStringLiteral("10000000004")));
    k->edit();
    // 40 letters ž and 50 x give 90 characters, within the 100 a customer name takes. The lookup
    // keeps 60: the 40 ž and 20 x.
    k->setValue(QStringLiteral("NAZIV_KOM"), QString(40, QChar(0x17E)) + QString(50, QLatin1Char('x')));
    k->post();
    // The batch row shows the new name only after it is read again.
    b->refresh();
    QCOMPARE(b->asString(QStringLiteral("NAZIV_KOM")),
             QString(40, QChar(0x17E)) + QString(20, QLatin1Char('x')));
    b->edit();
    b->setValue(QStringLiteral("POR_BROJ"), QStringLiteral("10000000004"));
    // The name looked up in the edit buffer is also cut to 60.
    QCOMPARE(b->asString(QStringLiteral("NAZIV_KOM")).size(), 60);
    b->cancel();
}

void TestTableObject::displayFormats_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    // Amounts get dot thousands, a decimal comma and two decimals.
    QTest::newRow("invoice total") << "FISKAL"
                                   << "UKIZNOS" << QVariant(1234567.5) << "1.234.567,50";
    // 0.005 is shown with two decimals as "0,01".
    QTest::newRow("line amount 5") << "FISKAL"
                                   << "IZNOS5" << QVariant(0.005) << "0,01";
    QTest::newRow("group tax") << "FISKAL"
                               << "UKPDV3" << QVariant(-25.0) << "-25,00";
    // Columns without a format show the plain number: 25 with no decimals, and 1.5 as "1,5" with a
    // comma. The lower-case "kolicina" is accepted as a column name.
    QTest::newRow("VAT rate: no format") << "FISKAL"
                                         << "ST_PDV" << QVariant(25.0) << "25";
    QTest::newRow("quantity: no format") << "FISKAL"
                                         << "kolicina" << QVariant(1.5) << "1,5";
    QTest::newRow("price") << "CJENIK"
                           << "CIJENA" << QVariant(1000.0) << "1.000,00";
    // A price list rate shows with " %" after it.
    QTest::newRow("price list rate") << "CJENIK"
                                     << "STOPA" << QVariant(13.0) << "13 %";
    // 99.999 rounds to two decimals: "100,00".
    QTest::newRow("ledger") << "PROMETNA"
                            << "POTRAZUJE" << QVariant(99.999) << "100,00";
    QTest::newRow("batch") << "PRIVR"
                           << "DUGUJE" << QVariant(5.0) << "5,00";
    QTest::newRow("OPZ unpaid") << "OPZSTAT"
                                << "NEPLIZNOS" << QVariant(12345.0) << "12.345,00";
    // A missing amount shows as empty text, not as "0,00".
    QTest::newRow("empty amount") << "FISKAL"
                                  << "UKIZNOS" << QVariant() << "";
}

void TestTableObject::displayFormats()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    Fixture f;
    TableObject* t = nullptr;
    // Finds the TDM's table object for the named table. If several matched, the last would be
    // kept.
    for (TableObject* c : f.tdm.tables())
        if (c->tableName() == table)
            t = c;
    QVERIFY(t);
    t->open();
    t->append();
    t->setValue(column, value);
    t->post();
    QCOMPARE(t->displayText(column), text);
    // The text for the current row and the text for the same row read by number must agree.
    QCOMPARE(t->displayTextAt(t->recNo(), column), text);
}

void TestTableObject::rolledBackUnitReadsItsTablesAgain_data()
{
    QTest::addColumn<bool>("nested");
    QTest::newRow("the whole unit") << false;
    QTest::newRow("an inner unit, the outer one commits") << true;
}

// A unit that is rolled back leaves no table object holding rows it never stored: an appended row, a
// changed value, a deleted row and a row left in the edit buffer are all read again, each table object
// back on the row it was on. Table objects that wrote before an inner unit keep what the outer one stores.
void TestTableObject::rolledBackUnitReadsItsTablesAgain()
{
    QFETCH(bool, nested);
    Fixture f;
    TableObject* k = f.tdm.KupciTable;
    TableObject* o = f.tdm.KomitentiTable;
    // Sorted by name, so the row Zagreb is on is not simply its store position.
    k->setSort(QStringLiteral("NAZIV_KOM"));
    k->open();
    o->open();
    QVERIFY(k->locate(QStringLiteral("POR_BROJ"), QStringLiteral("10000000003")));
    // The key, count and name are remembered so the state after the rollback can be compared with
    // them.
    const qint64 current = k->currentKey();
    const int rows = k->recordCount();
    const QString name = k->asString(QStringLiteral("NAZIV_KOM"));
    {
        Transaction outer(f.tdm.connection());
        // In the nested case KOMINT is written inside the outer unit before the inner one begins.
        // That row must outlive the inner rollback.
        if (nested) {
            o->append();
            o->setValue(QStringLiteral("POR_BROJ"), QStringLiteral("55555555555"));
            o->post();
        }
        {
            // Inside the unit every kind of change is made, and the last row is left in the Edit
            // buffer.
            Transaction unit(f.tdm.connection());
            k->edit();
            k->setValue(QStringLiteral("NAZIV_KOM"), QStringLiteral("Promijenjeno"));
            k->post();
            k->append();
            k->setValue(QStringLiteral("POR_BROJ"), QStringLiteral("99999999999"));
            k->post();
            k->first();
            k->remove();
            k->last();
            k->edit();
            k->setValue(QStringLiteral("TELEFON"), QStringLiteral("01"));
            // left without commit
        }
        // Leaving the inner unit uncommitted rolls it back. The buffer is dropped, the count and
        // the current key are as before, the old name is back, and the appended OIB is gone.
        QCOMPARE(k->state(), TableObject::State::Browse);
        QCOMPARE(k->recordCount(), rows);
        QCOMPARE(k->currentKey(), current);
        QCOMPARE(k->asString(QStringLiteral("NAZIV_KOM")), name);
        QVERIFY(!k->locate(QStringLiteral("POR_BROJ"), QStringLiteral("99999999999")));
        if (nested) {
            // The outer unit still holds the KOMINT row, and committing it stores that row.
            QVERIFY(o->locate(QStringLiteral("POR_BROJ"), QStringLiteral("55555555555")));
            outer.commit();
        }
    }
    // In the non-nested case the outer unit is left uncommitted and KOMINT was never written, so
    // no row is found. In the nested case the committed row is.
    o->refresh();
    QCOMPARE(o->locate(QStringLiteral("POR_BROJ"), QStringLiteral("55555555555")), nested);
}

void TestTableObject::refreshKeepsCurrentRow()
{
    Fixture f;
    TableObject* k = f.tdm.KupciTable;
    k->setSort(QStringLiteral("NAZIV_KOM"));
    k->open();
    QVERIFY(k->locate(QStringLiteral("POR_BROJ"), QStringLiteral("10000000003")));
    const int before = k->recNo();
    RawDb other(f.folder.db());
    // Another workstation adds rows before it in the order and changes it.
    QVERIFY(other.exec(
        QStringLiteral("INSERT INTO KUPCI (NAZIV_KOM, POR_BROJ) VALUES ('AAA', '1'), ('AAB', '2')")));
    QVERIFY(other.exec(QStringLiteral("UPDATE KUPCI SET TELEFON = '021' WHERE POR_BROJ = '10000000003'")));
    QSignalSpy changed(k, &TableObject::dataChanged);
    // One refresh emits dataChanged once, and the list grows from 7 rows to 9.
    k->refresh();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(k->recordCount(), 9);
    QCOMPARE(k->asString(QStringLiteral("POR_BROJ")), QStringLiteral("10000000003"));
    QCOMPARE(k->recNo(), before + 2);
    // The current row's columns are read again too, so the new TELEFON shows.
    QCOMPARE(k->asString(QStringLiteral("TELEFON")), QStringLiteral("021"));
    // The current row deleted elsewhere: the position stays, on the next row.
    const int pos = k->recNo();
    QVERIFY(other.exec(QStringLiteral("DELETE FROM KUPCI WHERE POR_BROJ = '10000000003'")));
    // With Zagreb gone, recNo keeps its number, which now holds the next name in order, and the
    // count drops to 8.
    k->refresh();
    QCOMPARE(k->recordCount(), 8);
    QCOMPARE(k->recNo(), pos);
    QVERIFY(k->asString(QStringLiteral("POR_BROJ")) != QStringLiteral("10000000003"));
    // By key, for the idle refresh that closes and reopens the table.
    const qint64 key = k->currentKey();
    k->close();
    k->open();
    // After close and open the position is lost, and the remembered key restores it.
    QVERIFY(k->moveToKey(key));
    QCOMPARE(k->recNo(), pos);
}

void TestTableObject::tableNameSwitchesOnlyWhileClosed()
{
    Fixture f;
    // A table object of the test's own over KOMINT, which the fixture leaves empty.
    TableObject own(&f.tdm.connection(), QStringLiteral("KOMINT"));
    TableObject* p = &own;
    QCOMPARE(p->tableName(), QStringLiteral("KOMINT"));
    p->open();
    QCOMPARE(p->recordCount(), 0);
    // The table name cannot change while the table object is open.
    QVERIFY_THROWS_EXCEPTION(TarvelError, p->setTableName(QStringLiteral("KUPCI")));
    p->close();
    p->setTableName(QStringLiteral("KUPCI"));
    p->open();
    QCOMPARE(p->recordCount(), 7);
    // After the switch the same table object reads the seven customers. A folded prefix "ŠIBENIK"
    // finds šibenik servis.
    QVERIFY(p->locate(QStringLiteral("NAZIV_KOM"), u("ŠIBENIK"), true, true));
    p->close();
    p->setTableName(QStringLiteral("KOMINT"));
    p->open();
    QCOMPARE(p->recordCount(), 0);
}

// Operators and customers are two table objects, each over its own table with its own filter and row;
// a unit of work in which both wrote and the store then refused a write leaves each as it was.
void TestTableObject::partyTablesAreTwo()
{
    Fixture f;
    // partyTable hands back the TDM's own table objects for KUPCI and KOMINT and throws for any
    // other table.
    TableObject* customers = f.tdm.partyTable(QStringLiteral("KUPCI"));
    TableObject* operators = f.tdm.partyTable(QStringLiteral("KOMINT"));
    QCOMPARE(customers, f.tdm.KupciTable);
    QCOMPARE(operators, f.tdm.KomitentiTable);
    QCOMPARE(customers->tableName(), QStringLiteral("KUPCI"));
    QCOMPARE(operators->tableName(), QStringLiteral("KOMINT"));
    QVERIFY_THROWS_EXCEPTION(TarvelError, f.tdm.partyTable(QStringLiteral("FISKAL")));

    operators->open();
    operators->append();
    operators->setValue(QStringLiteral("POR_BROJ"), QStringLiteral("55555555555"));
    operators->setValue(QStringLiteral("NAZIV_KOM"), QStringLiteral("Ana"));
    operators->post();
    Filter withOib;
    withOib.add(cond("POR_BROJ", Condition::Op::BeginsWith, QStringLiteral("1")));
    // OIBs beginning with 1 keep six customers. ŽITO, with its empty OIB, drops out.
    customers->setFilter(withOib);
    customers->open();
    QVERIFY(customers->locate(QStringLiteral("POR_BROJ"), QStringLiteral("10000000003")));
    QCOMPARE(customers->recordCount(), 6);
    QCOMPARE(operators->recordCount(), 1);
    QCOMPARE(operators->asString(QStringLiteral("NAZIV_KOM")), QStringLiteral("Ana"));

    QSqlQuery q(f.tdm.connection());
    // A refusal that comes from the store, not from the table object's own checks. On the server
    // it is a CHECK constraint named "disk full", and in the file it is a trigger that aborts.
    // Either one rejects an insert of 'Kvar'.
    QVERIFY(q.exec(onServer() ? QStringLiteral("ALTER TABLE KOMINT ADD CONSTRAINT \"disk full\" "
                                               "CHECK (NAZIV_KOM <> 'Kvar')")
                              : QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON KOMINT "
                                               "WHEN NEW.NAZIV_KOM = 'Kvar' "
                                               "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    {
        // Inside one unit the customer edit is stored, then the operator insert is refused by the
        // store. The unit is left without commit.
        Transaction unit(f.tdm.connection());
        customers->edit();
        customers->setValue(QStringLiteral("NAZIV_KOM"), QStringLiteral("Promijenjeno"));
        customers->post();
        operators->append();
        operators->setValue(QStringLiteral("POR_BROJ"), QStringLiteral("66666666666"));
        operators->setValue(QStringLiteral("NAZIV_KOM"), QStringLiteral("Kvar"));
        QVERIFY_THROWS_EXCEPTION(TarvelError, operators->post());
        // left without commit
    }
    // Both table objects are back in Browse. The customers keep their one-condition filter, their
    // row and the old name, and the operators still hold only Ana.
    QCOMPARE(customers->state(), TableObject::State::Browse);
    QCOMPARE(customers->recordCount(), 6);
    QCOMPARE(customers->filter().all.size(), 1);
    QCOMPARE(customers->asString(QStringLiteral("POR_BROJ")), QStringLiteral("10000000003"));
    QCOMPARE(customers->asString(QStringLiteral("NAZIV_KOM")), QStringLiteral("Zagreb d.d."));
    QCOMPARE(operators->state(), TableObject::State::Browse);
    QCOMPARE(operators->recordCount(), 1);
    QCOMPARE(operators->asString(QStringLiteral("NAZIV_KOM")), QStringLiteral("Ana"));
    QCOMPARE(operators->tableName(), QStringLiteral("KOMINT"));
    QCOMPARE(customers->tableName(), QStringLiteral("KUPCI"));
}

void TestTableObject::appendirajJednogCopiesAllButTheKey()
{
    Fixture f;
    TableObject* t = f.tdm.FiskalTable;
    t->open();
    t->append();
    // BR_RAC is unique (a copy of a numbered invoice is refused, below); every other field is copied.
    t->setValue(QStringLiteral("BR_OZN"), QStringLiteral("7/PP1/1"));
    t->setValue(QStringLiteral("OPIS"), u("Usluga čišćenja"));
    t->setValue(QStringLiteral("UKIZNOS"), 125.0);
    t->setValue(QStringLiteral("DATUM"), QDate(2024, 6, 1));
    t->setValue(QStringLiteral("OBAVLJEN"), QDate(2024, 6, 2));
    t->setValue(QStringLiteral("JMJ5"), QStringLiteral("kom"));
    t->post();
    // Every column's value is kept as it was before the copy, so the copy can be compared with it.
    const qint64 key = t->value(QStringLiteral("AUTOKEY")).toLongLong();
    QMap<QString, QVariant> before;
    for (const QString& c : t->columns())
        before[c] = t->value(c);

    // One row is added with the same values and a new AUTOKEY, larger than the old one.
    AppendirajJednog(t, t);
    QCOMPARE(t->recordCount(), 2);
    QVERIFY(t->value(QStringLiteral("AUTOKEY")).toLongLong() > key);
    // Every column but AUTOKEY, the lookup columns included, matches the row copied.
    for (const QString& c : t->columns())
        if (c != QLatin1String("AUTOKEY"))
            QCOMPARE(t->value(c), before[c]);

    // A second table object over FISKAL, opened after the first copy, sees both rows.
    TableObject other(&f.tdm.connection(), QStringLiteral("FISKAL"));
    other.open();
    other.first();
    AppendirajJednog(t, &other);
    QCOMPARE(other.asString(QStringLiteral("OPIS")), u("Usluga čišćenja"));
    QCOMPARE(other.asDate(QStringLiteral("OBAVLJEN")), QDate(2024, 6, 2));
    // The copy into the other table object adds the third row. OPIS and OBAVLJEN come across
    // unchanged.
    QCOMPARE(other.recordCount(), 3);

    // A numbered invoice copied as it is would issue its number twice.
    t->edit();
    // With BR_RAC set, a copy would repeat "7/PP1/1 2024".
    t->setValue(QStringLiteral("BR_RAC"), QStringLiteral("7/PP1/1 2024"));
    t->post();
    QVERIFY_THROWS_EXCEPTION(TarvelError, AppendirajJednog(t, t));
}

void TestTableObject::largeTableReadsRowsOnDemand()
{
    Fixture f;
    {
        // 3000 rows in one unit. The OIB is "100000000" followed by i % 7 + 1 padded to two
        // digits: i = 0 gives 10000000001 and i = 6 gives 10000000007.
        Transaction t(f.tdm.connection());
        for (int i = 0; i < 3000; ++i)
            execSql(f.tdm.connection(),
                    QStringLiteral("INSERT INTO PROMETNA (POR_BROJ, BROJ_DOK, DUGUJE) VALUES (?, ?, ?)"),
                    {QStringLiteral("100000000%1").arg(i % 7 + 1, 2, 10, QLatin1Char('0')),
                     QString::number(i), i * 1.0})
                .finish();
        t.commit();
    }
    TableObject* p = f.tdm.PrometnaTable;
    // DUGUJE equals i, so in descending order row r holds document 2999 - r.
    p->setSort(QStringLiteral("DUGUJE DESC"));
    p->open();
    QCOMPARE(p->recordCount(), 3000);
    // Rows far apart and back again, through the row cache.
    for (int row : {0, 2999, 64, 63, 1500, 0, 2047, 2048, 1})
        QCOMPARE(p->valueAt(row, QStringLiteral("BROJ_DOK")).toString(), QString::number(2999 - row));
    // Document d has OIB suffix d % 7 + 1. Suffixes 1 to 6 are Parties[d % 7], while suffix 7 (d %
    // 7 == 6) is no customer and gives an empty name.
    for (int row = 0; row < 3000; row += 97)
        QCOMPARE(p->valueAt(row, QStringLiteral("NAZIV_KUP")).toString(),
                 (2999 - row) % 7 == 6 ? QString() : QString::fromUtf8(Parties[(2999 - row) % 7].name));
    p->last();
    QCOMPARE(p->asString(QStringLiteral("BROJ_DOK")), QStringLiteral("0"));
    QVERIFY(p->locate(QStringLiteral("BROJ_DOK"), QStringLiteral("1234")));
    // Document 1234 sits at row 2999 - 1234 = 1765.
    QCOMPARE(p->recNo(), 2999 - 1234);
}

void TestTableObject::longListReadsItsKeysInWindows_data()
{
    QTest::addColumn<QString>("sort");
    // Both filters keep the same rows: VK "N" and OIBs beginning with 1 are given to exactly the
    // rows with i % 3 == 0.
    QTest::addColumn<QString>("filter"); // a condition that keeps every third row, else every row
    QTest::newRow("by key") << QStringLiteral("AUTOKEY") << QString();
    QTest::newRow("by key, newest first") << QStringLiteral("AUTOKEY DESC") << QString();
    QTest::newRow("by key, kind") << QStringLiteral("AUTOKEY") << QStringLiteral("VK");
    QTest::newRow("by key, newest first, kind") << QStringLiteral("AUTOKEY DESC") << QStringLiteral("VK");
    // Read through an index range, whole.
    QTest::newRow("by key, OIB prefix") << QStringLiteral("AUTOKEY") << QStringLiteral("POR_BROJ");
    QTest::newRow("by key, newest first, OIB prefix")
        << QStringLiteral("AUTOKEY DESC") << QStringLiteral("POR_BROJ");
}

// A list of more rows than one reading takes at once: every row, wherever it is asked for first, is
// the one a full reading puts there; finding, moving to and deleting rows between the read windows;
// a row deleted elsewhere after the count reads empty, the others keep their places.
void TestTableObject::longListReadsItsKeysInWindows()
{
    QFETCH(QString, sort);
    QFETCH(QString, filter);
    const bool filtered = !filter.isEmpty();
    Fixture f;
    QSqlDatabase& db = f.tdm.connection();
    // With every third row kept, a filtered list has 53334 rows (0, 3, …, 159999). An unfiltered
    // one has all 160000.
    const int rows = 160000;
    {
        Transaction t(db);
        execForEachRow(db, QStringLiteral("INSERT INTO PROMETNA (VK, POR_BROJ, BROJ_DOK) VALUES (?, ?, ?)"),
                       rows, [](qsizetype i, QVariantList& v) {
                           // Kept rows get VK "N" and OIB 10000000000 + i. The others get "Z" and
                           // 20000000000 + i. BROJ_DOK is i.
                           const bool third = i % 3 == 0;
                           v = {third ? QStringLiteral("N") : QStringLiteral("Z"),
                                QString::number(third ? 10000000000 + i : 20000000000 + i),
                                QString::number(i)};
                       });
        t.commit();
    }
    const bool descending = sort.endsWith(QLatin1String("DESC"));
    Filter kept;
    if (filter == QLatin1String("VK"))
        kept.add(cond("VK", Condition::Op::Eq, QStringLiteral("N")));
    else if (filtered)
        kept.add(cond("POR_BROJ", Condition::Op::BeginsWith, QStringLiteral("1")));
    // What a full reading gives: the documents in the list's order.
    QVector<int> expected;
    for (int i = 0; i < rows; ++i)
        if (!filtered || i % 3 == 0)
            expected << i;
    if (descending)
        std::reverse(expected.begin(), expected.end());
    const int n = int(expected.size());
    auto doc = [](TableObject* t, int row) { return t->valueAt(row, QStringLiteral("BROJ_DOK")).toInt(); };

    TableObject* p = f.tdm.PrometnaTable;
    p->setSort(sort);
    p->setFilter(kept);
    p->open();
    // The filter is read through the customer index, not by walking the table.
    if (filter == QLatin1String("POR_BROJ"))
        QVERIFY2(onServer() ? p->queryPlan().contains(QLatin1String("prometna_por_broj"), Qt::CaseInsensitive)
                            : p->queryPlan().startsWith(QLatin1String("SEARCH")),
                 qPrintable(p->queryPlan()));
    QCOMPARE(p->recordCount(), n);
    // The rows are asked for in a scattered order, the far end first, so each window is read
    // without the ones before it.
    for (int row : {n - 1, 0, n / 2, n / 2 - 1, n / 2 + 700, n / 3, n - 600, 5000, n - 2})
        QCOMPARE(doc(p, row), expected[row]);
    // Moving to a key and finding a value in the part not read yet.
    const qint64 middleKey = expected[n / 4 + 3] + 1; // AUTOKEY follows the document number
    QVERIFY(p->moveToKey(middleKey));
    QCOMPARE(p->recNo(), n / 4 + 3);
    QVERIFY(p->locate(QStringLiteral("BROJ_DOK"), QString::number(expected[2 * n / 3])));
    QCOMPARE(p->recNo(), 2 * n / 3);
    // The key found is the document number plus one.
    QCOMPARE(p->currentKey(), qint64(expected[2 * n / 3]) + 1);
    // Deleting the first row and one in the middle: the rest close up.
    p->first();
    // The first row and row n/5 are removed, and expected loses the same two entries, so both
    // lists stay aligned.
    p->remove();
    expected.removeFirst();
    p->moveTo(n / 5);
    QCOMPARE(p->asString(QStringLiteral("BROJ_DOK")).toInt(), expected[n / 5]);
    p->remove();
    expected.remove(n / 5);
    QCOMPARE(p->recordCount(), n - 2);
    for (int row : {0, n / 5 - 1, n / 5, n / 5 + 1, n - 3, (n - 2) * 7 / 8})
        QCOMPARE(doc(p, row), expected[row]);

    // Another workstation deletes a row the list has not read yet: every other row is still listed
    // once, in its order, and the deleted one's place reads empty until the list is read again.
    p->refresh();
    const int gone = expected[(n - 2) * 3 / 5];
    execSql(db, QStringLiteral("DELETE FROM PROMETNA WHERE BROJ_DOK = ?"), {QString::number(gone)}).finish();
    expected.removeOne(gone);
    // Without a refresh the count is unchanged and the deleted row's place reads as a null value.
    // Every other document is still listed once, in order.
    QCOMPARE(p->recordCount(), n - 2);
    QVector<int> listed;
    int empty = 0;
    for (int row = 0; row < n - 2; ++row) {
        const QVariant v = p->valueAt(row, QStringLiteral("BROJ_DOK"));
        if (v.isNull())
            ++empty;
        else
            listed << v.toInt();
    }
    QCOMPARE(empty, 1);
    QCOMPARE(listed, expected);
    p->refresh();
    // After a refresh the list closes up to n - 3 rows.
    QCOMPARE(p->recordCount(), n - 3);
    for (int row : {0, n / 2, (n - 3) * 3 / 5, n - 4})
        QCOMPARE(doc(p, row), expected[row]);
}

void TestTableObject::modelFollowsTheTable()
{
    Fixture f;
    TableObject* k = f.tdm.KupciTable;
    // QAbstractItemModelTester checks the model's signals and counts after every change below.
    TableModel model(k);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    k->setSort(QStringLiteral("NAZIV_KOM"));
    k->open();
    // Three columns but two headers: the third header falls back to the column name, KAMATA.
    model.setColumns({QStringLiteral("NAZIV_KOM"), QStringLiteral("DANI"), QStringLiteral("KAMATA")},
                     {QStringLiteral("Naziv"), QStringLiteral("Dani")});
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Naziv"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("KAMATA"));
    // With the sort by name, row 0 is "Cacak bez kvačica", since c comes before č, with 60 in
    // DANI.
    QCOMPARE(model.data(model.index(0, 0)).toString(), u("Cacak bez kvačica"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("60"));
    k->append();
    k->setValue(QStringLiteral("NAZIV_KOM"), QStringLiteral("Zadnji"));
    k->setValue(QStringLiteral("KAMATA"), 2.25);
    // The new row is listed last, as row 7, though "Zadnji" sorts before "Zagreb". Its KAMATA is
    // shown with a decimal comma.
    k->post();
    QCOMPARE(model.rowCount(), 8);
    QCOMPARE(model.data(model.index(7, 2)).toString(), QStringLiteral("2,25"));
    // DANI 15 keeps čačkalica and šibenik, and the new row, with no DANI, drops out.
    k->setFilter(Filter().add(cond("DANI", Condition::Op::Eq, 15)));
    QCOMPARE(model.rowCount(), 2);
    k->close();
    // Closing the table empties the model.
    QCOMPARE(model.rowCount(), 0);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTableObject)
#include "tst_tableobject.moc"
