// SQL text lives in src/data only: every other source file reaches the database through it.
#include "../util/sourcelines.h"

#include <QtTest>

class TstSqlPlace : public QObject
{
    Q_OBJECT

    // A string literal that starts a statement, or names one after other text ("... FROM OPCI").
    static const QRegularExpression& sqlText()
    {
        // A match needs a double quote, then a run with no quote or line break, then the keyword,
        // so the keyword has to sit inside one literal. The pattern is case-sensitive, so "Select
        // the printer" is not SQL. The last alternative catches a literal that only continues a
        // statement: whitespace, FROM, and an upper-case name of at least three letters or
        // underscores.
        static const QRegularExpression re(QString::fromLatin1(
            "\"[^\"\\n]*\\b(SELECT\\s|INSERT\\s+INTO|UPDATE\\s+\\w+\\s+SET|DELETE\\s+FROM|"
            "CREATE\\s+(UNIQUE\\s+)?(TABLE|INDEX|VIEW)|ALTER\\s+TABLE|DROP\\s+(TABLE|INDEX)|"
            "PRAGMA\\s|BEGIN\\s+(IMMEDIATE|TRANSACTION)|\\sFROM\\s+[A-Z_]{3,}\\b)"));
        // The pattern is static, so it is compiled once and shared by both tests.
        return re;
    }

private Q_SLOTS:
    // The check itself finds SQL where it stands and passes plain texts.
    void recognisesSql_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("sql");
        QTest::newRow("select") << "scalar(db, QStringLiteral(\"SELECT ISPIS FROM OPCI LIMIT 1\"));" << true;
        // Only the second literal, "x FROM FISKAL", carries SQL here, and the last alternative
        // finds it.
        QTest::newRow("from in the middle") << "QStringLiteral(\"SELECT 1 \") + \"x FROM FISKAL\"" << true;
        QTest::newRow("insert") << "exec(\"INSERT INTO KUPCI (POR_BROJ) VALUES (?)\");" << true;
        QTest::newRow("update") << "exec(\"UPDATE OPCI SET FOOTER = NULL\");" << true;
        QTest::newRow("delete") << "\"DELETE FROM PROMETNA WHERE AUTOKEY = ?\"" << true;
        QTest::newRow("pragma") << "\"PRAGMA quick_check\"" << true;
        QTest::newRow("message") << "QStringLiteral(\"Prije početka izrade računa morate prvo popuniti\")"
                                 << false;
        // \b before SELECT matches, but SELECT must be followed by whitespace, so the underscore
        // in SELECT_X fails the match.
        QTest::newRow("column name") << "asString(QStringLiteral(\"SELECT_X\"))" << false;
        QTest::newRow("english text") << "QStringLiteral(\"Select the printer\")" << false;
    }
    void recognisesSql()
    {
        QFETCH(QString, line);
        QFETCH(bool, sql);
        QCOMPARE(sqlText().match(line).hasMatch(), sql);
    }

    void onlyInData()
    {
        const QString src = QStringLiteral(TARVEL_SOURCE_DIR "/src");
        // If the source path were wrong, the search would find no lines and pass with nothing
        // checked, so a known file is required first.
        QVERIFY(QFileInfo(src + QStringLiteral("/data/store.cpp")).exists());
        // The predicate picks out the files under data/, the one place where SQL text belongs.
        const QStringList found = testutil::sourceLinesMatching(
            src, sqlText(), [](const QString& file) { return file.startsWith(QLatin1String("data/")); });
        // On failure the message lists each offending line found.
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TstSqlPlace)
#include "tst_sqlplace.moc"
