#pragma once

#include <optional>
#include <string>
#include <vector>

#include "abgleich/adressbuchstand.h"
#include "abgleich/einnahme.h"
#include "data/datumstext.h"
#include "system/dateien.h"

// Birthdays as the address book has them: a vdir of contacts (.vcf files,
// kept in step with a CardDAV server by vdirsyncer) read into the data file,
// one way. A contact added gives a birthday row, a changed one changes it,
// a deleted one takes it away. The folder is never written.
namespace rimbel {

class Terminbuch;
class Uhr;

struct Adressbuchbericht {
    std::string ordner;
    int neu = 0;            // birthday rows added
    int geaendert = 0;      // rows changed as their contact changed
    int geloescht = 0;      // rows of deleted contacts (or contacts without birthday now)
    int schonVorhanden = 0; // already in the data file (typed or imported): not added twice
    int ohneGeburtstag = 0; // contacts without a usable birthday
    // Files and contacts that were skipped, one German sentence each.
    std::vector<std::string> meldungen;
    // Why the book's step, carried out, may still not be safe (see
    // Schrittergebnis).
    std::vector<std::string> warnungen;

    bool tabelleGeaendert() const { return neu + geaendert + geloescht > 0; }
};

// "Adressbuch /home/…/kontakte: 3 Geburtstage hinzugefügt, 1 geändert, 0
// gelöscht." and the messages, one per line.
std::string AdressbuchText(const Adressbuchbericht &bericht);

// What becomes of rows the user changes or deletes, for the message of
// `rimbel --adressbuch` and the window.
std::string AdressbuchRegel();

// Reads the contacts vdir `ordner` (an absolute path to an existing folder)
// into the book as one step and remembers it beside the data file. Only
// files whose etag changed are read. A followed row is found by its content:
// one the user deleted stays away until its contact changes, one the user
// changed is the user's own and the contact's next change comes as a new
// row. Throws Unausfuehrbar (the book was not loaded), Dateifehler (folder or state
// file unusable); the book's own step is all or nothing.
Adressbuchbericht AdressbuchEinlesen(Terminbuch &buch, const std::string &ordner, Tag heute);

// Forgets the address book; the rows stay as the user's own. False when none
// was remembered. Throws Dateifehler.
bool AdressbuchVergessen(const std::string &datendatei);

// For a window: takes in the book's address book when its folder changed
// (cheap when it did not) and knows which rows came from it.
class Adressbuchbegleiter {
  public:
    Adressbuchbegleiter(Terminbuch &buch, const Uhr &uhr) : buch_(buch), uhr_(uhr) {}

    // Returns whether the book's table changed and what the reading had to
    // tell (a failure, skipped files); after a failure the book stays as it
    // is.
    Einnahme abgleichen();
    // The remembered folder as of the last reading, or empty.
    const std::string &ordner() const { return ordner_; }
    // Why the last reading failed (as abgleichen told it), or empty when it
    // worked.
    const std::string &fehler() const { return fehler_; }
    // The contact a row comes from, while it is followed.
    const Kontaktverweis *kontaktZu(const Zeile &zeile) const;

  private:
    Terminbuch &buch_;
    const Uhr &uhr_;
    std::string ordner_;
    std::string fehler_;
    std::optional<Adressbuchzustand> zustand_;
    // The state file as zustand_ was read from it; none until it was read
    // whole.
    std::optional<Dateistempel> zustandStempel_;
};

} // namespace rimbel
