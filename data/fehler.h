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

} // namespace rimbel
