#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace rimbel {

// The columns of the appointment table; one data row is one Termineintrag.
namespace Spalte {
inline constexpr int Datum = 0;       // date text
inline constexpr int Art = 1;         // "*" birthday, anything else an appointment
inline constexpr int Frist = 2;       // lead time in days, integer text
inline constexpr int Information = 3; // free text, no ';' stored by the program
} // namespace Spalte

inline constexpr const char *KennungGeburtstag = "*";
inline constexpr const char *KennungTermin = "#";

// Which table this is decides its headings.
enum class Tabellenart {
    Termine,      // appointment table, 4 columns
    Erinnerungen, // reminder list, 2 columns
};

// Every table has at most four columns; unused cells stay empty.
using Zeile = std::array<std::string, 4>;

// The column the rows were last sorted by, and which way.
struct Sortierung {
    int spalte = 0;
    bool aufsteigend = true;
    bool operator==(const Sortierung &) const = default;
};

// A text as a cell keeps it: the data file separates fields with ';', so
// every ';' becomes ','.
std::string Feldtext(std::string text);

// A table of text cells. Row 0 is the heading row (except in the base
// headings); rows 1.. are data rows. Cells are converted only where a rule
// needs a date or a number. Which cell the user has chosen is the window's
// business, not the table's.
class ZellTabelle {
public:
    ZellTabelle(Tabellenart art, int spaltenzahl, int zeilenzahl);

    Tabellenart art() const { return art_; }
    int spaltenzahl() const { return spaltenzahl_; }
    int zeilenzahl() const { return static_cast<int>(zeilen_.size()); }
    int datenzeilen() const { return zeilenzahl() > 0 ? zeilenzahl() - 1 : 0; }

    // Growing appends empty rows, shrinking drops rows from the end.
    void setzeZeilenzahl(int anzahl);

    // Bounds-checked; throw std::out_of_range.
    const std::string &zelle(int spalte, int zeile) const;
    void setzeZelle(int spalte, int zeile, std::string text);
    const Zeile &zeile(int zeile) const;
    Zeile &zeile(int zeile);

    // All rows, heading row included, for bulk work (sort, load).
    std::vector<Zeile> &zeilen() { return zeilen_; }
    const std::vector<Zeile> &zeilen() const { return zeilen_; }

    void tauscheZeilen(int a, int b);
    void leeren(); // every cell of every row emptied, row count kept

    // None until the rows are sorted (GridSortieren); a view marks that
    // column's heading.
    const std::optional<Sortierung> &sortierung() const { return sortierung_; }
    void setzeSortierung(std::optional<Sortierung> sortierung) { sortierung_ = sortierung; }

private:
    Tabellenart art_;
    int spaltenzahl_;
    std::vector<Zeile> zeilen_;
    std::optional<Sortierung> sortierung_;
};

// The headings of a table of this kind, before a sort marks one: "Datum",
// "G/T", "Frist", "Information"; the reminder list's "Datum", "Information".
const Zeile &Koepfe(Tabellenart art);

// Puts them into row 0.
void KoepfeSetzen(ZellTabelle &tabelle);

} // namespace rimbel
