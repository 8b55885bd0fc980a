// Each of Qt's standard dialogs opens in one place only, behind the seam tests script; a screen that
// opened one of its own would wait for a person in every test that reaches it.
#include "../util/sourcelines.h"

#include <QtTest>

class TstDialogPlace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyBehindItsSeam_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("place");
        QTest::newRow("file dialog") << "QFileDialog"
                                     << "app/datoteka.cpp"; // app::Datoteka
        QTest::newRow("message box") << "QMessageBox"
                                     << "app/poruka.cpp"; // app::Poruka::error
        QTest::newRow("print dialog") << "QPrintDialog"
                                      << "reports/preview.cpp"; // TPregledForma::Script
        QTest::newRow("page set-up") << "QPageSetupDialog"
                                     << "reports/preview.cpp";
        // The server password prompt the start-up hands to the data module (tests give their own).
        QTest::newRow("input dialog") << "QInputDialog"
                                      << "shell/main.cpp";
        QTest::newRow("colour dialog") << "QColorDialog" << QString();
        QTest::newRow("font dialog") << "QFontDialog" << QString();
    }
    void onlyBehindItsSeam()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, place);
        const QString src = QStringLiteral(TARVEL_SOURCE_DIR "/src");
        QVERIFY(QFileInfo(src + QStringLiteral("/app/datoteka.cpp")).exists());
        // Its use, not its mention in a comment.
        const QRegularExpression use(QStringLiteral(R"(^\s*[^/\s].*\b%1\b)").arg(dialog));
        const QStringList found =
            testutil::sourceLinesMatching(src, use, [&](const QString& file) { return file == place; });
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TstDialogPlace)
#include "tst_dialogplace.moc"
