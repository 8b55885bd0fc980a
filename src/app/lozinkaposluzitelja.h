#pragma once

#include "data/tdm.h"

class QWidget;

namespace tarvel::app {

// The question for the password of the database server's user ([BAZA] in Postavke.ini) when the
// secret store holds none that the server takes: a password field in a window over `owner`. The data
// module asks it once per connection and keeps a password the server took.
data::TDM::ServerPasswordPrompt serverPasswordPrompt(QWidget* owner);

} // namespace tarvel::app
