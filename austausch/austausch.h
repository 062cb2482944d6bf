#pragma once

#include <ctime>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/datumstext.h"
#include "data/termin.h"

// Exchange of entries with address books (vCard 2.1, 3.0, 4.0) and calendar
// programs (iCalendar 2.0). Entries are those of the appointment book, their
// texts {date "dd.mm.yyyy", kind, lead days, information}.
namespace rimbel {

// An import file that cannot be used. The German message names the file and,
// where there is one, the line (counted from 1; 0 for the file as a whole).
class Importfehler : public std::runtime_error {
  public:
    Importfehler(const std::string &meldung, int zeile) : std::runtime_error(meldung), zeile_(zeile) {}
    int zeile() const { return zeile_; }

  private:
    int zeile_;
};

// Larger files are refused before reading: an address book with photos stays
// well below, a mistaken disk image does not get read into memory.
inline constexpr long long MaxImportgroesse = 64LL * 1024 * 1024;

enum class Austauschformat { VCard, ICalendar };

struct Importergebnis {
    Austauschformat format = Austauschformat::VCard;
    std::vector<Termineintrag> zeilen; // in file order, duplicates included
    // For each row of a calendar: a recurring event taken at its next date
    // (empty for an address book).
    std::vector<bool> naechstesDatum;
    // For each row of an address book: the contact's UID, empty when the
    // card has none (empty for a calendar).
    std::vector<std::string> uids;
    int ohneGeburtstag = 0; // vCard contacts without a usable BDAY
    int ohneDatum = 0;      // iCalendar events without DTSTART
};

struct Dublettenpruefung {
    Austauschformat format = Austauschformat::VCard;
    std::vector<Termineintrag> neu; // to append, in import order
    int schonVorhanden = 0; // in the table already, or twice in the import
    int wiederkehrend = 0;  // of neu: recurring events taken at their next date
    int ohneGeburtstag = 0;
    int ohneDatum = 0;
};

// One all-day event per row; birthdays ("*") recur yearly. `jetzt` is the
// DTSTAMP. UIDs depend only on the row's content (and on how many identical
// rows come before it), so a second export of an unchanged table repeats them.
// Throws Konvertierungsfehler naming the row when a date or lead time does not
// convert; nothing is left out silently.
std::string KalenderExportieren(std::span<const Termineintrag> eintraege, std::time_t jetzt);

// The format is taken from the content, not the name; `quelle` names the file
// in messages. An event is taken at the day it falls on in the local zone; a
// recurring one at its first date on or after `heute` (the last one when it
// has ended), as the calendar folder shows it. Throws Importfehler.
Importergebnis ImportAusText(std::string_view bytes, const std::string &quelle, Tag heute);

// Reads a regular file of at most MaxImportgroesse bytes. Throws Importfehler.
Importergebnis ImportAusDatei(const std::string &pfad, Tag heute);

// Splits the import into rows that are new and rows already in `vorhanden`
// (same date as a date, same kind - birthday or not - and the same text).
Dublettenpruefung DublettenPruefen(std::span<const Termineintrag> vorhanden, Importergebnis import);

// "3 Einträge hinzugefügt, 1 war schon vorhanden, 2 Kontakte ohne Geburtstag."
std::string DublettenText(const Dublettenpruefung &abgleich);

} // namespace rimbel
