// The ledger journal's rules: its filter boxes as one structured filter, the date boxes, and the
// turnover export read back by python3-openpyxl.
#include "../util/xlsxread.h"
#include "core/errors.h"
#include "data/journal.h"
#include "partyfixture.h"
#include "receivables/dnevnik.h"

#include <QtTest>

using namespace tarvel;
using namespace tarvel::receivables;

namespace {

// Writes one PROMETNA row straight through the table object, with DAT_KNJIZ fixed at 1 April 2024
// and BROJ_DOK set to "R-" plus the OPIS. dokum and dosp are QVariants so that a caller can store
// a text date with a time of day, or a null due date. IZNOS and PDV are 80% and 20% of POTRAZUJE:
// 125.5 gives 100.4 and 25.1.
void addEntry(PartyDb& db, const QString& oib, const QString& vk, const QVariant& dokum, const QVariant& dosp,
              double potrazuje, double duguje, const QString& opis)
{
    db.addRow(QStringLiteral("PROMETNA"), {{QStringLiteral("POR_BROJ"), oib},
                                           {QStringLiteral("VK"), vk},
                                           {QStringLiteral("DAT_KNJIZ"), QDate(2024, 4, 1)},
                                           {QStringLiteral("DAT_DOKUM"), dokum},
                                           {QStringLiteral("DAT_DOSP"), dosp},
                                           {QStringLiteral("BROJ_DOK"), QStringLiteral("R-") + opis},
                                           {QStringLiteral("POTRAZUJE"), potrazuje},
                                           {QStringLiteral("DUGUJE"), duguje},
                                           {QStringLiteral("IZNOS"), potrazuje * 0.8},
                                           {QStringLiteral("PDV"), potrazuje * 0.2},
                                           {QStringLiteral("OPIS"), opis}});
}

// A small ledger: each entry's OPIS names it.
void fill(PartyDb& db)
{
    db.addParty(QStringLiteral("KUPCI"), QStringLiteral("12345678901"),
                QStringLiteral("Čačić Đuro, Šibenik"));
    // A and D belong to the one customer in KUPCI. B has the same "123" prefix but no KUPCI row, C
    // starts with "987", and E is an OIB with letters.
    addEntry(db, "12345678901", "Z", QDate(2024, 1, 10), QDate(2024, 1, 25), 125.5, 0, "A");
    addEntry(db, "12399999999", "N", QDate(2024, 1, 20), QVariant(), 0, 40, "B");
    addEntry(db, "98765432109", "Z", QDate(2024, 2, 5), QDate(2024, 2, 20), 80, 0, "C");
    // A document date stored with a time of day, as an older database may hold it.
    addEntry(db, "12345678901", "N", QStringLiteral("2024-03-01 10:30:00"), QVariant(), 0, 25.25, "D");
    addEntry(db, "DE123456789", "Z", QDate(2024, 2, 10), QVariant(), 10, 0, "E");
}

// Collects the last value of each turnover row that passes the filter. The expected lists rely on
// that value being OPIS, in the order forEachTurnoverRow yields the rows.
QStringList shown(PartyDb& db, const data::Filter& f)
{
    QStringList out;
    data::forEachTurnoverRow(db.tdm->connection(), f,
                             [&](const QVector<QVariant>& r) { out << r.last().toString(); });
    return out;
}

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filter_data();
    void filter();
    void dateBox_data();
    void dateBox();
    void exportReadBack();
};

