/*
 * Plays the two sound cues from files beside the program and falls back to the system beep. While
 * a CueScript lives, cues are recorded instead of played. CueScript's constructor switches on the
 * file-wide ScriptState, and its destructor resets it.
 */
#include "app/zvuk.h"

#include "core/paths.h"

#include <QApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>
#include <map>

namespace tarvel::app {

namespace {

struct ScriptState
{
    bool active = false;
    QList<Zvuk> cues;
    QList<bool> playable;
};

ScriptState& script()
{
    static ScriptState s;
    return s;
}

QString cueFile(Zvuk cue)
{
    return Paths::file(cue == Zvuk::Pitanje ? QStringLiteral("../Zvuci/pitanje.wav")
                                            : QStringLiteral("../Zvuci/msremind.wav"));
}

} // namespace

void playCue(Zvuk cue)
{
    const QFileInfo file(cueFile(cue));
    // A file of 44 bytes or fewer counts as unplayable and only beeps.
    const bool playable = file.isFile() && file.isReadable() && file.size() > 44;
    if (ScriptState& s = script(); s.active) {
        s.cues << cue;
        s.playable << playable;
        return;
    }
    if (!playable) {
        QApplication::beep();
        return;
    }
    // One effect per cue for the whole run; a file the backend cannot decode beeps once it says so.
    static std::map<Zvuk, QSoundEffect*> effects;
    // Through the reference, the first call creates the cue's effect and keeps it in the map. The
    // effect is parented to the application object.
    QSoundEffect*& effect = effects[cue];
    if (!effect) {
        effect = new QSoundEffect(qApp);
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
            if (effect->status() == QSoundEffect::Error)
                QApplication::beep();
        });
        effect->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    }
    // Loading can finish after this call, so the statusChanged connection beeps for an error that
    // is reported later.
    if (effect->status() == QSoundEffect::Error)
        QApplication::beep();
    else
        effect->play();
}

CueScript::CueScript()
{
    Q_ASSERT(!script().active);
    script() = ScriptState{true, {}, {}};
}

CueScript::~CueScript()
{
    script() = ScriptState{};
}

QList<Zvuk> CueScript::cues() const
{
    return script().cues;
}

QList<bool> CueScript::playable() const
{
    return script().playable;
}

void CueScript::clear()
{
    script().cues.clear();
    script().playable.clear();
}

} // namespace tarvel::app
