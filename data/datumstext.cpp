/*
 * Turns typed text into day numbers and whole numbers, and day numbers back into "dd.mm.yyyy".
 * Date text is trimmed, read piece by piece by small helpers that share one position, checked
 * against the calendar and only then converted by arithmetic on 400-year cycles. The throwing
 * converters wrap the ones that return bool, so both accept the same input. Results passed by
 * reference are written only on success. No state is kept between calls.
 */
#include "data/datumstext.h"

#include <cstdint>
#include <limits>

#include "data/fehler.h"
#include "data/kodierung.h"
#include "data/textregeln.h"

namespace rimbel {

namespace {

bool IstZiffer(char c)
{
    // Compared directly, so neither the locale nor a negative char value matters.
    return c >= '0' && c <= '9';
}

// Reads a run of digits of length min..max starting at pos; advances pos.
bool ZiffernLesen(std::string_view text, size_t &pos, size_t min, size_t max, int &wert)
{
    size_t anfang = pos;
    int w = 0;
    while (pos < text.size() && IstZiffer(text[pos]) && pos - anfang < max) {
        w = w * 10 + (text[pos] - '0');
        ++pos;
    }
    size_t laenge = pos - anfang;
    // A run longer than max fails instead of being split: with max 2, "123" is refused, not read
    // as 12. `pos` has moved by then, so a failed read cannot be retried from it.
    if (laenge < min || (pos < text.size() && IstZiffer(text[pos])))
        return false;
    wert = w;
    return true;
}

bool ZeichenLesen(std::string_view text, size_t &pos, char c)
{
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

[[noreturn]] void KeinDatum(std::string_view text)
{
    throw Konvertierungsfehler("'" + Ausschnitt(text) + "' ist kein gültiges Datum.");
}

[[noreturn]] void KeineZahl(std::string_view text)
{
    throw Konvertierungsfehler("'" + Ausschnitt(text) + "' ist keine gültige ganze Zahl.");
}

bool ZahlLesen(std::string_view text, int &ergebnis)
{
    std::string_view t = Beschnitten(text);
    bool negativ = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negativ = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty())
        return false;
    std::int64_t wert = 0;
    // One above the int maximum, so that "-2147483648" gets through the loop; the range check
    // after the sign refuses the same digits without a minus. Testing after each digit also keeps
    // `wert` from overflowing on very long input.
    constexpr std::int64_t grenze = std::int64_t{std::numeric_limits<int>::max()} + 1;
    for (char c : t) {
        if (!IstZiffer(c))
            return false;
        wert = wert * 10 + (c - '0');
        if (wert > grenze)
            return false;
    }
    if (negativ)
        wert = -wert;
    if (wert > std::numeric_limits<int>::max() || wert < std::numeric_limits<int>::min())
        return false;
    ergebnis = static_cast<int>(wert);
    return true;
}

} // namespace

bool IstSchaltjahr(int jahr)
{
    return (jahr % 4 == 0 && jahr % 100 != 0) || jahr % 400 == 0;
}

int TageImMonat(int jahr, int monat)
{
    static constexpr int tage[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Guards the table index; with 0 days, no day of such a month can be valid.
    if (monat < 1 || monat > 12)
        return 0;
    if (monat == 2 && IstSchaltjahr(jahr))
        return 29;
    return tage[monat - 1];
}

// Years are limited to four digits so that every date written reads back.
bool GueltigesDatum(int jahr, int monat, int tag)
{
    return jahr >= KalenderJahrMin && jahr <= KalenderJahrMax && monat >= 1 && monat <= 12 && tag >= 1 &&
           tag <= TageImMonat(jahr, monat);
}

// Days from civil, proleptic Gregorian (H. Hinnant's algorithm).
Tag TagAusDatum(int jahr, int monat, int tag)
{
    // Years are counted from March, which puts the leap day last. 1 January 1970 gives y 1969, era
    // 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 is day 0.
    const int y = jahr - (monat <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned m = static_cast<unsigned>(monat);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(tag) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int>(doe) - 719468;
}

Tag ErsterKalendertag()
{
    return TagAusDatum(KalenderJahrMin, 1, 1);
}

Tag LetzterKalendertag()
{
    return TagAusDatum(KalenderJahrMax, 12, 31);
}

Kalenderdatum DatumAusTag(Tag tag)
{
    const int z = tag + 719468;
    // Rounds down for negative values too, so `doe` stays within 0..146096.
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections keep the last day of a leap year from spilling into the next: doe 146096
    // becomes 145999, and 145999 / 365 is 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int y = static_cast<int>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Kalenderdatum{y + (m <= 2 ? 1 : 0), static_cast<int>(m), static_cast<int>(d)};
}

int JahrAusZweiZiffern(int zweiZiffern, Tag heute)
{
    const int jahr = DatumAusTag(heute).jahr;
    // First guess in the current century, then moved by at most one. In 2070, 10 gives 2010, which
    // is before 2020, so the result is 2110.
    const int jahr2 = jahr - jahr % 100 + zweiZiffern;
    if (jahr2 > jahr + 49)
        return jahr2 - 100;
    if (jahr2 < jahr - 50)
        return jahr2 + 100;
    return jahr2;
}

std::string DatumText(Tag tag)
{
    const Kalenderdatum d = DatumAusTag(tag);
    std::string text = "00.00.0000";
    text[0] = static_cast<char>('0' + d.tag / 10);
    text[1] = static_cast<char>('0' + d.tag % 10);
    text[3] = static_cast<char>('0' + d.monat / 10);
    text[4] = static_cast<char>('0' + d.monat % 10);
    if (d.jahr >= 0 && d.jahr <= 9999) {
        int j = d.jahr;
        // Filled from the right, so year 7 keeps its zeros as "0007".
        for (int i = 9; i >= 6; --i) {
            text[static_cast<size_t>(i)] = static_cast<char>('0' + j % 10);
            j /= 10;
        }
    } else {
        text.resize(6);
        text += std::to_string(d.jahr);
    }
    return text;
}

bool TextAlsDatum(std::string_view text, Tag &datum)
{
    const std::string_view t = Beschnitten(text);
    int jahr = 0, monat = 0, tag = 0;
    size_t pos = 0;
    bool passt = false;
    // A hyphen in fifth place selects the year-first form. The && chains must keep their order,
    // since each read starts where the last one stopped.
    if (t.size() >= 5 && t[4] == '-') {
        passt = ZiffernLesen(t, pos, 4, 4, jahr) && ZeichenLesen(t, pos, '-') &&
                ZiffernLesen(t, pos, 2, 2, monat) && ZeichenLesen(t, pos, '-') &&
                ZiffernLesen(t, pos, 2, 2, tag);
    } else {
        passt = ZiffernLesen(t, pos, 1, 2, tag) && ZeichenLesen(t, pos, '.') &&
                ZiffernLesen(t, pos, 1, 2, monat) && ZeichenLesen(t, pos, '.') &&
                ZiffernLesen(t, pos, 4, 4, jahr);
    }
    // Text left over after the year or day makes the whole input invalid.
    if (!passt || pos != t.size() || !GueltigesDatum(jahr, monat, tag))
        return false;
    datum = TagAusDatum(jahr, monat, tag);
    return true;
}

Tag TextZuDatum(std::string_view text)
{
    Tag datum = 0;
    if (!TextAlsDatum(text, datum))
        KeinDatum(text);
    return datum;
}

int TextZuZahl(std::string_view text)
{
    int wert = 0;
    if (!ZahlLesen(text, wert))
        KeineZahl(text);
    return wert;
}

bool TextAlsZahl(std::string_view text, int &zahl)
{
    return ZahlLesen(text, zahl);
}

bool IstGanzeZahl(std::string_view text)
{
    int wert = 0;
    return TextAlsZahl(text, wert);
}

} // namespace rimbel
