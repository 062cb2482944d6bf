/*
 * Keeps table cells as text, four strings to a row, and checks indices on the way in. The row
 * check sits in the two zeile overloads, which cell access and swaps pass through; the column
 * check sits in zelle and setzeZelle and uses the table's own column count. A failed check throws
 * before any cell changes.
 */
#include "data/zelltabelle.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace rimbel {

namespace {

// Both bounds are inclusive. Returning the value lets the constructor check it inside its
// initializer list, before a negative count could become a huge size_t.
int Geprueft(int wert, int min, int max, const char *was)
{
    if (wert < min || wert > max)
        throw std::invalid_argument(std::string("ZellTabelle: ungültige ") + was + " " +
                                    std::to_string(wert));
    return wert;
}

} // namespace

std::string Feldtext(std::string text)
{
    std::replace(text.begin(), text.end(), ';', ',');
    return text;
}

ZellTabelle::ZellTabelle(Tabellenart art, int spaltenzahl, int zeilenzahl)
    : art_(art), spaltenzahl_(Geprueft(spaltenzahl, 1, 4, "Spaltenzahl")),
      zeilen_(static_cast<size_t>(Geprueft(zeilenzahl, 0, 1 << 30, "Zeilenzahl")))
{
}

void ZellTabelle::setzeZeilenzahl(int anzahl)
{
    // A negative count is taken as 0, so -3 drops every row.
    zeilen_.resize(static_cast<size_t>(anzahl < 0 ? 0 : anzahl));
}

const std::string &ZellTabelle::zelle(int spalte, int zeile) const
{
    if (spalte < 0 || spalte >= spaltenzahl_)
        throw std::out_of_range("ZellTabelle: Spalte " + std::to_string(spalte) + " außerhalb der Tabelle");
    // The parameter hides the method of the same name, hence this->; the call also checks the row.
    return this->zeile(zeile)[static_cast<size_t>(spalte)];
}

void ZellTabelle::setzeZelle(int spalte, int zeile, std::string text)
{
    if (spalte < 0 || spalte >= spaltenzahl_)
        throw std::out_of_range("ZellTabelle: Spalte " + std::to_string(spalte) + " außerhalb der Tabelle");
    this->zeile(zeile)[static_cast<size_t>(spalte)] = std::move(text);
}

const Zeile &ZellTabelle::zeile(int zeile) const
{
    if (zeile < 0 || zeile >= zeilenzahl())
        throw std::out_of_range("ZellTabelle: Zeile " + std::to_string(zeile) + " außerhalb der Tabelle");
    return zeilen_[static_cast<size_t>(zeile)];
}

Zeile &ZellTabelle::zeile(int zeile)
{
    if (zeile < 0 || zeile >= zeilenzahl())
        throw std::out_of_range("ZellTabelle: Zeile " + std::to_string(zeile) + " außerhalb der Tabelle");
    return zeilen_[static_cast<size_t>(zeile)];
}

void ZellTabelle::tauscheZeilen(int a, int b)
{
    // Both rows are looked up before the swap, so a bad index leaves the table unchanged. Row 0 is
    // not excluded.
    std::swap(zeile(a), zeile(b));
}

void ZellTabelle::leeren()
{
    for (Zeile &z : zeilen_)
        for (std::string &zelle : z)
            zelle.clear();
}

const Zeile &Koepfe(Tabellenart art)
{
    // Static, so the returned reference outlives the call.
    static const Zeile termine{"Datum", "G/T", "Frist", "Information"};
    static const Zeile liste{"Datum", "Information", "", ""};
    return art == Tabellenart::Termine ? termine : liste;
}

void KoepfeSetzen(ZellTabelle &tabelle)
{
    // Without a row, zeile(0) below would throw.
    if (tabelle.zeilenzahl() < 1)
        tabelle.setzeZeilenzahl(1);
    tabelle.zeile(0) = Koepfe(tabelle.art());
}

} // namespace rimbel
