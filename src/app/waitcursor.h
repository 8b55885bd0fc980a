#pragma once

namespace tarvel::app {

// The wait cursor for a scope: shown from construction to destruction, also when the work throws.
// lift() takes it away early (before a window the user works in, such as the print preview) and
// show() brings it back.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    void lift();
    void show();

private:
    bool m_shown = false;
};

} // namespace tarvel::app
