#pragma once

#include <functional>
#include <string>

#include "data/datumstext.h"
#include "reminders/benachrichtigung.h"

// What is due: the remembered address book and calendar folder taken in
// first, so that an appointment added on the phone is due at log-in, then
// the start list. For `--list`, `-auto` and the notification. Plain C++
// without libical: the launcher links it.
namespace rimbel {

// Takes the data file's remembered address book, then its calendar folder,
// into the data file. The launcher starts the exchange program for it (it
// must not load libical); the exchange program mirrors in process. Throws
// std::runtime_error with the German message when it could not run.
using Ordnereinnahme = std::function<void()>;

// Where a failure of the taking in is told.
using Meldungsweg = std::function<void(const std::string &meldung)>;

// Whether `datei` remembers an address book or a calendar folder and
// anything changed there or here since they were last taken in. Reads no
// event: folders in step cost a directory look. Any doubt counts as a
// change.
bool OrdnerNoetig(const std::string &datei, Tag heute);

// Takes the folders in through `einnehmen` when OrdnerNoetig says so. Its
// failure is told through `melden` and does not stop what follows. Returns
// whether it ran.
bool OrdnerEinnehmen(const std::string &datei, Tag heute, const Ordnereinnahme &einnehmen,
                     const Meldungsweg &melden);

// The folders taken in as of `heute` (see OrdnerEinnehmen), then the start
// list from the data file for `tag` (today, or the day `--list --datum`
// asks for: the folders are mirrored as of today either way). An empty
// `einnehmen`: they were taken in before this program started (the
// notification, which the launcher starts after taking them in). Throws as
// StartlisteAusDatei.
Startliste Faellig(const std::string &datei, Tag tag, Tag heute, const Ordnereinnahme &einnehmen,
                   const Meldungsweg &melden);

} // namespace rimbel
