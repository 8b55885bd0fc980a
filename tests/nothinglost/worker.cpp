// A second workstation, or a program killed in the middle of its work: the tests start this program
// against a program folder and watch what it leaves behind.
//   worker <folder> store <count> <pause-ms>   stores invoices as the entry window does
//   worker <folder> check <rounds>             runs the menu's database check again and again
//   worker <folder> import                     imports baze/fiskal.mdb as the first start does
#include "core/clock.h"
#include "core/errors.h"
#include "core/paths.h"
#include "data/access/mdbimport.h"
#include "data/schema.h"
#include "data/tdm.h"
#include "invoicing/invoiceentry.h"
#include "usersdef.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

using namespace tarvel;
using namespace tarvel::invoicing;

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

InvoiceEntry entry(const QString& proposal, int n)
{
    InvoiceEntry e;
    e.oib = QStringLiteral("98765432106");
    e.name = QStringLiteral("Kupac d.o.o.");
    e.date = QDate(2026, 12, 11);
    e.time = QTime(10, 0, 0);
    e.brRac = proposal;
    e.nacPlac = QString::fromUtf8(CustomerDefaultPayment);
    e.nakDost = QStringLiteral("Ne");
    e.valuta = QDate(2027, 1, 10);
    e.lines[0].description = QStringLiteral("Usluga %1").arg(n);
    e.lines[0].quantity = 1;
    e.lines[0].price = 100;
    const LineAmounts a = computeLine(100, 25);
    e.lines[0].base = a.base;
    e.lines[0].rate = 25;
    e.lines[0].vat = a.vat;
    e.lines[0].gross = a.gross;
    return e;
}

int store(data::TDM& dm, int count, int pause)
{
    int busy = 0;
    for (int i = 0; i < count; ++i) {
        // As the entry window: the number shown comes from the company row as read when it opened.
        const QString proposal = composeInvoiceNumber(data::procitajOpci(dm));
        QThread::msleep(pause);
        for (;;) {
            try {
                const StoreResult r =
                    InvoiceStore(dm).store(entry(proposal, i), EntryVariant::Customer, EntryMode::New);
                say(QStringLiteral("stored %1|%2").arg(r.brRac).arg(r.numberChanged ? 1 : 0));
                break;
            } catch (const TarvelError& e) {
                // The user sees "Podatak zauzet..." and presses F9 again.
                if (e.kind() != ErrorKind::TableBusy && e.kind() != ErrorKind::RecordLocked) {
                    say(QStringLiteral("error %1").arg(e.message()));
                    return 1;
                }
                ++busy;
                say(QStringLiteral("busy"));
            }
        }
    }
    say(QStringLiteral("done %1").arg(busy));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    Paths::setProgramFolder(args[1]);
    Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 0, 0)));
    data::TDM::setExecutableFileTime(4242);
    const QString mode = args[2];
    try {
        if (mode == QLatin1String("import")) {
            const auto r = data::access::importOnFirstStart(tablesWithUsers());
            say(r ? QStringLiteral("imported %1").arg(r->totalRows) : QStringLiteral("nothing"));
            return 0;
        }
        data::TDM dm;
        data::TDM::setBusyTimeout(args.value(5).isEmpty() ? 2000 : args[5].toInt());
        dm.create();
        if (mode == QLatin1String("store"))
            return store(dm, args.value(3).toInt(), args.value(4).toInt());
        if (mode == QLatin1String("check")) {
            for (int i = 0; i < args.value(3).toInt(); ++i) {
                const data::CheckResult r = dm.checkDatabase(data::CheckDepth::Quick);
                say(r.ok() ? QStringLiteral("checked") : QStringLiteral("stopped ") + r.message());
            }
            return 0;
        }
    } catch (const TarvelError& e) {
        say(QStringLiteral("error %1").arg(e.message()));
        return 1;
    }
    return 2;
}
