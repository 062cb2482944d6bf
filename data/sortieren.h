#pragma once

#include <string_view>

#include "data/tabelle.h"

namespace rimbel {

// SortModus: 0 and 1 ascending, 2 descending.
inline bool Aufsteigend(int sortModus) { return sortModus != 2; }

// Sorts the rows by one column and keeps that as the table's Sortierung.
// Dates (column 0) and leads (column 2) compare as values, any other column
// as text in Windows-1252 order. Every key is read before any row moves: on
// a Konvertierungsfehler the table is left exactly as it was. Stable.
void GridSortieren(Termintabelle &tabelle, int spalte, int sortModus);
void GridSortieren(Erinnerungsliste &liste, int spalte, int sortModus);

// Removes row `zeile`; rows below move up by one.
void GridZeileLoeschen(Termintabelle &tabelle, int zeile);

// Compares two UTF-8 texts character by character by their Windows-1252
// codes, case-sensitive, a prefix first. Characters outside Windows-1252
// rank after all others, by code point. <0, 0, >0.
int VergleicheText(std::string_view a, std::string_view b);

} // namespace rimbel
