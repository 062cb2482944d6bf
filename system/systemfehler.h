#pragma once

#include <stdexcept>
#include <string>

namespace rimbel {

// Reading or writing a file failed. The German message names the path and the
// system's reason. A file on disk is never left half-written.
class Dateifehler : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// German wording of an errno value for messages (strerror speaks English).
std::string SystemfehlerText(int fehlernummer);

} // namespace rimbel
