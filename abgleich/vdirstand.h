#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/datumstext.h"
#include "data/tabelle.h"

// What the data file and its vdir (a folder of .ics files, one event each, as
// vdirsyncer and khal keep it) looked like when they were last mirrored. Plain
// C++ without libical: the launcher asks this before every list.
namespace rimbel {

class Lesepuffer;

// Beside the data file: "save.csv" remembers its vdir in "save.csv.abgleich".
std::string Zustandspfad(const std::string &datendatei);

// Reads a state file beside the data file whole into `inhalt`; false when
// there is none. `art` names it in the messages ("Abgleichdatei"). Throws
// Dateifehler.
bool ZustandsdateiLesen(const std::string &pfad, std::string_view art, Lesepuffer &inhalt);

// The records of a state file: one a line, fields separated by tabs (and
// escaped by Maskiert), the first line the file's own head. The fields are
// views into the text; a line of more than ten fields counts as eleven,
// which no record has.
struct Satzfelder {
    std::string_view f[11];
    std::size_t n = 0;

    std::size_t size() const { return n; }
    std::string_view operator[](std::size_t i) const { return f[i]; }
};

// The fields of one record line; with `hoechstens`, only the first ones
// (a reader that looks at a few fields of tens of thousands of lines).
Satzfelder Zerlegt(std::string_view zeile, std::size_t hoechstens = std::size(Satzfelder{}.f));

class Satzleser {
public:
    explicit Satzleser(std::string_view text) : rest_(text) {}
    // The next line, split into `felder`; false at the end of the text and
    // at a last line without its line end, which was cut off while being
    // written (then `abgeschnitten`).
    bool naechster(Satzfelder &felder, std::size_t hoechstens = std::size(Satzfelder{}.f));
    // The same without splitting, for a reader that looks at a few lines.
    bool naechsteZeile();
    std::string_view zeile() const { return zeile_; }
    int nummer() const { return nummer_; } // of the line last read, 1-based
    bool abgeschnitten() const { return abgeschnitten_; }

private:
    std::string_view rest_;
    std::string_view zeile_;
    int nummer_ = 0;
    bool abgeschnitten_ = false;
};

// The head of a state file (its lines before the first record, as far as
// they come in its first 16 KiB), read without the rest of the file; one
// that is not `vorhanden` when there is no such file; nothing when it does
// not open or is not one with `kennzeile`.
struct Zustandskopf {
    bool vorhanden = true;
    std::string ordner;
    std::string daten;
    std::string ordnerstempel;
};
std::optional<Zustandskopf> KopfLesen(const std::string &pfad, std::string_view kennzeile);

// The folder a state file names in its head ("ordner"), read without the
// rest of the file; empty when there is no such file; nothing when the head
// does not tell (not one with `kennzeile`, a head that is not as written, a
// file that does not open): the caller then reads the whole file, which
// names what is wrong.
std::optional<std::string> OrdnerImKopf(const std::string &pfad, std::string_view kennzeile);

// A row as one key for a map: its cells, each closed by a unit separator.
std::string ZeilenSchluessel(const Zeile &z);

// The cells of a row as one hash, for finding it among many without a copy
// of its text; equal hashes are compared in full. It never leaves the
// process, so the library's string hash serves, which takes words rather
// than bytes.
std::uint64_t ZeilenHash(const Zeile &z, std::uint64_t start = 14695981039346656037ull);

// Larger files are refused: a calendar event stays far below.
inline constexpr long long MaxVdirDateigroesse = 1024LL * 1024;

// How an entry stands for its event.
enum class Spiegelform {
    Gleich,       // the entry is the event (an all-day date, maybe yearly)
    Fest,         // taken in at its date (time of day, several days); the file stays as it is
    Wiederkehrend // taken in at its next date from today; the date moves on, the file stays
};

struct Spiegeleintrag {
    std::string uid;
    std::string datei;            // name in the vdir
    std::string etag;             // vdirsyncer's: mtime and inode, "sekunden.nanosekunden;inode"
    std::uint64_t pruefsumme = 0; // of the file's bytes
    Spiegelform form = Spiegelform::Gleich;
    Zeile zeile; // the entry as last mirrored

    bool operator==(const Spiegeleintrag &) const = default;
};

struct Spiegelzustand {
    std::string ordner;       // absolute path of the vdir
    std::string datenstempel; // the data file's mtime, inode and size after the mirror
    // The vdir's own etag after the mirror (Ordnerstempel): while it stays
    // the same, no file was added, removed or replaced there.
    std::string ordnerstempel;
    std::vector<Spiegeleintrag> eintraege;
    // Files that did not read (and names that are no regular file), by name
    // with their etag: tried again and named again at every mirror until
    // they read.
    std::vector<std::pair<std::string, std::string>> uebersprungen;

    bool operator==(const Spiegelzustand &) const = default;
};

// Nothing when there is no state file. Throws Dateifehler when it cannot be
// read or is not one of ours.
std::optional<Spiegelzustand> ZustandLesen(const std::string &pfad);
// The folder the state file names, or empty when there is none; reads only
// its head when it is one of ours. Throws Dateifehler like ZustandLesen.
std::string GemerkterOrdnerIn(const std::string &pfad);
// Atomically. Throws Dateifehler. With `ordnerstempel` the folder's stamp
// comes from it instead, taken once the records are put together, just
// before the file is replaced: a stamp right after the mirror's own writes
// waits for the file clock (Ordnerstempel), and so waits while that work is
// done.
void ZustandSchreiben(const std::string &pfad, const Spiegelzustand &zustand,
                      const std::function<std::string()> &ordnerstempel = {});

// "1734262800.123456789;1234567": the etag vdirsyncer's own folder storage
// gives a file, so both notice the same changes.
std::string EtagAus(long long sekunden, long nanosekunden, unsigned long long inode);

// Where the data file stands for the state: mtime, inode and size (empty when
// it is missing). No hash: this runs at every start.
std::string Datenstempel(const std::string &datendatei);

struct Vdirdatei {
    std::string name;
    std::string etag;
    long long groesse = 0;
};

// The regular files "*.ics" in the vdir (hidden ones and temporaries left
// out), by name; `sonder` gets the names "*.ics" that are no regular file
// (never followed), each with the German word for what it is. An address
// book's vdir holds "*.vcf" instead (`endung`); every other name of the
// folder goes to `andere` in the same pass. Throws Dateifehler when the
// folder cannot be read or is not a folder.
std::vector<Vdirdatei> VdirAuflisten(const std::string &ordner,
                                     std::vector<std::pair<std::string, std::string>> *sonder = nullptr,
                                     std::string_view endung = ".ics",
                                     const std::function<void(int ordnerfd, const char *name)> &andere = {});

// The vdir's etag for the state, once it is old enough that a change could
// not share its mtime (waits up to a few hundredths of a second); empty
// when it cannot be read.
std::string Ordnerstempel(const std::string &ordner);

// True when the data file remembers a vdir and anything changed since the
// last mirror: the data file, a file of the vdir (etag, new, gone), a
// date that moves on (a recurring event whose date has passed), or a file
// that did not read last time (a permission fixed by chmod changes no etag). Reads no
// event; while the folder's own etag is the one remembered, not even the
// files (writers replace files by rename, which changes the folder). Any
// error counts as a change: the mirror then says what is wrong.
bool AbgleichNoetig(const std::string &datendatei, Tag heute);

} // namespace rimbel
