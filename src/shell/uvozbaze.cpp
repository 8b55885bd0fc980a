/*
 * Runs the two imports of the older Access database, both showing progress in the main window's
 * progress bar. At first start the import runs only when no database of this program exists and
 * baze holds fiskal.mdb. From the menu it runs into the open database after the user picks a file
 * and confirms. Both paths lift the wait cursor and hide the progress before any message or error
 * handler appears.
 */
#include "shell/uvozbaze.h"

#include "app/datoteka.h"
#include "app/errorhandler.h"
#include "app/poruka.h"
#include "app/waitcursor.h"
#include "core/paths.h"
#include "data/access/mdbimport.h"
#include "data/schema.h"
#include "data/tdm.h"
#include "shell/osnovnaforma.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace tarvel::shell::uvoz {

namespace {

data::access::ImportProgress progressOf(TOsnovnaForma& window)
{
    // The lambda holds the window by reference and is used only while the import call below runs.
    return [&window](int position, int maximum, const QString& status) {
        window.showProgress(position, maximum, status);
    };
}

bool oldDatabaseWaiting()
{
    // An existing database of this program always takes precedence: the first-start import never
    // runs over it.
    if (QFileInfo::exists(Paths::databaseFile()))
        return false;
    const QDir baze(Paths::file(QStringLiteral("baze")));
    return !baze.entryList({QStringLiteral("fiskal.mdb")}, QDir::Files).isEmpty(); // any letter case
}

} // namespace

void pokreniPriPrvomStartu(TOsnovnaForma& window)
{
    if (!oldDatabaseWaiting())
        return;
    // The import of a large file takes a while: the user sees the window and its progress bar.
    window.show();
    app::WaitCursor wait;
    try {
        const auto result = data::access::importOnFirstStart(data::schema(), progressOf(window));
        wait.lift();
        window.showProgress(0, 0, QString());
        // An empty result shows no message.
        if (result)
            app::Poruka::inform(&window, result->summary());
    } catch (const std::exception& e) {
        wait.lift();
        window.showProgress(0, 0, QString());
        app::handleError(e);
    }
}

void pokreniIzIzbornika(TOsnovnaForma& window)
{
    data::TDM* dm = data::TDM::instance();
    // Without a data module there is no open database to import into, so the menu command does
    // nothing.
    if (!dm)
        return;
    const QString file =
        app::Datoteka::open(&window, QStringLiteral("Uvoz baze podataka"),
                            QStringLiteral("Access baza (*.mdb *.MDB)"), Paths::file(QStringLiteral("baze")));
    if (file.isEmpty())
        return;
    if (!app::Poruka::ask(&window, QStringLiteral("Uvozite podatke iz datoteke %1 u praznu bazu podataka ?")
                                       .arg(QDir::toNativeSeparators(file))))
        return;
    // The import writes under the table objects: none of them may hold a cursor meanwhile.
    for (data::TableObject* t : dm->tables())
        t->close();
    app::WaitCursor wait;
    try {
        const data::access::ImportResult result =
            data::access::importIntoOpenDatabase(file, dm->connection(), data::schema(), progressOf(window));
        wait.lift();
        window.showProgress(0, 0, QString());
        // The import may have changed the shared values, so they are reread and applied to the
        // window before the summary appears.
        dm->readSharedValues();
        window.applySharedValues();
        app::Poruka::inform(&window, result.summary());
    } catch (const std::exception& e) {
        // This is the same cleanup as on success, so the error appears without the wait cursor or
        // a stale progress bar.
        wait.lift();
        window.showProgress(0, 0, QString());
        app::handleError(e);
    }
}

} // namespace tarvel::shell::uvoz
