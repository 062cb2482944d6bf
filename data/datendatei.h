#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/datumstext.h"
#include "data/fehler.h"
#include "data/tabelle.h"
#include "system/dateien.h"

namespace rimbel {

// The data file lives in the working directory; the name carries no path.
inline constexpr const char *Dateiname = "save.csv";

// Files larger than this are refused rather than read into memory.
inline constexpr long long MaxDateigroesse = 32LL * 1024 * 1024;

// Splits one line at every ';' into four fields. Missing fields are empty;
// from the fourth field on, the rest of the line (';' included) goes into
// field 3 so that nothing is lost.
Zeile ZeileZerlegen(std::string_view zeile);
// The same into `felder`, whose strings keep their memory.
void ZeileZerlegenIn(std::string_view zeile, Zeile &felder);

enum class Dateikodierung { Windows1252, Utf8, Utf8MitBom };

struct Ladeergebnis {
    int tage = 5; // days setting from the header, unclamped
    Dateikodierung kodierung = Dateikodierung::Windows1252;
    Dateistempel stempel;           // of the bytes read (GridLaden only)
    Dateikennung kennung;           // of the file as it was read (GridLaden only)
    std::vector<int> zeilennummern; // per entry the file line it came from, 1-based (GridLaden only)
    Dateihandle offen;              // the file read, still open and locked (GridLaden with sperren)
    // The bytes were those of the stamp the caller already knew: nothing was
    // parsed and the table is as it was (GridLaden with `bekannt`).
    bool unveraendert = false;
};

// How long an empty file, or one whose last line lacks its line break, must
// stay the same before it counts as written.
inline constexpr int SchreibpauseMs = 1000;

// A row that cannot be read, said where to mend it: "save.csv, Zeile 3: …".
[[noreturn]] void ZeileUnlesbar(const std::string &datei, int nummer, const Konvertierungsfehler &fehler);

// Fills the appointment table from the file: one entry per non-empty line
// after the header (the header's row count must be a whole
// number but does not limit the lines read). Without a file: one default entry
// ("erster Termin", today + 6 days, lead 7) and days setting 5.
// The coding is decided by the whole file: when every line beyond ASCII is
// valid UTF-8 it is UTF-8; when most such lines are not, Windows-1252
// throughout; only when both kinds occur in earnest (at least as many UTF-8
// lines as others) is each line decoded by itself, valid UTF-8 as UTF-8 and
// any other line as Windows-1252. A file that holds UTF-8 counts as UTF-8.
// The bytes are taken only as a settled whole: the file must look the same
// before and after reading; an empty file or a last line without its line
// break means another program may still be writing: it is taken once it
// stayed the same for SchreibpauseMs and no program holds it open for
// writing, and refused when it does not come to rest within three times
// that.
// With `sperren` the file is read under an exclusive advisory lock (flock),
// which stays held with the open file in `offen`; a program that locks the
// file before changing it waits meanwhile.
// Throws Konvertierungsfehler (header not whole numbers) or Dateifehler (cannot
// be read, not a regular file, empty, too large, NUL bytes, still being
// written, locked too long). On any error the table is left as it was.
// With `bekannt`, the stamp of bytes the caller already holds as a table:
// when the file still holds exactly those bytes, they are not parsed again
// (`unveraendert`), and the table stays as it was.
Ladeergebnis GridLaden(Termintabelle &termine, const std::string &datei, Tag heute, bool sperren = false,
                       const Dateistempel *bekannt = nullptr);

// The same from a file already open (a replaced file that is no longer
// under its name); `datei` names it in messages.
Ladeergebnis GridLadenAus(Termintabelle &termine, int fd, const std::string &datei, Tag heute);

// Reads the file exactly as GridLaden does but hands each data row to `zeile`
// in file order instead of keeping a table, for a caller that needs one pass
// over the entries only (the terminal list of a large file). Without a file
// the default first entry is handed over. Throws as GridLaden does; rows
// handed over before an error stay handed over. A Konvertierungsfehler that
// `zeile` raises comes out naming the file and line (ZeileUnlesbar).
Ladeergebnis GridDurchlaufen(const std::string &datei, Tag heute,
                             const std::function<void(const Zeile &)> &zeile);

// Writes header and rows, replacing the file in one step (AtomarErsetzen).
// The file keeps the coding it was read in: UTF-8 stays UTF-8 (with its
// byte-order mark only if it had one); Windows-1252, also for a new file,
// while every character fits, else UTF-8 with the mark. What the reader
// would refuse is never written: a content larger than it accepts, or a NUL
// byte in a cell. Throws Dateifehler exactly when the old file is untouched.
Ersetzung GridSpeichern(const Termintabelle &termine, int tage, const std::string &datei,
                        Dateikodierung kodierung = Dateikodierung::Windows1252);
// The same only while `nochGueltig` says yes just before the rename
// (AtomarErsetzenFalls); else nothing is written and the result is empty.
std::optional<Ersetzung> GridSpeichernFalls(const Termintabelle &termine, int tage, const std::string &datei,
                                            Dateikodierung kodierung,
                                            const std::function<bool()> &nochGueltig);

} // namespace rimbel
