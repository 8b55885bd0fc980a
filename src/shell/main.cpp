/*
 * Starts the program: only one running copy is allowed, formats, translations and working folders
 * are set up, and the main window is built with its screens and data-module hooks. The database is
 * then opened, the window placed and shown, and an opening dialog is displayed whose closing
 * starts the status bar rotation.
 */
#include "app/errorhandler.h"
#include "app/lozinkaposluzitelja.h"
#include "app/oforma.h"
#include "app/placement.h"
#include "app/poruka.h"
#include "data/tajne.h"
#include "data/tdm.h"
#include "shell/osnovnaforma.h"
#include "shell/screens.h"
#include "shell/singlecopy.h"
#include "shell/startup.h"
#include "shell/uvozbaze.h"

#include <QScreen>

int main(int argc, char** argv)
{
    using namespace tarvel;
    app::TarvelApplication application(argc, argv);

    shell::SingleCopy single;
    // When another copy already holds the claim, this one quits; the user is told only if that
    // copy could not be reached.
    if (!single.claim()) {
        if (!single.otherReached())
            app::Poruka::inform(nullptr, shell::SingleCopy::unreachableMessage());
        return 0; // the other copy has been brought forward
    }

    shell::fixFormats();
    shell::loadQtTranslation();
    shell::createWorkingFolders();

    shell::TOsnovnaForma window;
    QObject::connect(&single, &shell::SingleCopy::activationRequested, &window,
                     [&window] { shell::bringForward(&window); });
    shell::installScreens(window);
    data::setSecretStoreNotice([&window](const QString& text) { app::Poruka::inform(&window, text); });
    data::TDM::setServerPasswordPrompt(app::serverPasswordPrompt(&window));

    data::TDM dm;
    // The progress callback is hooked up before create(), so progress while opening the database
    // already shows in the status bar.
    window.attachDataModule();
    shell::uvoz::pokreniPriPrvomStartu(window);
    try {
        dm.create();
    } catch (const std::exception& e) {
        // The main window still comes up; every later database action reports its own error.
        app::handleError(e);
    }
    // Runs after create() so the operator label and availability reflect the opened database.
    window.applySharedValues();
    if (!dm.lastCheck().notice().isEmpty())
        app::Poruka::inform(&window, dm.lastCheck().notice());

    if (!app::WindowPlacement::restore(&window)) {
        // Maximized; the screen's area too, for a desktop without a window manager.
        if (const QScreen* screen = window.screen())
            window.setGeometry(screen->availableGeometry());
        window.setWindowState(Qt::WindowMaximized);
    }
    window.show();

    auto* splash = new app::TOForma(true, &window);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    // The status rotation and reachability probing start only after the opening dialog closes,
    // with the first tick one second later.
    QObject::connect(splash, &QDialog::finished, &window, [&window] { window.startStatusTimer(1000); });
    splash->open();

    return application.exec();
}
