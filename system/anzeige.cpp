/*
 * Tests three environment variables for a non-empty value; one that is set but empty counts as
 * unset.
 */
#include "system/anzeige.h"

#include <cstdlib>

namespace rimbel {

bool AnzeigeVorhanden()
{
    const auto gesetzt = [](const char *name) {
        const char *wert = std::getenv(name);
        return wert != nullptr && *wert != '\0';
    };
    return gesetzt("DISPLAY") || gesetzt("WAYLAND_DISPLAY") || gesetzt("QT_QPA_PLATFORM");
}

} // namespace rimbel
