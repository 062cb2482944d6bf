#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/datumstext.h"
#include "data/tabelle.h"
#include "reminders/erinnerung.h"

namespace rimbel {

// The window's start-up list, made from a data file in one pass: the rows are
// read exactly as the window loads them but never held as a table, so even a
// large file costs little more memory than its own size. Throws what loading
// throws (Dateifehler, Konvertierungsfehler).
struct Startliste {
    Erinnerungsliste liste;
    Listenergebnis ergebnis;
    std::vector<FaelligerEintrag> faellig; // in file order; empty when nothing is due
};
Startliste StartlisteAusDatei(const std::string &datei, Tag heute);
// The same from the rows of a table that holds the data file as it is on
// disk (the exchange program's, right after its step), with the file's days
// setting; it reads nothing. Nothing when a row does not pass the check:
// StartlisteAusDatei then names its line.
std::optional<Startliste> StartlisteAusTabelle(const Termintabelle &termine, int tage, Tag heute);

// One due line of the start list: the date as stored, and information, age
// and today marker as the window shows them, which tell one entry from
// another; the day it falls on and its parts make the notification's text.
using Erinnerungszeile = FaelligerEintrag;

// The lines that are due by their lead time, by the day they fall on (in
// file order within a day); empty when nothing is due (the start list then
// holds the look-ahead list, which is no reminder).
std::vector<Erinnerungszeile> FaelligeZeilen(const Startliste &startliste);

// What was notified on one day. A line counts by its date and text, so an
// entry whose text changed is a new one.
struct Tagesvermerk {
    Tag tag = 0;
    std::set<std::uint64_t> gemeldet;
};

// The file's text: the day, then one hash per line. A text that does not read
// gives an empty record: at worst a line is notified twice.
Tagesvermerk VermerkLesen(std::string_view text);
std::string VermerkText(const Tagesvermerk &vermerk);

// The lines not yet notified today; `vermerk` is brought to today and takes
// them in. A record of another day counts for nothing.
std::vector<Erinnerungszeile> NochNichtGemeldet(Tagesvermerk &vermerk, Tag heute,
                                                const std::vector<Erinnerungszeile> &zeilen);

// Title and body of the desktop notification: one line per entry, as a
// sentence and not as a table row ("Morgen, Mi. 16.12.: Anna wird 46"), at
// most `hoechstens` lines, then "… und N weitere".
struct Benachrichtigungstext {
    std::string titel;
    std::vector<std::string> zeilen;
};
inline constexpr std::size_t BenachrichtigungZeilenMax = 10;
Benachrichtigungstext BenachrichtigungVerfassen(const std::vector<Erinnerungszeile> &zeilen, Tag heute,
                                                std::size_t hoechstens = BenachrichtigungZeilenMax);

// "Heute, Di. 15.12.", "Morgen, Mi. 16.12.", "Fr. 18.12.", and with the year
// when the day lies in another year than today ("Sa. 02.01.2027").
std::string Tagesangabe(Tag tag, Tag heute);

} // namespace rimbel
