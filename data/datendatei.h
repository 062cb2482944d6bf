#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "dateien.h"
#include "datumstext.h"
#include "zelltabelle.h"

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
    Dateistempel stempel; // of the bytes read (GridLaden only)
};

// Fills the appointment table from the file: headings in row 0, one data row
// per non-empty line after the header (the header's row count must be a whole
// number but does not limit the lines read). Without a file: one default entry
// ("erster Termin", today + 6 days, lead 7) and days setting 5.
// Throws Konvertierungsfehler (header not whole numbers) or Dateifehler (cannot
// be read, not a regular file, empty, too large, NUL bytes). On any error the
// table is left as it was. `pruefen`, when given, sees each data row before it
// is kept; a Konvertierungsfehler it raises stops the load, its message then
// beginning with the file's name and line ("save.csv, Zeile 5: ...").
Ladeergebnis GridLaden(ZellTabelle &termine, const std::string &datei, Tag heute,
                       const std::function<void(const Zeile &)> &pruefen = {});

// Reads the file exactly as GridLaden does but hands each data row to `zeile`
// in file order instead of keeping a table, for a caller that needs one pass
// over the entries only (the terminal list of a large file). Without a file
// the default first entry is handed over. Throws as GridLaden does; rows
// handed over before an error stay handed over. A Konvertierungsfehler that
// `zeile` raises names the file and line as with GridLaden's `pruefen`.
Ladeergebnis GridDurchlaufen(const std::string &datei, Tag heute,
                             const std::function<void(const Zeile &)> &zeile);

// Writes header and rows, replacing the file in one step (AtomarErsetzen).
// The file keeps the coding it was read in: UTF-8 stays UTF-8 (with its
// byte-order mark only if it had one); Windows-1252, also for a new file,
// while every character fits, else UTF-8 with the mark. A content larger than
// the reader accepts is refused. Returns the new file's stamp. Throws
// Dateifehler; the old file is then untouched.
Dateistempel GridSpeichern(const ZellTabelle &termine, int tage, const std::string &datei,
                           Dateikodierung kodierung = Dateikodierung::Windows1252);

} // namespace rimbel
