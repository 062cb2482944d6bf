#pragma once

#include <string>
#include <string_view>

namespace rimbel {

// A date as a day number: whole days since 1970-01-01 (proleptic Gregorian),
// i.e. midnight of that day. "Adding n days" is adding n.
using Tag = int;

struct Kalenderdatum {
    int jahr = 1970;
    int monat = 1; // 1..12
    int tag = 1;   // 1..31
};

bool IstSchaltjahr(int jahr);
int TageImMonat(int jahr, int monat);
bool GueltigesDatum(int jahr, int monat, int tag);

// Unchecked conversions; the caller guarantees a valid calendar date.
Tag TagAusDatum(int jahr, int monat, int tag);

// The calendar the date text can hold: four-digit years, 01.01.0001 to
// 31.12.9999. Every date the program stores lies within it.
inline constexpr int KalenderJahrMin = 1;
inline constexpr int KalenderJahrMax = 9999;
Tag ErsterKalendertag();
Tag LetzterKalendertag();
Kalenderdatum DatumAusTag(Tag tag);

// A year typed with two digits, as German date fields take it: the year
// ending in them that is nearest to the year of `heute`, from 50 years back
// to 49 ahead (in 2026: 27 is 2027, 80 is 1980). `zweiZiffern` is 0..99.
int JahrAusZweiZiffern(int zweiZiffern, Tag heute);

// Always "dd.mm.yyyy", whatever the locale: files move between machines.
std::string DatumText(Tag tag);

// Accepts "d.m.yyyy" (one or two digits for day and month, four for the year)
// and "yyyy-mm-dd", with spaces around. The date must exist.
// Throws Konvertierungsfehler("'<text>' ist kein gültiges Datum.").
Tag TextZuDatum(std::string_view text);

// Same rule as TextZuDatum, without throwing: for passes over many cells
// that skip the ones that do not convert.
bool TextAlsDatum(std::string_view text, Tag &datum);

// Optional spaces around, optional sign, decimal digits, 32-bit range.
// Throws Konvertierungsfehler("'<text>' ist keine gültige ganze Zahl.").
int TextZuZahl(std::string_view text);

// Same rule as TextZuZahl, without throwing.
bool TextAlsZahl(std::string_view text, int &zahl);
bool IstGanzeZahl(std::string_view text);

} // namespace rimbel
