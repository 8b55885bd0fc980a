/*
 * Sends a finished receipt to its printer through libcups as one raw job, and builds the two
 * receipts from the book's data. printOn40 switches the workstation's selected printer to the
 * receipt printer and hands the lines to ReceiptServices::printRaw. SelectAgain then switches back
 * on every exit. The default printRaw drives a CupsJob through start, one write per line, and
 * finish. racunNa40 and certifikatNa40 gather OPCI, FISKAL and party data into the receipt40
 * layouts, and the ispisi functions build the lines before any printer is touched.
 */
#include "invoicing/receiptjob.h"

#include "core/errors.h"
#include "data/access/reader.h"
#include "data/lookups.h"
#include "data/opci.h"
#include "data/store.h"
#include "data/tdm.h"
#include "fiscal/certifikat.h"
#include "invoicing/invoiceentry.h"
#include "util/printers.h"

#include <cups/cups.h>

namespace tarvel::invoicing {

namespace {

[[noreturn]] void printerError(const QString& printer, const QString& what)
{
    // Every printing failure becomes a TarvelError naming the printer, so the caller sees one
    // message shape whether the destination, the job or a write failed.
    throw TarvelError(ErrorKind::Other,
                      QStringLiteral("Ispis na pisač \"%1\" nije uspio: %2").arg(printer, what));
}

QString cupsError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

// The destination, its details and an open job; whatever was not finished is cancelled.
class CupsJob
{
public:
    explicit CupsJob(const QString& printer) : m_printer(printer)
    {
        const QByteArray name = printer.toUtf8();
        // Looks the printer up on the default connection; a name CUPS does not return is reported
        // as not installed.
        m_dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
        if (!m_dest)
            printerError(printer, QStringLiteral("pisač nije instaliran."));
        m_info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, m_dest);
        if (!m_info)
            printerError(printer, cupsError());
    }
    ~CupsJob()
    {
        // A job that was created but not finished is cancelled, so an exception between start and
        // finish leaves no half job queued.
        if (m_job > 0 && !m_finished)
            cupsCancelDestJob(CUPS_HTTP_DEFAULT, m_dest, m_job);
        if (m_info)
            cupsFreeDestInfo(m_info);
        if (m_dest)
            cupsFreeDests(1, m_dest);
    }
    CupsJob(const CupsJob&) = delete;
    CupsJob& operator=(const CupsJob&) = delete;

    void start(const QString& title)
    {
        const QByteArray t = title.toUtf8();
        // Statuses up to IPP_STATUS_OK_CONFLICTING count as success; anything above, or no job id,
        // is an error.
        const ipp_status_t created =
            cupsCreateDestJob(CUPS_HTTP_DEFAULT, m_dest, m_info, &m_job, t.constData(), 0, nullptr);
        if (created > IPP_STATUS_OK_CONFLICTING || m_job <= 0)
            printerError(m_printer, cupsError());
        // CUPS_FORMAT_RAW with the last-document flag set: the job holds this one document, and
        // the bytes reach the printer unfiltered.
        if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, m_dest, m_info, m_job, t.constData(), CUPS_FORMAT_RAW, 0,
                                  nullptr, 1) != HTTP_STATUS_CONTINUE)
            printerError(m_printer, cupsError());
        m_documentOpen = true;
    }
    void write(const QByteArray& bytes)
    {
        // Each line is streamed in its own write. Any reply other than HTTP_STATUS_CONTINUE
        // throws, and the destructor then cancels the job.
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), size_t(bytes.size())) !=
            HTTP_STATUS_CONTINUE)
            printerError(m_printer, cupsError());
    }
    void finish()
    {
        m_documentOpen = false;
        if (cupsFinishDestDocument(CUPS_HTTP_DEFAULT, m_dest, m_info) > IPP_STATUS_OK_CONFLICTING)
            printerError(m_printer, cupsError());
        // Set only after finish succeeded, so a failed finish still leads the destructor to
        // cancel.
        m_finished = true;
    }

private:
    QString m_printer;
    cups_dest_t* m_dest = nullptr;
    cups_dinfo_t* m_info = nullptr;
    int m_job = 0;
    bool m_documentOpen = false;
    bool m_finished = false;
};

// Selects the remembered printer again when the print is over, whatever happened.
class SelectAgain
{
public:
    SelectAgain(ReceiptServices& s, QString name) : m_services(s), m_name(std::move(name)) {}
    ~SelectAgain()
    {
        // Nothing is reselected when no printer was remembered or no selector is installed; the
        // result of selectPrinter is ignored here.
        if (m_services.selectPrinter && !m_name.isEmpty())
            m_services.selectPrinter(m_name);
    }
    SelectAgain(const SelectAgain&) = delete;
    SelectAgain& operator=(const SelectAgain&) = delete;

private:
    ReceiptServices& m_services;
    QString m_name;
};

} // namespace

