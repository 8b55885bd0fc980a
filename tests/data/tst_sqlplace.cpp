// SQL text lives in src/data only: every other source file reaches the database through it.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

class TstSqlPlace : public QObject
{
    Q_OBJECT

    // A string literal that starts a statement, or names one after other text ("... FROM OPCI").
    static const QRegularExpression& sqlText()
    {
        static const QRegularExpression re(QString::fromLatin1(
            "\"[^\"\\n]*\\b(SELECT\\s|INSERT\\s+INTO|UPDATE\\s+\\w+\\s+SET|DELETE\\s+FROM|"
            "CREATE\\s+(UNIQUE\\s+)?(TABLE|INDEX|VIEW)|ALTER\\s+TABLE|DROP\\s+(TABLE|INDEX)|"
            "PRAGMA\\s|BEGIN\\s+(IMMEDIATE|TRANSACTION)|\\sFROM\\s+[A-Z_]{3,}\\b)"));
        return re;
    }

    // The places outside src/data that hold SQL text, as "file:line: text".
    static QStringList sqlOutsideData(const QString& srcDir)
    {
        QStringList found;
        QDirIterator it(srcDir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = QDir(srcDir).relativeFilePath(path);
            if (rel.startsWith(QLatin1String("data/")))
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            int line = 0;
            while (!f.atEnd()) {
                const QString text = QString::fromUtf8(f.readLine());
                ++line;
                if (sqlText().match(text).hasMatch())
                    found << QStringLiteral("%1:%2: %3").arg(rel).arg(line).arg(text.trimmed());
            }
        }
        return found;
    }

private Q_SLOTS:
    // The check itself finds SQL where it stands and passes plain texts.
    void recognisesSql_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("sql");
        QTest::newRow("select") << "scalar(db, QStringLiteral(\"SELECT ISPIS FROM OPCI LIMIT 1\"));" << true;
        QTest::newRow("from in the middle") << "QStringLiteral(\"SELECT 1 \") + \"x FROM FISKAL\"" << true;
        QTest::newRow("insert") << "exec(\"INSERT INTO KUPCI (POR_BROJ) VALUES (?)\");" << true;
        QTest::newRow("update") << "exec(\"UPDATE OPCI SET FOOTER = NULL\");" << true;
        QTest::newRow("delete") << "\"DELETE FROM PROMETNA WHERE AUTOKEY = ?\"" << true;
        QTest::newRow("pragma") << "\"PRAGMA quick_check\"" << true;
        QTest::newRow("message") << "QStringLiteral(\"Prije početka izrade računa morate prvo popuniti\")"
                                 << false;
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
        QVERIFY(QFileInfo(src + QStringLiteral("/data/store.cpp")).exists());
        const QStringList found = sqlOutsideData(src);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TstSqlPlace)
#include "tst_sqlplace.moc"
