/*
 * Implements the preview dialog TPregledForma over a PreparedReport, and the showPreview entry
 * points. The dialog renders the current page to an image at a resolution derived from the zoom
 * mode and the viewport, and can highlight a found text item. It pages, searches, copies a page to
 * the clipboard, and prints through renderReport, with cancelling done by processing events
 * between pages. A process-wide script state shared by every dialog changes behaviour while a
 * Script object lives: showPreview collects reports instead of opening a dialog, and printer
 * dialogs take their answers from the script's functions. Only one Script may be active at a time.
 */
#include "reports/preview.h"

#include "reports/render.h"
#include "reports/report.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

namespace tarvel::reports {

namespace {

// The state of script mode: whether it is on, the reports that showPreview collected, and the
// answers for the two printer dialogs.
struct ScriptState
{
    bool active = false;
    std::vector<PreparedReport> reports;
    TPregledForma::PrinterAnswer printDialog;
    TPregledForma::PrinterAnswer printerSetup;
};

// A function-local static, created on first use and shared by every dialog and Script.
ScriptState& script()
{
    static ScriptState s;
    return s;
}

// The scripted answer of a printer dialog, when a script lives.
std::optional<bool> scriptedAnswer(const TPregledForma::PrinterAnswer& answer, const char* dialog,
                                   QPrinter& printer, QWidget* parent)
{
    // nullopt tells the caller to open the real dialog.
    if (!script().active)
        return std::nullopt;
    // With a script active but no answer set, the dialog counts as cancelled and a warning is
    // logged.
    if (!answer) {
        qWarning("TPregledForma: no scripted answer for the %s", dialog);
        return false;
    }
    return answer(printer, parent);
}

} // namespace

// Replaces slashes, backslash, colon, wildcards, quotes, angle brackets, pipe and control
// characters with "-", then trims. For example "Račun 12/1/1" becomes "Račun 12-1-1".
QString imeDatoteke(QString text)
{
    static const QRegularExpression forbidden(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    return text.replace(forbidden, QStringLiteral("-")).trimmed();
}

// Asserts that no other script is active, then starts from a fresh state so answers and reports
// from earlier use do not leak in.
TPregledForma::Script::Script()
{
    ScriptState& s = script();
    Q_ASSERT(!s.active);
    s = ScriptState{};
    s.active = true;
}

// Resetting drops the collected reports and the answers and turns script mode off, so later
// previews open real dialogs.
TPregledForma::Script::~Script()
{
    script() = ScriptState{};
}

const std::vector<PreparedReport>& TPregledForma::Script::reports() const
{
    return script().reports;
}

void TPregledForma::Script::clear()
{
    script().reports.clear();
}

void TPregledForma::Script::answerPrintDialog(PrinterAnswer answer)
{
    script().printDialog = std::move(answer);
}

void TPregledForma::Script::answerPrinterSetup(PrinterAnswer answer)
{
    script().printerSetup = std::move(answer);
}

// HighResolution and full-page mode make page coordinates count from the paper's edge at the
// printer's full resolution.
TPregledForma::TPregledForma(PreparedReport report, QWidget* parent)
    : QDialog(parent), m_report(std::move(report)), m_printer(QPrinter::HighResolution)
{
    setObjectName(QStringLiteral("TPregledForma"));
    setWindowTitle(QStringLiteral("Pregled pred ispis"));
    setModal(true);
    m_printer.setFullPage(true);
    // The print dialog proposes the document's name as the file name of "print to file": an
    // invoice number's "/" would make folders of it.
    if (!m_report.title.isEmpty())
        m_printer.setDocName(imeDatoteke(m_report.title));

    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    bar->addWidget(button(QStringLiteral("btnCijeli"), QStringLiteral("Cijela"),
                          QStringLiteral("Prikaži cijeli"), [this] { setZoom(Zoom::WholePage); }));
    bar->addWidget(button(QStringLiteral("btnMaksimalno"), QStringLiteral("100 %"),
                          QStringLiteral("Prikaži maksimalno"), [this] { setZoom(Zoom::Full); }));
    bar->addWidget(button(QStringLiteral("btnPrilagodjeno"), QStringLiteral("Širina"),
                          QStringLiteral("Prikaži prilagođeno"), [this] { setZoom(Zoom::PageWidth); }));
    bar->addSpacing(8);
    bar->addWidget(button(QStringLiteral("btnPrva"), QStringLiteral("|<"), QStringLiteral("Prva strana"),
                          [this] { firstPage(); }));
    bar->addWidget(button(QStringLiteral("btnPrethodna"), QStringLiteral("<"),
                          QStringLiteral("Prethodna strana"), [this] { priorPage(); }));
    bar->addWidget(button(QStringLiteral("btnSljedeca"), QStringLiteral(">"),
                          QStringLiteral("Sljedeća strana"), [this] { nextPage(); }));
    bar->addWidget(button(QStringLiteral("btnZadnja"), QStringLiteral(">|"), QStringLiteral("Zadnja strana"),
                          [this] { lastPage(); }));
    m_goTo = new QSpinBox;
    m_goTo->setObjectName(QStringLiteral("spStrana"));
    // The range keeps a minimum of 1 even when the report has no pages.
    m_goTo->setRange(1, std::max(1, pageCount()));
    m_goTo->setToolTip(QStringLiteral("Skoči na stranu"));
    // editingFinished also fires when focus is lost. The focus check limits it to Return, and the
    // Skoči button covers jumping otherwise.
    connect(m_goTo, &QSpinBox::editingFinished, this, [this] {
        if (m_goTo->hasFocus())
            goToPage(m_goTo->value());
    });
    bar->addWidget(m_goTo);
    bar->addWidget(button(QStringLiteral("btnSkoci"), QStringLiteral("Skoči"),
                          QStringLiteral("Skoči na stranu"), [this] { goToPage(m_goTo->value()); }));
    bar->addSpacing(8);
    bar->addWidget(button(QStringLiteral("btnIspis"), QStringLiteral("Ispis"), QStringLiteral("Ispiši"),
                          [this] { print(); }));
    bar->addWidget(button(QStringLiteral("btnPostavke"), QStringLiteral("Štampač"),
                          QStringLiteral("Izaberi i podesi štampač"), [this] { printerSetup(); }));
    bar->addWidget(button(QStringLiteral("btnKopiraj"), QStringLiteral("Kopiraj"), QStringLiteral("Kopiraj"),
                          [this] { copyPage(); }));
    // Enabled only while print() is rendering.
    m_cancelButton = button(QStringLiteral("btnPrekini"), QStringLiteral("Prekini"),
                            QStringLiteral("Prekini ispis"), [this] { cancelPrint(); });
    m_cancelButton->setEnabled(false);
    bar->addWidget(m_cancelButton);
    bar->addSpacing(8);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("edTrazi"));
    m_search->setPlaceholderText(QStringLiteral("Traži"));
    m_search->setToolTip(QStringLiteral("Traži tekst"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::returnPressed, this, [this] { findNext(m_search->text()); });
    bar->addWidget(m_search, 1);
    bar->addSpacing(8);
    bar->addWidget(button(QStringLiteral("btnIzlaz"), QStringLiteral("Izlaz"),
                          QStringLiteral("Izlaz iz pregleda"), [this] { accept(); }));

    m_view = new QLabel;
    m_view->setObjectName(QStringLiteral("stranica"));
    m_view->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("pregled"));
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidget(m_view);
    // The label is not stretched; showPage sizes it to the rendered image, and the scroll area
    // scrolls over it.
    m_scroll->setWidgetResizable(false);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lbStrana"));

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addLayout(bar);
    lay->addWidget(m_scroll, 1);
    lay->addWidget(m_status);
    resize(900, 700);
    if (m_report.previewMinMaxButtons)
        setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    else
        removeMinMaxButtons();
    // Renders once now; showEvent and resizeEvent render again once the viewport has its real
    // size.
    showPage();
}

TPregledForma::~TPregledForma() = default;

// Buttons take no focus, so keys keep going to the dialog's keyPressEvent or to the search box.
QToolButton* TPregledForma::button(const QString& name, const QString& text, const QString& tip,
                                   std::function<void()> onClick)
{
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, std::move(onClick));
    return b;
}

