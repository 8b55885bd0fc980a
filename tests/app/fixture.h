#pragma once

#include "app/errorhandler.h"
#include "app/zvuk.h"
#include "core/paths.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// A temporary program folder and placement store for the whole test run; sound cues are recorded.
struct AppFixture
{
    QTemporaryDir dir;
    tarvel::app::CueScript cues;

    AppFixture()
    {
        tarvel::Paths::setProgramFolder(dir.path() + QStringLiteral("/program"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           dir.path() + QStringLiteral("/settings"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           dir.path() + QStringLiteral("/settings"));
    }
};

// Runs `action` on the modal widget once it is shown (the caller then enters its exec()). It waits long
// enough for a busy machine and gives up before a later test's window could be taken for it.
inline void whenModal(std::function<void(QWidget*)> action)
{
    auto deadline = std::make_shared<QDeadlineTimer>(30000);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, deadline, poll] {
        if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible())
            action(w);
        else if (!deadline->hasExpired())
            QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(10, *poll);
}

// QTEST_MAIN with the program's application object, so errors thrown in event handlers reach the
// central error handler as in the program.
#define TARVEL_TEST_MAIN(TestClass)                                                                          \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        tarvel::app::TarvelApplication app(argc, argv);                                                      \
        QApplication::setApplicationDisplayName(QStringLiteral("OPZ-STAT-1 evidencija računa"));             \
        TestClass t;                                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&t, argc, argv);                                                                 \
    }
