#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "abgleich/einnahme.h"
#include "austausch/austausch.h"
#include "buch/dateischritt.h"
#include "data/datumstext.h"
#include "faelle/fallbericht.h"

// The use cases of the exchange program, which the window shares where it
// does the same: import and export of iCalendar and vCard files, the
// calendar folder kept in step, the address book followed, and both taken in
// before a list. The import and the export themselves work on a book the
// caller holds, so that the window's open book and the exchange program's
// go the same way and each tells the outcome its own way. The exchange
// program's use cases each load the data file, carry out their step and
// return what they have to tell; the data file is written once, with
// everything, or not at all. They throw the core's errors when the data file
// cannot be read or written: nothing was changed then.
namespace rimbel {

class Adressbuchbegleiter;
class Terminbuch;
class Uhr;
class Vdirbegleiter;

// Every entry of the address book or calendar file `pfad` (a recurring
// event at its next date from `heute`) that `buch` does not have yet, as one
// step of the book. Throws Importfehler when the file cannot be used, and as
// the book's step does; then nothing has changed.
Schrittergebnis<Dublettenpruefung> DateiImportieren(Terminbuch &buch, const std::string &pfad, Tag heute);

// Every entry of `buch` as iCalendar text; `jetzt` stamps the events.
std::string KalenderText(const Terminbuch &buch, std::time_t jetzt);

// Writes KalenderText to `pfad` (atomically); the data file is not touched.
// It replaces only a calendar, an empty file or nothing: Unausfuehrbar for
// the data file or another document, Dateifehler when the file cannot be
// written. Nothing was changed then.
void KalenderSchreiben(const Terminbuch &buch, const std::string &pfad, std::time_t jetzt);

// Every entry of the file `pfad` into `datei`, as one step; a remembered
// calendar folder gets the new entries with the same step. Prints the
// duplicate check's line.
Fallbericht Importieren(const std::string &datei, const std::string &pfad, const Uhr &uhr);

// Every entry of `datei` to `pfad` as iCalendar, "-" for standard output.
Fallbericht Exportieren(const std::string &datei, const std::string &pfad, const Uhr &uhr);

// Mirrors `datei` with the calendar folder `angabe` (relative to the working
// directory, made when missing) and remembers it. Another folder than the
// remembered one only with `wechseln`: a typo in the path would otherwise
// quietly end the sync that runs and fill a new folder with every entry. A
// folder that cannot be used is an Aufruffehler, told before anything is
// done.
Fallbericht KalenderordnerSetzen(const std::string &datei, const std::string &angabe, bool wechseln,
                                 const Uhr &uhr);

// Reads the address book `angabe` at once and follows it from now on; "aus"
// forgets it. The folder is only read, so it must exist.
Fallbericht AdressbuchSetzen(const std::string &datei, const std::string &angabe, const Uhr &uhr);

// Before a list: takes the remembered address book in when it changed, then
// mirrors the remembered calendar folder, so that the birthdays reach the
// folder in the same run; the address book's failure does not keep the
// folder from its mirror. Quiet unless something was skipped or failed. A
// fault of the mirror comes in the report's `fehler`, after what the
// address book had to tell. When both went through, `danach` sees the book
// as it now stands in the data file (the list after the taking in needs no
// second read of it).
Fallbericht GemerkteOrdnerEinnehmen(const std::string &datei, const Uhr &uhr,
                                    const std::function<void(const Terminbuch &)> &danach = {});

// The window's taking in, after a load and when something changed outside:
// the address book first, so that its birthdays reach the calendar folder
// in the same step. Each companion's failure comes back in its own
// Einnahme, so one does not stop the other.
struct Eingenommen {
    Einnahme adressbuch;
    Einnahme kalenderordner;
};
Eingenommen Einnehmen(Adressbuchbegleiter &adressbuch, Vdirbegleiter &kalenderordner);

} // namespace rimbel
