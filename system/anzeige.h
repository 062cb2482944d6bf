#pragma once

namespace rimbel {

// Whether a window can be shown at all: an X or Wayland display, or a Qt
// platform chosen explicitly (offscreen in tests).
bool AnzeigeVorhanden();

} // namespace rimbel