// Strips every minimize and maximize hint and keeps only the title and close button, with
// CustomizeWindowHint so the remaining hints apply.
void TPregledForma::removeMinMaxButtons()
{
    setWindowFlags((windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                      Qt::WindowMinMaxButtonsHint)) |
                   Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

// Converts the room in the viewport (less 8 pixels) into dots per inch for the page's size in
// millimetres. For example, 800 pixels across an A4 page 210 mm wide gives 800 × 25.4 / 210 ≈
// 96.8. PageWidth also subtracts the vertical scroll bar's width, WholePage takes the smaller of
// the width and height fits, and both have a floor of 10.
double TPregledForma::dpiFor(Zoom zoom) const
{
    const double screen = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    if (zoom == Zoom::Full || pageCount() == 0)
        return screen;
    const QSizeF mm = m_report.pages[m_page - 1].size();
    const QSize room = m_scroll->viewport()->size() - QSize(8, 8);
    const double byWidth = room.width() * 25.4 / mm.width();
    if (zoom == Zoom::PageWidth)
        return std::max(10.0,
                        byWidth - (m_scroll->verticalScrollBar()->sizeHint().width() * 25.4 / mm.width()));
    return std::max(10.0, std::min(byWidth, room.height() * 25.4 / mm.height()));
}

// The zoom as a ratio to the screen's resolution, where 1 is the Full mode.
double TPregledForma::scale() const
{
    const double screen = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    return dpiFor(m_zoom) / screen;
}

void TPregledForma::setZoom(Zoom zoom)
{
    m_zoom = zoom;
    showPage();
}

// Clamps to the existing pages and does not redraw when the page does not change.
void TPregledForma::goToPage(int page)
{
    if (pageCount() == 0)
        return;
    page = std::clamp(page, 1, pageCount());
    if (page == m_page)
        return;
    m_page = page;
    showPage();
}

// Updates the status text, the navigation buttons and the page box, then renders. When the report
// has no pages the view is cleared and every navigation button is disabled.
void TPregledForma::showPage()
{
    const int n = pageCount();
    m_status->setText(n ? QStringLiteral("Strana %1 od %2").arg(m_page).arg(n)
                        : QStringLiteral("Nema stranica"));
    findChild<QToolButton*>(QStringLiteral("btnPrva"))->setEnabled(m_page > 1);
    findChild<QToolButton*>(QStringLiteral("btnPrethodna"))->setEnabled(m_page > 1);
    findChild<QToolButton*>(QStringLiteral("btnSljedeca"))->setEnabled(m_page < n);
    findChild<QToolButton*>(QStringLiteral("btnZadnja"))->setEnabled(m_page < n);
    {
        // Keeps the page box's signals quiet while it is set to follow the current page.
        const QSignalBlocker block(m_goTo);
        m_goTo->setValue(m_page);
    }
    if (n == 0) {
        m_view->clear();
        return;
    }
    const PreparedPage& page = m_report.pages[m_page - 1];
    const double dpi = dpiFor(m_zoom);
    QImage img = pageImage(page, dpi);
    // The found item's rectangle is in millimetres and is scaled by dpi / 25.4. Multiply mode
    // tints the area yellow without hiding the text under it.
    if (m_foundPage == m_page && m_foundItem >= 0 && m_foundItem < int(page.items.size())) {
        const QRectF mm = page.items[m_foundItem].rect;
        const double k = dpi / 25.4;
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.fillRect(QRectF(mm.left() * k, mm.top() * k, mm.width() * k, mm.height() * k), QColor(255, 235, 0));
    }
    // A ratio of 1 makes the label show the image at its pixel size, which matches the computed
    // dpi.
    img.setDevicePixelRatio(1.0);
    m_view->setPixmap(QPixmap::fromImage(img));
    m_view->resize(img.size());
}

// Repeating the same text (in any case) on the page of the last hit continues after that item;
// otherwise the search starts at the top of the current page. Only Text and RichText items are
// searched. A miss clears the highlight and returns false.
bool TPregledForma::findNext(const QString& text)
{
    if (text.isEmpty() || pageCount() == 0)
        return false;
    int startPage = m_page, startItem = 0;
    if (text.compare(m_foundText, Qt::CaseInsensitive) == 0 && m_foundPage == m_page)
        startItem = m_foundItem + 1;
    m_foundText = text;
    const int n = pageCount();
    // Takes n + 1 passes, so the start page is visited again from its top. With 3 pages starting
    // on page 2 the order is 2, 3, 1, 2.
    for (int k = 0; k <= n; ++k) {
        const int pg = (startPage - 1 + k) % n + 1;
        const auto& items = m_report.pages[pg - 1].items;
        for (int i = k == 0 ? startItem : 0; i < int(items.size()); ++i) {
            const PreparedItem& it = items[i];
            if ((it.kind == PreparedItem::Kind::Text || it.kind == PreparedItem::Kind::RichText) &&
                it.text.contains(text, Qt::CaseInsensitive)) {
                m_foundPage = pg;
                m_foundItem = i;
                m_page = pg;
                showPage();
                return true;
            }
        }
    }
    m_foundPage = 0;
    m_foundItem = -1;
    showPage();
    return false;
}

bool TPregledForma::print()
{
    if (pageCount() == 0 || m_printing)
        return false;
    // Resets the range so a page range or current-page choice from an earlier print is not offered
    // again.
    m_printer.setFromTo(0, 0);
    m_printer.setPrintRange(QPrinter::AllPages);
    bool go;
    if (auto answer = scriptedAnswer(script().printDialog, "print dialog", m_printer, this)) {
        go = *answer;
    } else {
        QPrintDialog dlg(&m_printer, this);
        dlg.setMinMax(1, pageCount());
        dlg.setOption(QAbstractPrintDialog::PrintPageRange);
        dlg.setOption(QAbstractPrintDialog::PrintCurrentPage);
        go = dlg.exec() == QDialog::Accepted;
    }
    if (!go)
        return false;
    // A page range with no end prints the start page alone. CurrentPage prints only the page
    // shown.
    int from = 1, to = pageCount();
    if (m_printer.printRange() == QPrinter::PageRange && m_printer.fromPage() > 0) {
        from = m_printer.fromPage();
        to = m_printer.toPage() > 0 ? m_printer.toPage() : from;
    } else if (m_printer.printRange() == QPrinter::CurrentPage) {
        from = to = m_page;
    }
    m_printing = true;
    m_cancel = false;
    m_cancelButton->setEnabled(true);
    // The callback runs between pages. Processing events lets the cancel button or Escape set
    // m_cancel, and returning false stops the rendering.
    const bool ok = renderReport(m_report, m_printer, from, to, [this](int) {
        QCoreApplication::processEvents();
        return !m_cancel;
    });
    // Aborts the print job only when rendering stopped because of a cancel.
    if (!ok && m_cancel)
        m_printer.abort();
    m_cancelButton->setEnabled(false);
    m_printing = false;
    return ok;
}

void TPregledForma::printerSetup()
{
    // Any scripted answer skips the real dialog, whether true or false, since the optional holds a
    // value either way.
    if (scriptedAnswer(script().printerSetup, "printer set-up", m_printer, this))
        return;
    QPageSetupDialog dlg(&m_printer, this);
    dlg.exec();
}

void TPregledForma::copyPage()
{
    if (pageCount() == 0)
        return;
    const PreparedPage& page = m_report.pages[m_page - 1];
    auto* mime = new QMimeData;
    // The clipboard gets both the page's text and a 150-dpi image. The clipboard takes ownership
    // of the mime data.
    mime->setText(page.text());
    mime->setImageData(pageImage(page, 150));
    QGuiApplication::clipboard()->setMimeData(mime);
}

void TPregledForma::cancelPrint()
{
    if (m_printing)
        m_cancel = true;
}

void TPregledForma::keyPressEvent(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_PageDown:
        nextPage();
        return;
    case Qt::Key_PageUp:
        priorPage();
        return;
    case Qt::Key_Home:
        firstPage();
        return;
    case Qt::Key_End:
        lastPage();
        return;
    case Qt::Key_F3:
        findNext(m_search->text());
        return;
    case Qt::Key_F:
        if (ctrl) {
            m_search->setFocus();
            m_search->selectAll();
            return;
        }
        break;
    case Qt::Key_C:
        if (ctrl) {
            copyPage();
            return;
        }
        break;
    case Qt::Key_P:
        if (ctrl) {
            print();
            return;
        }
        break;
    // While printing, Escape cancels the print job instead of closing the dialog; otherwise
    // QDialog handles it and rejects.
    case Qt::Key_Escape:
        if (m_printing) {
            cancelPrint();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(e);
}

void TPregledForma::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // The fit modes depend on the viewport's size, so they render again; Full does not depend on
    // it.
    if (m_zoom != Zoom::Full)
        showPage();
}

void TPregledForma::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    showPage();
}

void showPreview(const PreparedReport& report, QWidget* parent)
{
    // In script mode the report is copied into the script's list and no dialog opens.
    if (script().active) {
        script().reports.push_back(report);
        return;
    }
    TPregledForma dlg(report, parent);
    dlg.exec();
}

void showPreview(Report& layout, QWidget* parent)
{
    // Prepares the layout first, then previews the prepared pages.
    showPreview(layout.prepare(), parent);
}

} // namespace tarvel::reports
