#pragma once

#include <optional>
#include <string>
#include <vector>

#include "abgleich/vdirstand.h"
#include "data/tabelle.h"

// What rimbel last took from an address book's vdir (a folder of .vcf
// files, one contact each, as vdirsyncer keeps it in step with a CardDAV
// server): which file had which etag and which birthday row each contact
// gave. Plain C++ without libical: the launcher asks this before every list.
// The folder is only read; the link between a row and its contact lives
// here, beside the data file, so save.csv stays what other programs read.
namespace rimbel {

// Beside the data file: "save.csv" remembers its address book in
// "save.csv.adressbuch".
std::string AdressbuchZustandspfad(const std::string &datendatei);

// A contact with a large photo stays below; a mistaken 5 MB file does not get
// read at every change.
inline constexpr long long MaxKontaktgroesse = 2LL * 1024 * 1024;

// One contact with a birthday, and the row it gave when last read. The row
// in the table is found by that content: it is followed while it is there
// unchanged. A row the user deleted or changed is no longer found; the
// contact's next change then arrives as a row of its own.
struct Kontaktverweis {
    std::string uid; // the contact's UID, or "datei:<name>" for a card without one
    std::string datei;
    Zeile zeile;
    // False when the row was in the data file already (typed or imported):
    // that row is the user's and is never touched; a change of the contact
    // comes as a row of its own.
    bool gefolgt = true;

    bool operator==(const Kontaktverweis &) const = default;
};

// A file as last seen: its etag and, when it was skipped, why (the file is
// read again once its etag changes; an empty etag, for a file that could
// not be opened, is tried again every time).
struct Kontaktdatei {
    std::string name;
    std::string etag;
    std::string grund; // empty when it read

    bool operator==(const Kontaktdatei &) const = default;
};

struct Adressbuchzustand {
    std::string ordner;        // absolute path of the vdir
    std::string ordnerstempel; // the folder's own etag after the last reading
    std::vector<Kontaktdatei> dateien;
    std::vector<Kontaktverweis> kontakte;

    bool operator==(const Adressbuchzustand &) const = default;
};

// Nothing when there is no state file. Throws Dateifehler when it cannot be
// read or is not one of ours.
std::optional<Adressbuchzustand> AdressbuchZustandLesen(const std::string &pfad);
// Atomically. Throws Dateifehler.
void AdressbuchZustandSchreiben(const std::string &pfad, const Adressbuchzustand &zustand);

// The address book the data file remembers, or empty. Throws as
// AdressbuchZustandLesen.
std::string GemerktesAdressbuch(const std::string &datendatei);

// True when the data file remembers an address book whose folder changed
// since it was last read (a file added, replaced by rename or removed
// changes the folder's own etag), or a file could not be opened last time.
// Reads no contact and lists no file: this runs before every list. The data
// file itself does not count: what the user changes there is the user's.
// Any error counts as a change: the reading then says what is wrong.
bool AdressbuchNoetig(const std::string &datendatei);

// The contact a row of the table came from and is still followed by (its
// file name), or nothing for a row typed by hand, imported or from the
// calendar folder.
const Kontaktverweis *KontaktZu(const Adressbuchzustand &zustand, const Zeile &zeile);

} // namespace rimbel
