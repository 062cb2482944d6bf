#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "system/systemfehler.h"

namespace rimbel {

// Raised wherever cell or field text must become a date or a whole number and
// does not. The message is German and names the offending text in quotes,
// e.g. "'31.02.2003' ist kein gültiges Datum." The window shows it in one
// place (its general error handler); the command that raised it stops there.
class Konvertierungsfehler : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command that cannot be carried out as asked: nothing chosen, input that
// is no entry, a book that was not loaded, an entry gone meanwhile. Nothing
// was written and nothing changed; the message (German) says what to do, and
// the window shows it as a hint.
class Unausfuehrbar : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace rimbel