void TestJournal::filter_data()
{
    QTest::addColumn<QString>("oib");
    QTest::addColumn<QString>("vk");
    QTest::addColumn<QDate>("dokumOd");
    QTest::addColumn<QDate>("dokumDo");
    QTest::addColumn<QDate>("dospOd");
    QTest::addColumn<QDate>("dospDo");
    QTest::addColumn<QStringList>("entries");
    // A null QDate stands for an empty date box.
    const QDate none;
    QTest::newRow("no box set") << ""
                                << "Sve" << none << none << none << none
                                << QStringList{"A", "B", "C", "D", "E"};
    QTest::newRow("OIB prefix 123") << "123"
                                    << "Sve" << none << none << none << none << QStringList{"A", "B", "D"};
    QTest::newRow("OIB prefix with blanks around")
        << " 987 "
        << "Sve" << none << none << none << none << QStringList{"C"};
    // "de" finds "DE123456789", so the prefix match ignores letter case.
    QTest::newRow("letters in either case") << "de"
                                            << "Sve" << none << none << none << none << QStringList{"E"};
    // "%", "12%", "1_3" and "12'" each find nothing: the text is matched as a literal prefix, not
    // as a pattern or as SQL.
    QTest::newRow("percent sign") << "%"
                                  << "Sve" << none << none << none << none << QStringList{};
    QTest::newRow("prefix and percent") << "12%"
                                        << "Sve" << none << none << none << none << QStringList{};
    QTest::newRow("underscore") << "1_3"
                                << "Sve" << none << none << none << none << QStringList{};
    QTest::newRow("quote") << "12'"
                           << "Sve" << none << none << none << none << QStringList{};
    QTest::newRow("kind N in January")
        << ""
        << "N" << QDate(2024, 1, 1) << QDate(2024, 1, 31) << none << none << QStringList{"B"};
    QTest::newRow("kind Z") << ""
                            << "Z" << none << none << none << none << QStringList{"A", "C", "E"};
    // Document date from 1 Feb together with due date from 1 Feb leaves only C (5 Feb, due 20
    // Feb). A and B are in January, and D and E have no due date.
    QTest::newRow("both Od bounds") << ""
                                    << "Sve" << QDate(2024, 2, 1) << none << QDate(2024, 2, 1) << none
                                    << QStringList{"C"};
    // D's document date is 2024-03-01 10:30. The upper bound of 1 March still keeps it, so the
    // bound covers the whole day.
    QTest::newRow("upper bound keeps a time of day")
        << ""
        << "N" << none << QDate(2024, 3, 1) << none << none << QStringList{"B", "D"};
    // Only A and C have a due date, so any due bound drops B, D and E, whose DAT_DOSP is null.
    QTest::newRow("due bound leaves out entries without a due date")
        << ""
        << "Sve" << none << none << none << QDate(2024, 12, 31) << QStringList{"A", "C"};
}

void TestJournal::filter()
{
    QFETCH(QString, oib);
    QFETCH(QString, vk);
    QFETCH(QDate, dokumOd);
    QFETCH(QDate, dokumDo);
    QFETCH(QDate, dospOd);
    QFETCH(QDate, dospDo);
    QFETCH(QStringList, entries);
    PartyDb db;
    fill(db);
    DnevnikGranice g;
    g.oib = oib;
    g.vk = vk;
    g.dokumOd = dokumOd;
    g.dokumDo = dokumDo;
    g.dospOd = dospOd;
    g.dospDo = dospDo;
    // Only the "no box set" row expects all five entries with no OIB text, so it is the only row
    // where the bounds count as empty.
    QCOMPARE(g.isEmpty(), entries.size() == 5 && oib.isEmpty());
    QCOMPARE(shown(db, dnevnikFilter(g)), entries);
    // The journal's list reads the same entries through its table object.
    data::TableObject t(&db.tdm->connection(), QStringLiteral("PROMETNA"));
    // Sorting by AUTOKEY makes the list follow insertion order A to E, the order the expected
    // lists use.
    t.setSort(QStringLiteral("AUTOKEY"));
    t.setFilter(dnevnikFilter(g));
    t.open();
    QStringList listed;
    for (int i = 0; i < t.recordCount(); ++i)
        listed << t.valueAt(i, QStringLiteral("OPIS")).toString();
    QCOMPARE(listed, entries);
}

void TestJournal::dateBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("incomplete");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QDate>("date");
    // The empty mask and the empty string both read as no date and raise no error.
    QTest::newRow("empty mask") << EmptyDateMask << false << false << QDate();
    QTest::newRow("empty") << "" << false << false << QDate();
    QTest::newRow("date") << "01.02.2024" << false << false << QDate(2024, 2, 1);
    QTest::newRow("leap day") << "29.02.2024" << false << false << QDate(2024, 2, 29);
    // A partly typed box is reported as incomplete, and the test returns before parsing it.
    QTest::newRow("half typed") << "12.0 .    " << true << false << QDate();
    // Well-formed dates that do not exist throw a TarvelError of kind InvalidDate, whose message
    // names both the text and the box label.
    QTest::newRow("31st of February") << "31.02.2024" << false << true << QDate();
    QTest::newRow("29th of February 2023") << "29.02.2023" << false << true << QDate();
    QTest::newRow("month 13") << "01.13.2024" << false << true << QDate();
}

