#pragma once

#include <functional>

#include "reminders/benachrichtigung.h"

namespace rimbel {

// `rimbel --list`: the start list `berechnen` makes, a line each for date and
// text, the status line last; the texts from the file made safe for the
// terminal. What keeps the list from being made goes to standard error and
// decides the exit code (ExitDatenfehler for a data file that cannot be
// read). The launcher prints it, or the exchange program after it took the
// folders in.
int ListeZeigen(const std::function<Startliste()> &berechnen);

} // namespace rimbel
