#pragma once

#include "app/idlewatcher.h"

// A minute without input, at once: the idle watcher reads the open tables again as it does after 60
// seconds. The watcher is left stopped, following the input again.
inline void idleMinute()
{
    using tarvel::app::IdleWatcher;
    struct Restore
    {
        ~Restore()
        {
            IdleWatcher::instance()->stop();
            IdleWatcher::instance()->setIdleSource({});
        }
    } restore;
    qint64 idleMs = 0;
    IdleWatcher::instance()->setIdleSource([&idleMs] { return idleMs; });
    IdleWatcher::instance()->tick();
    idleMs = 60000;
    IdleWatcher::instance()->tick();
}
