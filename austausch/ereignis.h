#pragma once

#include <libical/ical.h>

#include <memory>
#include <string>
#include <string_view>

#include "data/datumstext.h"
#include "data/termin.h"

// What an entry becomes as an iCalendar event and back, for the programs
// that keep events one by one (the vdir mirror). Needs libical.
namespace rimbel::austausch {

inline constexpr const char *ProduktKennung = "-//rimbel//Termine und Geburtstage//DE";
inline constexpr const char *KategorieGeburtstag = "Geburtstag";
// Keeps the series window's markers ("w", "m", "z") through a round trip;
// other programs ignore X- properties.
inline constexpr const char *EigenschaftArt = "X-RIMBEL-ART";
// A negative lead time has no alarm to stand for it (see Ereignis).
inline constexpr const char *EigenschaftFrist = "X-RIMBEL-FRIST";
inline constexpr int LetztesJahr = 3000;

struct KomponenteFreigeben {
    void operator()(icalcomponent *k) const { icalcomponent_free(k); }
};
using Komponente = std::unique_ptr<icalcomponent, KomponenteFreigeben>;

// An all-day date.
icaltimetype Datum(Tag tag);

// UTF-8 without control characters other than tab.
std::string KalenderText(std::string_view text);

// The entry as an event can hold it: read, and dated no later
// than LetztesJahr, after which libical writes no date (it puts a null time
// in its place); such a date is a typo, so it is named, not dropped. Throws
// Konvertierungsfehler; after a date too late the message goes on with
// `zuSpaet` ("." or the rest of a sentence).
Termin KalenderterminLesen(const Termineintrag &eintrag, std::string_view zuSpaet);

// One all-day event for the entry as read (`termin`); birthdays recur
// yearly, the lead becomes a display alarm.
icalcomponent *Ereignis(const Termineintrag &eintrag, const Termin &termin, const icaltimetype &stempel,
                        const std::string &uid);

// A yearly event with a birthday category.
bool IstGeburtstag(icalcomponent *e);

// The trigger of the display alarm the lead comes from: the first one that
// rings before (or at) `start`; `sekundenVorher` gets how long before.
icalproperty *Vorlaufausloeser(icalcomponent *e, const icaltimetype &start,
                               long long *sekundenVorher = nullptr);

// Days before `start` of that alarm (rounded to whole days), or
// X-RIMBEL-FRIST, or 7.
int Vorlauf(icalcomponent *e, const icaltimetype &start);

// The cleaned text of the first X- property of that name, or empty.
std::string Eigenschaftstext(icalcomponent *e, const char *xName);

// The component as iCalendar text (CR LF, folded).
std::string Text(icalcomponent *k);

} // namespace rimbel::austausch
