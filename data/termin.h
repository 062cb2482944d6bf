#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/datumstext.h"

namespace rimbel {

// The fields of an appointment entry, in the order the data file stores them.
namespace Spalte {
inline constexpr int Datum = 0;       // date text
inline constexpr int Art = 1;         // "*" birthday, anything else an appointment
inline constexpr int Frist = 2;       // lead time in days, integer text
inline constexpr int Information = 3; // free text, no ';' stored by the program
inline constexpr int Anzahl = 4;
} // namespace Spalte

inline constexpr const char *KennungGeburtstag = "*";
inline constexpr const char *KennungTermin = "#";

// The four texts of an entry as the data file stores them.
using Zeile = std::array<std::string, 4>;

// A text as a field keeps it: the data file separates fields with ';', so
// every ';' becomes ','.
std::string Feldtext(std::string text);

// What an entry means: its date as a day number, whether it is a birthday,
// its lead time in days and its text.
struct Termin {
    Tag datum = 0;
    bool geburtstag = false;
    int frist = 0;
    std::string_view information; // the entry's own text: valid as long as the entry
};

// Only "*" marks a birthday; every other mark is an appointment.
inline bool IstGeburtstag(const Zeile &texte)
{
    return texte[Spalte::Art] == KennungGeburtstag;
}

// What the texts of an entry mean, read once; reading never throws.
struct Terminlesung {
    Terminlesung() = default;
    explicit Terminlesung(const Zeile &texte);
    Tag datum = 0;
    int frist = 0;
    bool geburtstag = false;
    bool datumLesbar = false;
    bool fristLesbar = false;
};

// The values of texts read as `lesung`; for a text that does not read they
// throw the Konvertierungsfehler naming it.
Tag DatumVon(const Zeile &texte, const Terminlesung &lesung);
int FristVon(const Zeile &texte, const Terminlesung &lesung);

// One entry of the appointment book: the texts as they are stored (a file
// another program wrote keeps its spelling of a date, "1.1.2004" stays
// "1.1.2004") and what they mean, read once when the entry is made. An entry
// whose date or lead does not read is still an entry: it is kept and written
// back as it is, and a rule that needs the value meets the error there.
class Termineintrag {
  public:
    Termineintrag() = default;
    explicit Termineintrag(Zeile texte);

    const Zeile &texte() const { return texte_; }
    const std::string &text(int spalte) const { return texte_.at(static_cast<std::size_t>(spalte)); }
    const std::string &information() const { return texte_[Spalte::Information]; }
    const Terminlesung &lesung() const { return lesung_; }
    bool geburtstag() const { return lesung_.geburtstag; }

    bool datumLesbar() const { return lesung_.datumLesbar; }
    bool fristLesbar() const { return lesung_.fristLesbar; }
    // The values; for a text that does not read they throw the
    // Konvertierungsfehler naming it.
    Tag datum() const { return DatumVon(texte_, lesung_); }
    int frist() const { return FristVon(texte_, lesung_); }
    // The whole entry, its date checked first.
    Termin termin() const;

    // Two entries are the same entry when their stored texts are.
    bool operator==(const Termineintrag &andere) const { return texte_ == andere.texte_; }

  private:
    Zeile texte_;
    Terminlesung lesung_;
};

// The stored texts of each entry, to compare rows by.
std::vector<Zeile> Texte(std::span<const Termineintrag> eintraege);

} // namespace rimbel