ReceiptServices& ReceiptServices::current()
{
    // Built from defaults() once, on first use; tests replace its members for a scope through
    // ReceiptServices::Replace.
    static ReceiptServices s = defaults();
    return s;
}

ReceiptServices ReceiptServices::defaults()
{
    ReceiptServices s;
    s.selectedPrinter = [] { return util::currentPrinterName(); };
    s.selectPrinter = [](const QString& name) { return util::PrinterSelect(name); };
    s.printRaw = [](const QString& printer, const QString& title, const QList<QByteArray>& lines) {
        // A fresh CupsJob per receipt; its destructor frees the destination and cancels the job on
        // failure.
        CupsJob job(printer);
        job.start(title);
        for (const QByteArray& line : lines)
            job.write(line);
        job.finish();
    };
    return s;
}

void printOn40(const QString& receiptPrinter, const QList<QByteArray>& lines)
{
    // Trimmed before the check, so a name made only of blanks counts as none.
    const QString printer = receiptPrinter.trimmed();
    if (printer.isEmpty())
        throw TarvelError(ErrorKind::Other,
                          QStringLiteral("U općim podacima nije upisan pisač za ispis računa na 40 kolona."));
    ReceiptServices& services = ReceiptServices::current();
    // The previous printer is read before anything is selected; an empty name means SelectAgain
    // will not reselect.
    const QString previous = services.selectedPrinter ? services.selectedPrinter() : QString();
    // Created before the switch, so that a throwing selectPrinter or printRaw still restores the
    // previous selection.
    SelectAgain restore(services, previous);
    if (services.selectPrinter)
        services.selectPrinter(printer);
    services.printRaw(printer, QString::fromLatin1(ReceiptJobTitle), lines);
}

PrinterControl printerControlFor(const QString& pathMje)
{
    const std::optional<data::access::PrinterControl> codes =
        data::access::readPrinterControlInHelper(pathMje);
    if (!codes)
        return PrinterControl::plain();
    // The helper's bytes are used as they come, without the 1..255 filtering that fromCodes
    // applies.
    return {codes->prefix, codes->suffix};
}

std::optional<QString> partyName(data::TDM& dm, const QString& partyTable, const QString& oib)
{
    const std::optional<QVariantMap> row = data::partyByOib(dm.connection(), partyTable, oib);
    if (!row)
        return std::nullopt;
    // A matching row with a null NAZIV_KOM yields an empty name, not nullopt, so the receipt
    // prints an empty operator rather than the OIB.
    return row->value(QStringLiteral("NAZIV_KOM")).toString();
}

QList<QByteArray> racunNa40(data::TDM& dm, const QString& partyTable)
{
    const data::OpciPodaci opci = data::procitajOpci(dm);
    // The current FISKAL row is read as column values. The operator's name is looked up by the
    // invoice's OIB column, while OIB_OPER remains only the fallback.
    const QVariantMap fiskal = rowValues(*dm.FiskalTable);
    const ReceiptInvoice invoice = ReceiptInvoice::fromColumns(fiskal);
    return PrintajRn40(invoice, ReceiptCompany::iz(opci),
                       partyName(dm, partyTable, fiskal.value(QStringLiteral("OIB")).toString()),
                       printerControlFor(opci.pathMje));
}

QList<QByteArray> certifikatNa40(data::TDM& dm, const QString& partyTable)
{
    // Read with Lozinke::S, whereas racunNa40 reads without it; this receipt prints
    // company.passCert.
    const data::OpciPodaci opci = data::procitajOpci(dm, data::Lozinke::S);
    // An empty string when FISKAL is closed or empty, so the confirmation can print with no
    // invoice in the book.
    const QString invoiceOibOper = dm.FiskalTable->active() && !dm.FiskalTable->isEmpty()
                                       ? dm.FiskalTable->asString(QStringLiteral("OIB_OPER"))
                                       : QString();
    ReceiptCompany company = ReceiptCompany::iz(opci);
    // The expiry text comes from checking the certificate with the trimmed name and the password
    // just read.
    company.vrijediDo =
        fiscal::tekstIsteka(fiscal::provjeriCertifikat(company.imeCert.trimmed(), company.passCert));
    return PrintajCt40(company, partyName(dm, partyTable, opci.oibOp), invoiceOibOper,
                       printerControlFor(opci.pathMje));
}

void ispisiRacun40(data::TDM& dm, const QString& partyTable)
{
    // The lines are built first, so an error in the data stops before the printer selection is
    // touched; OPCI is then read again for GLAVNI_PRINTER.
    const QList<QByteArray> lines = racunNa40(dm, partyTable);
    printOn40(data::procitajOpci(dm).glavniPrinter, lines);
}

void ispisiCertifikat40(data::TDM& dm, const QString& partyTable)
{
    // As with the invoice receipt, building comes before printing, and the printer comes from a
    // fresh read of OPCI.
    const QList<QByteArray> lines = certifikatNa40(dm, partyTable);
    printOn40(data::procitajOpci(dm).glavniPrinter, lines);
}

} // namespace tarvel::invoicing