void TestJournal::dateBox()
{
    QFETCH(QString, text);
    QFETCH(bool, incomplete);
    QFETCH(bool, fails);
    QFETCH(QDate, date);
    QCOMPARE(datumNedovrsen(text), incomplete);
    if (incomplete)
        return;
    try {
        // An empty box gives an empty optional. value_or turns it into a null QDate to compare
        // with the data row.
        const std::optional<QDate> d = datumIzPolja(text, QStringLiteral("Datum dokumenta Od"));
        QVERIFY(!fails);
        QCOMPARE(d.value_or(QDate()), date);
    } catch (const TarvelError& e) {
        QVERIFY2(fails, qPrintable(e.message()));
        QCOMPARE(e.kind(), ErrorKind::InvalidDate);
        QVERIFY(e.message().contains(text.trimmed()));
        QVERIFY(e.message().contains(QStringLiteral("Datum dokumenta Od")));
    }
}

void TestJournal::exportReadBack()
{
    PartyDb db;
    fill(db);
    DnevnikGranice g;
    g.oib = QStringLiteral("123");
    const QString file = db.dir.filePath(QStringLiteral("Vezbar.xlsx"));
    // The prefix "123" selects A, B and D, so the export reports three rows written.
    QCOMPARE(IzveziPromet(db.tdm->connection(), g, file), 3);
    QCOMPARE(potvrdaIzvoza(file),
             QStringLiteral("Izabrane stavke prebačene u Excel datoteku ") + QDir::toNativeSeparators(file));

    // Each sheet comes back as an object with "name" and "rows". Each cell is a pair of type and
    // value, which is why the header loop and the checks read index 1.
    const QJsonArray book = testutil::readXlsx(file);
    QCOMPARE(book.size(), 1);
    // The sheet takes the file's name without its extension.
    QCOMPARE(book[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Vezbar"));
    const QJsonArray rows = book[0].toObject()[QStringLiteral("rows")].toArray();
    // One header row plus the three exported entries.
    QCOMPARE(rows.size(), 4);
    QStringList header;
    for (const QJsonValue& c : rows[0].toArray())
        header << c.toArray()[1].toString();
    QCOMPARE(header, data::turnoverColumns());
    // Finds a cell by column title rather than by position, so the checks hold whatever the order
    // of turnoverColumns.
    auto cell = [&](int row, const char* column) {
        return rows[row].toArray()[header.indexOf(QLatin1String(column))].toArray();
    };
    QCOMPARE(cell(1, "NAZIV_KOM")[1].toString(), QStringLiteral("Čačić Đuro, Šibenik"));
    QCOMPARE(cell(1, "POTRAZUJE")[0].toString(), QStringLiteral("n"));
    QCOMPARE(cell(1, "POTRAZUJE")[1].toDouble(), 125.5);
    QCOMPARE(cell(1, "IZNOS")[1].toDouble(), 125.5 * 0.8);
    QCOMPARE(cell(1, "DAT_DOKUM")[0].toString(), QStringLiteral("d"));
    QCOMPARE(cell(1, "DAT_DOKUM")[1].toString(), QStringLiteral("2024-01-10T00:00:00"));
    QCOMPARE(cell(1, "DAT_DOSP")[1].toString(), QStringLiteral("2024-01-25T00:00:00"));
    QCOMPARE(cell(2, "DUGUJE")[1].toDouble(), 40.0);
    // B's OIB has no KUPCI row, so its customer name cell is null rather than an empty string.
    QVERIFY(rows[2].toArray()[header.indexOf(QStringLiteral("NAZIV_KOM"))].isNull()); // no such customer
    // D's time of day is kept in the exported date.
    QCOMPARE(cell(3, "DAT_DOKUM")[1].toString(), QStringLiteral("2024-03-01T10:30:00"));
    QCOMPARE(cell(3, "DUGUJE")[1].toDouble(), 25.25);
    QCOMPARE(cell(3, "OPIS")[1].toString(), QStringLiteral("D"));
}

PARTY_TEST_MAIN(TestJournal)
#include "tst_journal.moc"
