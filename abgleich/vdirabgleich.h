#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "abgleich/einnahme.h"
#include "abgleich/vdirstand.h"
#include "buch/terminbuch.h"
#include "data/datumstext.h"

// The data file kept in step with a vdir, both ways: a three-way merge of
// the book and the folder against what both looked like at the last mirror
// (vdirstand.h). rimbel talks to no server; vdirsyncer carries the folder to
// one.
namespace rimbel {

class Uhr;

struct Spiegelbericht {
    std::string ordner;
    int hierNeu = 0;         // entries added to the data file
    int hierGeaendert = 0;   // entries changed in it
    int hierGeloescht = 0;   // entries deleted from it
    // Recurring entries moved on to their next date: no change on either
    // side, so not in the report, but the table changed.
    int hierWeiter = 0;
    int dortGeschrieben = 0; // files written into the vdir
    int dortGeloescht = 0;   // files deleted there
    // Files that were skipped and entries that could not go out, one German
    // sentence each.
    std::vector<std::string> meldungen;
    // Why the book's step, carried out, may still not be safe (see
    // Schrittergebnis).
    std::vector<std::string> warnungen;
};

// "Abgleich mit /home/…/kalender: hier 2 hinzugefügt, 1 geändert, 0 gelöscht; dort 3 Dateien
// geschrieben, 1 gelöscht." and the messages, one per line.
std::string BerichtText(const Spiegelbericht &bericht);

// The vdir the data file remembers, or empty.
std::string GemerkterOrdner(const std::string &datendatei);

// Mirrors the book and the vdir `ordner` (an absolute path to an existing
// folder) once, both ways, and remembers the folder beside the data file. A
// change on one side goes to the other; where both sides changed an entry, or
// one deleted what the other changed, both versions are kept. Every file the
// book writes into the folder is new (a new UID), so two machines never edit
// one item. Throws Unausfuehrbar (the book was not loaded), Dateifehler (folder or
// state file unusable); the book's own step is all or nothing.
Spiegelbericht Spiegeln(Terminbuch &buch, const std::string &ordner, Tag heute, std::time_t jetzt);

// For a window or a terminal command: keeps the book's folder in step after
// every step of the book and on request. Does nothing while the data file
// remembers no folder.
class Vdirbegleiter {
  public:
    // What a mirror after a step of the book had to tell (a failure, skipped
    // files) goes to `melden` as it arises: that step's caller did not ask
    // for the mirror and cannot be handed its outcome.
    Vdirbegleiter(Terminbuch &buch, const Uhr &uhr, std::function<void(const std::string &)> melden = {});
    Vdirbegleiter(const Vdirbegleiter &) = delete;
    Vdirbegleiter &operator=(const Vdirbegleiter &) = delete;
    ~Vdirbegleiter();

    // Mirrors when the folder or the data file changed since the last mirror
    // (cheap when nothing did). Returns whether the book's table changed and
    // what the mirror had to tell; a failure is told there, and the book's
    // own step stands.
    Einnahme abgleichen();

    // The remembered folder as of the last mirror, or empty.
    const std::string &ordner() const { return ordner_; }
    // The last mirror that ran: its report, or why it failed; `laeufe`
    // counts the mirrors run, so a window can tell each one once.
    struct Stand {
        std::string bericht;
        std::time_t zeit = 0;
        bool fehlgeschlagen = false;
        bool hinweise = false; // files skipped, entries that could not go out
        int laeufe = 0;
    };
    const Stand &letzterAbgleich() const { return stand_; }
    // Why the last mirror failed (as it was told), or empty when it worked.
    std::string fehler() const { return stand_.fehlgeschlagen ? stand_.bericht : std::string(); }

  private:
    void nachSchritt();

    Terminbuch &buch_;
    const Uhr &uhr_;
    std::string ordner_;
    std::function<void(const std::string &)> melden_;
    bool laeuft_ = false;
    Stand stand_;
    Schrittzuhoerer zuhoerer_;
};

} // namespace rimbel
