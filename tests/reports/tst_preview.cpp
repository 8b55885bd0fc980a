/*
 * Tests the print preview dialog on a three-page list report, with init building and showing a new
 * dialog for every test. The tests check the toolbar, paging by buttons, keys and the page spin
 * box, the three zoom modes, search, copy, printing, cancelling, closing and the window flags.
 * TPregledForma::Script objects answer the print and printer set-up dialogs and take the report
 * from showPreview, so no test waits on a real modal window. Printed PDFs are checked through the
 * pdfinfo command-line tool.
 */
#include "reports/preview.h"
#include "reports/report.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace tarvel::reports;

namespace {

// Three A4 pages; "Zlatko" is on pages 1 and 3 only.
PreparedReport threePages()
{
    // Builds 100 rows in which rows 5, 90 and 95 carry the name searched for. The copy test
    // expects page 2 to begin at row 43, so page 1 holds rows 1 to 42 and page 3 holds both 90 and
    // 95.
    QList<QVariantMap> rows;
    for (int i = 1; i <= 100; ++i)
        rows.append({{QStringLiteral("N"), i},
                     {QStringLiteral("IME"), i == 5 || i == 90 || i == 95 ? QStringLiteral("Zlatko Šimić")
                                                                          : QStringLiteral("Ana")}});
    ListSource src(rows);
    Report r;
    r.setTitle(QStringLiteral("Popis"));
    r.setSource(&src);
    r.pageHeader(10).label(QStringLiteral("Popis kupaca"));
    r.columnHeader(6).label(QStringLiteral("Ime"));
    // Each detail line reads as number, space, name, for example "43 Ana". Both the search test
    // and the copy test match this form.
    r.detail(6).field([](const Context& c) { return c.str("N") + QLatin1Char(' ') + c.str("IME"); });
    // The footer text, for example "Strana 2 od 3", is itself searched for in
    // searchFindsTextPageByPage.
    r.pageFooter(8).field([](const Context& c) { return c.pageText(); });
    return r.prepare();
}

// Waits up to 30 s and returns only standard output. If pdfinfo is missing or fails, the result is
// empty, so the page checks that use it fail.
QString pdfInfo(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestPreview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void captionCloseButtonAndTooltips_data();
    void captionCloseButtonAndTooltips();
    void navigatesWithButtonsAndKeys();
    void goToPage();
    void zoomModes();
    void searchFindsTextPageByPage();
    void copyPutsThePageOnTheClipboard();
    void printsThroughThePrinterDialog();
    void cancelStopsAPrintJob();
    void printToFileProposesAPlainFileName_data();
    void printToFileProposesAPlainFileName();
    void closesWithIzlazAndEsc();
    void scriptReceivesTheReportInsteadOfAWindow();
    void printerSetupKeepsWhatWasSetUp();
    void priceListPreviewHasNoMinMaxButtons();

private:
    // Looks the toolbar button up by object name among all the form's descendants. It returns null
    // when no such button exists.
    QToolButton* button(const char* name) { return m_form->findChild<QToolButton*>(QLatin1String(name)); }
    std::unique_ptr<TPregledForma> m_form;
};

void TestPreview::init()
{
    m_form = std::make_unique<TPregledForma>(threePages());
    m_form->show();
    // Waits until the window is actually on screen, so the viewport sizes read in zoomModes are
    // real ones.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestPreview::cleanup()
{
    m_form.reset();
}

void TestPreview::captionCloseButtonAndTooltips_data()
{
    // Each of the 13 rows pairs a toolbar button's object name with the tooltip it must show.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("close") << "btnIzlaz"
                           << "Izlaz iz pregleda";
    QTest::newRow("print") << "btnIspis"
                           << "Ispiši";
    QTest::newRow("printer set-up") << "btnPostavke"
                                    << "Izaberi i podesi štampač";
    QTest::newRow("first") << "btnPrva"
                           << "Prva strana";
    QTest::newRow("previous") << "btnPrethodna"
                              << "Prethodna strana";
    QTest::newRow("last") << "btnZadnja"
                          << "Zadnja strana";
    QTest::newRow("next") << "btnSljedeca"
                          << "Sljedeća strana";
    QTest::newRow("whole page") << "btnCijeli"
                                << "Prikaži cijeli";
    QTest::newRow("100 %") << "btnMaksimalno"
                           << "Prikaži maksimalno";
    QTest::newRow("page width") << "btnPrilagodjeno"
                                << "Prikaži prilagođeno";
    QTest::newRow("cancel") << "btnPrekini"
                            << "Prekini ispis";
    QTest::newRow("go to page") << "btnSkoci"
                                << "Skoči na stranu";
    QTest::newRow("copy") << "btnKopiraj"
                          << "Kopiraj";
}

void TestPreview::captionCloseButtonAndTooltips()
{
    QFETCH(QString, button);
    QFETCH(QString, tooltip);
    // Every row also checks the title, the modality and the Izlaz caption, so each run covers the
    // whole window as well as its own button.
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Pregled pred ispis"));
    QVERIFY(m_form->isModal());
    QCOMPARE(this->button("btnIzlaz")->text(), QStringLiteral("Izlaz"));
    QToolButton* b = m_form->findChild<QToolButton*>(button);
    QVERIFY(b);
    QCOMPARE(b->toolTip(), tooltip);
    QVERIFY(b->isVisible());
}

void TestPreview::navigatesWithButtonsAndKeys()
{
    auto* status = m_form->findChild<QLabel*>(QStringLiteral("lbStrana"));
    QCOMPARE(m_form->currentPage(), 1);
    QCOMPARE(status->text(), QStringLiteral("Strana 1 od 3"));
    // On the first page, the buttons leading backwards are disabled. On the last page, the ones
    // leading forwards are. The keys repeat the same moves and stop at both ends.
    QVERIFY(!button("btnPrva")->isEnabled());
    QVERIFY(!button("btnPrethodna")->isEnabled());
    QTest::mouseClick(button("btnSljedeca"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 2);
    QTest::mouseClick(button("btnZadnja"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 3);
    QCOMPARE(status->text(), QStringLiteral("Strana 3 od 3"));
    QVERIFY(!button("btnSljedeca")->isEnabled());
    QVERIFY(!button("btnZadnja")->isEnabled());
    QTest::mouseClick(button("btnPrethodna"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 2);
    QTest::mouseClick(button("btnPrva"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 1);

    QTest::keyClick(m_form.get(), Qt::Key_PageDown);
    QCOMPARE(m_form->currentPage(), 2);
    QTest::keyClick(m_form.get(), Qt::Key_End);
    QCOMPARE(m_form->currentPage(), 3);
    QTest::keyClick(m_form.get(), Qt::Key_PageDown); // stays on the last page
    QCOMPARE(m_form->currentPage(), 3);
    QTest::keyClick(m_form.get(), Qt::Key_PageUp);
    QCOMPARE(m_form->currentPage(), 2);
    QTest::keyClick(m_form.get(), Qt::Key_Home);
    QCOMPARE(m_form->currentPage(), 1);
}

void TestPreview::goToPage()
{
    auto* spin = m_form->findChild<QSpinBox*>(QStringLiteral("spStrana"));
    // The spin box's maximum follows the page count. Both Return in the box and btnSkoci jump to
    // the typed page.
    QCOMPARE(spin->maximum(), 3);
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("3"));
    QTest::keyClick(spin, Qt::Key_Return);
    QCOMPARE(m_form->currentPage(), 3);
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("2"));
    QTest::mouseClick(button("btnSkoci"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 2);
    QCOMPARE(spin->value(), 2);
    QTest::mouseClick(button("btnZadnja"), Qt::LeftButton);
    QCOMPARE(spin->value(), 3); // follows the page shown
}

void TestPreview::zoomModes()
{
    auto* view = m_form->findChild<QLabel*>(QStringLiteral("stranica"));
    auto* scroll = m_form->findChild<QScrollArea*>(QStringLiteral("pregled"));
    // Read before any zoom change. In whole-page mode, the page must fit the viewport both ways
    // and come within 20 px of its height.
    const QSize room = scroll->viewport()->size();
    // Whole page at first: the page fits the view both ways.
    QCOMPARE(m_form->zoom(), TPregledForma::Zoom::WholePage);
    QVERIFY(view->pixmap().width() <= room.width());
    QVERIFY(view->pixmap().height() <= room.height());
    QVERIFY(view->pixmap().height() >= room.height() - 20);

    QTest::mouseClick(button("btnMaksimalno"), Qt::LeftButton);
    QCOMPARE(m_form->zoom(), TPregledForma::Zoom::Full);
    QCOMPARE(m_form->scale(), 1.0);
    const double dpi = m_form->logicalDpiX();
    // At scale 1.0, an A4 sheet is 210 mm at the logical dpi. At 96 dpi, for example, that is 210
    // × 96 / 25.4 ≈ 793.7 px, allowed 1 px either way.
    QVERIFY(qAbs(view->pixmap().width() - 210 * dpi / 25.4) <= 1);

    QTest::mouseClick(button("btnPrilagodjeno"), Qt::LeftButton);
    QCOMPARE(m_form->zoom(), TPregledForma::Zoom::PageWidth);
    // The viewport is measured again after the switch, because a scroll area's viewport shrinks
    // when the page grows scroll bars.
    const QSize room2 = scroll->viewport()->size();
    QVERIFY2(view->pixmap().width() <= room2.width() && view->pixmap().width() >= room2.width() - 40,
             qPrintable(QStringLiteral("%1 in %2").arg(view->pixmap().width()).arg(room2.width())));
    QVERIFY(view->pixmap().height() > room2.height()); // taller than the view: scrolls

    QTest::mouseClick(button("btnCijeli"), Qt::LeftButton);
    // Setting TARVEL_PREVIEW_SHOT saves a picture of the dialog to the file it names.
    if (qEnvironmentVariableIsSet("TARVEL_PREVIEW_SHOT"))
        m_form->grab().save(qEnvironmentVariable("TARVEL_PREVIEW_SHOT"));
    QCOMPARE(m_form->zoom(), TPregledForma::Zoom::WholePage);
    QVERIFY(view->pixmap().height() <= scroll->viewport()->height());
}

void TestPreview::searchFindsTextPageByPage()
{
    auto* search = m_form->findChild<QLineEdit*>(QStringLiteral("edTrazi"));
    QVERIFY(!search->toolTip().isEmpty());
    // Ctrl+F must move focus into the search box. Return in the box and F3 on the form both go to
    // the next match after the current one, wrapping from the last match back to the first.
    QTest::keyClick(m_form.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(search->hasFocus());
    // Case does not matter, for Croatian letters too (keyClicks only types Latin-1).
    QTest::keyClicks(search, QStringLiteral("zlatko "));
    search->insert(QStringLiteral("ŠIMIĆ"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(m_form->currentPage(), 1);
    QTest::keyClick(search, Qt::Key_Return); // next match: row 90 on page 3
    QCOMPARE(m_form->currentPage(), 3);
    QTest::keyClick(m_form.get(), Qt::Key_F3); // row 95, same page
    QCOMPARE(m_form->currentPage(), 3);
    QTest::keyClick(m_form.get(), Qt::Key_F3); // wraps round to page 1
    QCOMPARE(m_form->currentPage(), 1);

    search->clear();
    QTest::keyClicks(search, QStringLiteral("Strana 2 od"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(m_form->currentPage(), 2);
    // A text found nowhere returns false and leaves the page shown unchanged.
    QVERIFY(!m_form->findNext(QStringLiteral("Nepostojeće")));
    QCOMPARE(m_form->currentPage(), 2);
}

void TestPreview::copyPutsThePageOnTheClipboard()
{
    QTest::mouseClick(button("btnSljedeca"), Qt::LeftButton);
    QTest::mouseClick(button("btnKopiraj"), Qt::LeftButton);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime);
    // On page 2, the copied text must hold that page's first line and footer, but not row 42, the
    // last line of page 1. An image of the page must come with the text.
    QVERIFY(mime->text().contains(QStringLiteral("43 Ana")));
    QVERIFY(mime->text().contains(QStringLiteral("Strana 2 od 3")));
    QVERIFY(!mime->text().contains(QStringLiteral("42 Ana\n")));
    QVERIFY(mime->hasImage());
}

void TestPreview::printsThroughThePrinterDialog()
{
    QTemporaryDir dir;
    const QString all = dir.filePath(QStringLiteral("sve.pdf"));
    const QString part = dir.filePath(QStringLiteral("dio.pdf"));
    int asked = 0;
    QString target = all;
    TPregledForma::Script script;
    // Answers the print dialog with no window shown. It writes a PDF to whichever file target
    // names at that moment; for the second file it also limits printing to pages 2–3.
    script.answerPrintDialog([&](QPrinter& printer, QWidget* parent) {
        ++asked;
        // QCOMPARE returns from the function it is written in, and this callback must return a
        // bool, so the check is wrapped in a lambda that returns nothing.
        [&] { QCOMPARE(parent, m_form.get()); }();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        if (target == part) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(2, 3);
        }
        return true;
    });
    QTest::mouseClick(button("btnIspis"), Qt::LeftButton);
    QCOMPARE(asked, 1);
    QVERIFY(pdfInfo(all).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))));
    // A4 measures 210 × 297 mm, which at 72 pt per inch is about 595.28 × 841.89 pts. The pattern
    // accepts the rounded forms of these sizes.
    QVERIFY2(pdfInfo(all).contains(
                 QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x (842|841\\.89) pts"))),
             qPrintable(pdfInfo(all)));
    target = part;
    QTest::keyClick(m_form.get(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(asked, 2);
    // Pages 2 to 3 out of three give a 2-page file.
    QVERIFY(pdfInfo(part).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));

    // A refused dialog prints nothing.
    script.answerPrintDialog([&](QPrinter&, QWidget*) { return false; });
    QVERIFY(!m_form->print());
    // A scripted run with no answer left refuses it too, and says so.
    script.answerPrintDialog({});
    QTest::ignoreMessage(QtWarningMsg, "TPregledForma: no scripted answer for the print dialog");
    QVERIFY(!m_form->print());
}

// The print dialog proposes the document's name for "print to file"; an invoice number's "/" must
// not turn it into folders that do not exist.
void TestPreview::printToFileProposesAPlainFileName_data()
{
    // Each row gives a report title and the file name the print dialog must propose for it. "/",
    // "\" and ":" each become "-", and a title without them stays as it is.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("docName");
    QTest::newRow("invoice") << "Račun 17/POSL1/3 2026"
                             << "Račun 17-POSL1-3 2026";
    QTest::newRow("backslash and colon") << "Račun 1\\P1:2"
                                         << "Račun 1-P1-2";
    QTest::newRow("plain") << "Dnevnik izdanih računa"
                           << "Dnevnik izdanih računa";
}

void TestPreview::printToFileProposesAPlainFileName()
{
    QFETCH(QString, title);
    QFETCH(QString, docName);
    PreparedReport r = threePages();
    r.title = title;
    // A form of its own, never shown. The scripted dialog only records the proposed name, then
    // refuses, so nothing is printed.
    TPregledForma form(r);
    QString proposed;
    TPregledForma::Script script;
    script.answerPrintDialog([&](QPrinter& printer, QWidget*) {
        proposed = printer.docName();
        return false;
    });
    form.print();
    QCOMPARE(proposed, docName);
}

void TestPreview::cancelStopsAPrintJob()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prekid.pdf"));
    TPregledForma::Script script;
    script.answerPrintDialog([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        // The user clicks "Prekini ispis" while the job runs.
        QTimer::singleShot(0, m_form.get(), [this] {
            QVERIFY(button("btnPrekini")->isEnabled());
            QTest::mouseClick(button("btnPrekini"), Qt::LeftButton);
        });
        return true;
    });
    QVERIFY(!button("btnPrekini")->isEnabled());
    // A cancelled job makes print() return false, and btnPrekini is disabled again once the job
    // ends.
    QVERIFY(!m_form->print());
    QVERIFY(!button("btnPrekini")->isEnabled());
}

void TestPreview::closesWithIzlazAndEsc()
{
    QTest::mouseClick(button("btnIzlaz"), Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
    // Izlaz hides the dialog with the Accepted result. The form is then shown again to check that
    // Escape hides it too.
    QCOMPARE(m_form->result(), int(QDialog::Accepted));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QTest::keyClick(m_form.get(), Qt::Key_Escape);
    QVERIFY(!m_form->isVisible());
}

void TestPreview::scriptReceivesTheReportInsteadOfAWindow()
{
    // The fixture's form is destroyed first, so the top-level check below only concerns a window
    // that showPreview itself might have made.
    m_form.reset();
    TPregledForma::Script script;
    // A reference taken before the call, so it sees what showPreview hands to the script.
    const std::vector<PreparedReport>& seen = script.reports();
    Report layout;
    layout.title(10).label(QStringLiteral("Cjenik"));
    showPreview(layout); // would block in exec() without the script
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].pages[0].texts(), QStringList{QStringLiteral("Cjenik")});
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TPregledForma*>(w) || !w->isVisible());
}

void TestPreview::priceListPreviewHasNoMinMaxButtons()
{
    // Removing the buttons takes away minimize and maximize but keeps close.
    m_form->removeMinMaxButtons();
    QVERIFY(!(m_form->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(m_form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(m_form->windowFlags() & Qt::WindowCloseButtonHint);

    // The layout asks for it; the window it is shown in has none.
    Report priceList;
    // A layout that asks for no min/max buttons gives a form without them, with
    // CustomizeWindowHint set. A usual report keeps its maximize button.
    priceList.setPreviewMinMaxButtons(false);
    priceList.title(10).label(QStringLiteral("Cjenik"));
    TPregledForma form(priceList.prepare());
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::CustomizeWindowHint);
    TPregledForma usual(threePages());
    QVERIFY(usual.windowFlags() & Qt::WindowMaximizeButtonHint);
}

// The printer set-up button's dialog works on the preview's own printer.
void TestPreview::printerSetupKeepsWhatWasSetUp()
{
    TPregledForma::Script script;
    QWidget* askedBy = nullptr;
    // The scripted set-up dialog turns the printer it is given to landscape. The form's own
    // printer must then report landscape, so the dialog worked on that same printer.
    script.answerPrinterSetup([&](QPrinter& printer, QWidget* parent) {
        askedBy = parent;
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    });
    QTest::mouseClick(button("btnPostavke"), Qt::LeftButton);
    QCOMPARE(askedBy, m_form.get());
    QCOMPARE(m_form->printer().pageLayout().orientation(), QPageLayout::Landscape);
}

// QTEST_MAIN creates the QApplication that these widget tests need.
QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
