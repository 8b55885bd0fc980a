#pragma once

#include <QList>

namespace tarvel::app {

// The two sound cues: "../Zvuci/pitanje.wav" and "../Zvuci/msremind.wav" beside the program folder.
// A file that cannot be played gives the system beep instead.
enum class Zvuk { Pitanje, Podsjetnik };

void playCue(Zvuk cue);

// Tests watch the cues instead of hearing them, as with Poruka: while a CueScript lives nothing is
// played; every cue is recorded with whether its file was playable. Scripts do not nest.
class CueScript
{
public:
    CueScript();
    ~CueScript();
    CueScript(const CueScript&) = delete;
    CueScript& operator=(const CueScript&) = delete;
    QList<Zvuk> cues() const;     // every cue, in order
    QList<bool> playable() const; // for each cue: its file could be played
    void clear();                 // forgets the cues recorded so far
};

} // namespace tarvel::app
