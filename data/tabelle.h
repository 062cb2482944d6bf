#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/datumstext.h"
#include "data/termin.h"

namespace rimbel {

// The column the rows were last sorted by, and which way.
struct Sortierung {
    int spalte = 0;
    bool aufsteigend = true;
    bool operator==(const Sortierung &) const = default;
};

// Entries in an order, and the sort that made the order. Rows count from 0.
template <class Eintrag> class Tabelle {
  public:
    Tabelle() = default;
    explicit Tabelle(std::vector<Eintrag> eintraege) : eintraege_(std::move(eintraege)) {}

    int anzahl() const { return static_cast<int>(eintraege_.size()); }
    bool leer() const { return eintraege_.empty(); }

    // Bounds-checked; throws std::out_of_range.
    const Eintrag &operator[](int zeile) const
    {
        if (zeile < 0 || zeile >= anzahl())
            throw std::out_of_range("Tabelle: Zeile " + std::to_string(zeile) + " außerhalb der Tabelle");
        return eintraege_[static_cast<std::size_t>(zeile)];
    }

    std::vector<Eintrag> &eintraege() { return eintraege_; }
    const std::vector<Eintrag> &eintraege() const { return eintraege_; }
    auto begin() const { return eintraege_.begin(); }
    auto end() const { return eintraege_.end(); }

    // None until the rows are sorted (GridSortieren); a view marks that
    // column's heading.
    const std::optional<Sortierung> &sortierung() const { return sortierung_; }
    void setzeSortierung(std::optional<Sortierung> sortierung) { sortierung_ = sortierung; }

    bool operator==(const Tabelle &) const = default;

  private:
    std::vector<Eintrag> eintraege_;
    std::optional<Sortierung> sortierung_;
};

// The appointment book's entries.
using Termintabelle = Tabelle<Termineintrag>;

// The stored texts of every entry, in table order.
inline std::vector<Zeile> Texte(const Termintabelle &t)
{
    return Texte(t.eintraege());
}

// One line of the reminder list: the entry's date as it is stored and as a
// day number, and the line's text (a birthday's with the age).
struct Listeneintrag {
    inline static constexpr int Spalten = 2;
    Tag datum = 0;
    std::string datumText;
    std::string text;
    bool operator==(const Listeneintrag &) const = default;
};

using Erinnerungsliste = Tabelle<Listeneintrag>;

// What a table shows in a cell, for the search and the grid.
inline constexpr int Spaltenzahl(const Termintabelle &)
{
    return Spalte::Anzahl;
}
inline constexpr int Spaltenzahl(const Erinnerungsliste &)
{
    return Listeneintrag::Spalten;
}
inline const std::string &Zelle(const Termineintrag &eintrag, int spalte)
{
    return eintrag.text(spalte);
}
inline const std::string &Zelle(const Listeneintrag &eintrag, int spalte)
{
    return spalte == 0 ? eintrag.datumText : eintrag.text;
}

} // namespace rimbel
