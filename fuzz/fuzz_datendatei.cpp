// One libFuzzer target for everything that reads text from outside: the data
// file, date and number text, line splitting, the two codings and the column
// sort. Each input is used whole for every check, so that the seed corpus can
// hold ordinary data files. Each check compares with a plain reference written
// here, or with a property the program promises (a save reads back the same).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/datendatei.h"
#include "data/datumstext.h"
#include "data/fehler.h"
#include "data/kodierung.h"
#include "data/sortieren.h"
#include "data/tabelle.h"
#include "pruefen.h"

using namespace rimbel;

namespace {

} // namespace

// The reader waits a second for a file without its last line break to
// settle; most inputs end so. Here time passes at once: the reader counts
// its reads, not the clock, so it still decides as it would.
extern "C" int nanosleep(const struct timespec *, struct timespec *)
{
    return 0;
}

namespace {

// --- References ---------------------------------------------------------

// Well-formed UTF-8 by the table of the Unicode standard (ch. 3, table 3-7).
size_t RefUtf8(std::string_view s, size_t pos, char32_t &cp)
{
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[pos + i]); };
    const size_t rest = s.size() - pos;
    const auto folge = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < rest && b(i) >= lo && b(i) <= hi;
    };
    const unsigned char b0 = b(0);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF && folge(1)) {
        cp = ((b0 & 0x1Fu) << 6) | (b(1) & 0x3Fu);
        return 2;
    }
    bool drei = false;
    if (b0 == 0xE0)
        drei = folge(1, 0xA0, 0xBF) && folge(2);
    else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF)
        drei = folge(1) && folge(2);
    else if (b0 == 0xED)
        drei = folge(1, 0x80, 0x9F) && folge(2);
    if (drei) {
        cp = ((b0 & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        return 3;
    }
    bool vier = false;
    if (b0 == 0xF0)
        vier = folge(1, 0x90, 0xBF) && folge(2) && folge(3);
    else if (b0 >= 0xF1 && b0 <= 0xF3)
        vier = folge(1) && folge(2) && folge(3);
    else if (b0 == 0xF4)
        vier = folge(1, 0x80, 0x8F) && folge(2) && folge(3);
    if (vier) {
        cp = ((b0 & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
        return 4;
    }
    return 0;
}

bool RefGueltig(std::string_view s)
{
    for (size_t pos = 0; pos < s.size();) {
        char32_t cp;
        const size_t n = RefUtf8(s, pos, cp);
        if (n == 0)
            return false;
        pos += n;
    }
    return true;
}

// The text order decoded from the start, without the shortcuts of the real one.
std::vector<unsigned> RefRaenge(std::string_view s)
{
    std::vector<unsigned> r;
    for (size_t pos = 0; pos < s.size();) {
        char32_t cp;
        const size_t n = RefUtf8(s, pos, cp);
        if (n == 0) {
            r.push_back(0x110000u + 0x100u + static_cast<unsigned char>(s[pos]));
            ++pos;
            continue;
        }
        pos += n;
        const auto code = Windows1252Code(cp);
        r.push_back(code ? *code : 0x100u + static_cast<unsigned>(cp));
    }
    return r;
}

int RefVergleich(std::string_view a, std::string_view b)
{
    const auto ra = RefRaenge(a);
    const auto rb = RefRaenge(b);
    if (ra < rb)
        return -1;
    return rb < ra ? 1 : 0;
}

int Vorzeichen(int x)
{
    return (x > 0) - (x < 0);
}

std::string_view RefBeschnitten(std::string_view t)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    return t;
}

bool NurZiffern(std::string_view t)
{
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int> RefZahl(std::string_view text)
{
    std::string_view t = RefBeschnitten(text);
    bool negativ = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negativ = t.front() == '-';
        t.remove_prefix(1);
    }
    if (!NurZiffern(t))
        return std::nullopt;
    long long wert = 0;
    const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), wert);
    if (fehler != std::errc() || ende != t.data() + t.size())
        return std::nullopt;
    if (negativ)
        wert = -wert;
    if (wert < INT32_MIN || wert > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(wert);
}

std::optional<Tag> RefDatum(std::string_view text)
{
    const std::string_view t = RefBeschnitten(text);
    int j = 0, m = 0, d = 0;
    const auto zahl = [](std::string_view z) {
        int w = 0;
        std::from_chars(z.data(), z.data() + z.size(), w);
        return w;
    };
    if (t.size() == 10 && t[4] == '-' && t[7] == '-' && NurZiffern(t.substr(0, 4)) &&
        NurZiffern(t.substr(5, 2)) && NurZiffern(t.substr(8, 2))) {
        j = zahl(t.substr(0, 4));
        m = zahl(t.substr(5, 2));
        d = zahl(t.substr(8, 2));
    } else {
        const size_t p1 = t.find('.');
        const size_t p2 = p1 == std::string_view::npos ? p1 : t.find('.', p1 + 1);
        if (p2 == std::string_view::npos)
            return std::nullopt;
        const std::string_view td = t.substr(0, p1), tm = t.substr(p1 + 1, p2 - p1 - 1),
                               tj = t.substr(p2 + 1);
        if (!NurZiffern(td) || td.size() > 2 || !NurZiffern(tm) || tm.size() > 2 || !NurZiffern(tj) ||
            tj.size() != 4)
            return std::nullopt;
        j = zahl(tj);
        m = zahl(tm);
        d = zahl(td);
    }
    using namespace std::chrono;
    const year_month_day ymd{year{j}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    if (j < 1 || !ymd.ok())
        return std::nullopt;
    return static_cast<Tag>(sys_days(ymd).time_since_epoch().count());
}

// Lines end at CR LF, a lone CR or a lone LF; a final line end opens no line.
std::vector<std::string_view> RefZeilen(std::string_view t)
{
    std::vector<std::string_view> zeilen;
    size_t anfang = 0;
    for (size_t i = 0; i < t.size();) {
        if (t[i] == '\r' || t[i] == '\n') {
            zeilen.push_back(t.substr(anfang, i - anfang));
            if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
                ++i;
            anfang = ++i;
        } else {
            ++i;
        }
    }
    if (anfang < t.size())
        zeilen.push_back(t.substr(anfang));
    return zeilen;
}

bool Ascii(std::string_view t)
{
    return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The whole file decoded at once (the reader decodes field by field). With
// the mark stray bytes are Windows-1252. Without it the lines beyond ASCII
// decide: all valid UTF-8, UTF-8; more of them invalid than valid,
// Windows-1252 throughout; else each line by itself is UTF-8 when valid,
// else Windows-1252.
std::string RefDekodiert(std::string_view roh)
{
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (roh.starts_with(bom)) {
        roh.remove_prefix(bom.size());
        return RefGueltig(roh) ? std::string(roh) : GemischtZuUtf8(roh);
    }
    int gueltig = 0, ungueltig = 0;
    for (std::string_view zeile : RefZeilen(roh))
        if (!Ascii(zeile))
            ++(RefGueltig(zeile) ? gueltig : ungueltig);
    if (ungueltig > gueltig)
        return Windows1252ZuUtf8(roh);
    std::string text;
    size_t anfang = 0;
    for (size_t i = 0; i <= roh.size(); ++i) {
        if (i < roh.size() && roh[i] != '\r' && roh[i] != '\n')
            continue;
        const std::string_view zeile = roh.substr(anfang, i - anfang);
        text += Ascii(zeile) || RefGueltig(zeile) ? std::string(zeile) : Windows1252ZuUtf8(zeile);
        if (i < roh.size())
            text += roh[i];
        anfang = i + 1;
    }
    return text;
}

// --- Files ----------------------------------------------------------------

void DateiSchreiben(const std::string &pfad, std::string_view bytes)
{
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    PRUEFEN(fd >= 0, pfad);
    PRUEFEN(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), pfad);
    ::close(fd);
}

// --- Checks ---------------------------------------------------------------

// what() ends at the first NUL byte, so the expected message does too.
// Messages quote at most 80 characters of the offending text (a byte that
// is no valid UTF-8 counts as one), then "…".
std::string Meldung(std::string_view text, std::string_view rest)
{
    size_t pos = 0;
    for (int zeichen = 0; zeichen < 80 && pos < text.size(); ++zeichen) {
        char32_t cp = 0;
        const size_t n = RefUtf8(text, pos, cp);
        pos += n == 0 ? 1 : n;
    }
    const std::string zitat = pos < text.size() ? std::string(text.substr(0, pos)) + "…" : std::string(text);
    std::string m = "'" + zitat + std::string(rest);
    return m.substr(0, m.find('\0'));
}

void ZahlPruefen(std::string_view text)
{
    const std::optional<int> erwartet = RefZahl(text);
    PRUEFEN(IstGanzeZahl(text) == erwartet.has_value(), text);
    try {
        const int wert = TextZuZahl(text);
        PRUEFEN(erwartet && *erwartet == wert, text);
    } catch (const Konvertierungsfehler &e) {
        PRUEFEN(!erwartet, text);
        PRUEFEN(e.what() == Meldung(text, "' ist keine gültige ganze Zahl."), text);
    }
}

void DatumPruefen(std::string_view text)
{
    const std::optional<Tag> erwartet = RefDatum(text);
    try {
        const Tag tag = TextZuDatum(text);
        PRUEFEN(erwartet && *erwartet == tag, text);
        const std::string geschrieben = DatumText(tag);
        PRUEFEN(geschrieben.size() == 10 && TextZuDatum(geschrieben) == tag, text);
    } catch (const Konvertierungsfehler &e) {
        PRUEFEN(!erwartet, text);
        PRUEFEN(e.what() == Meldung(text, "' ist kein gültiges Datum."), text);
    }
}

void ZerlegenPruefen(std::string_view zeile)
{
    const Zeile felder = ZeileZerlegen(zeile);
    const auto trenner = static_cast<size_t>(std::count(zeile.begin(), zeile.end(), ';'));
    const size_t genutzt = std::min<size_t>(trenner, 3) + 1;
    std::string zusammen = felder[0];
    for (size_t i = 1; i < genutzt; ++i)
        zusammen += ";" + felder[i];
    PRUEFEN(zusammen == zeile, zeile);
    for (size_t i = 0; i < 3; ++i)
        PRUEFEN(felder[i].find(';') == std::string::npos, zeile);
    for (size_t i = genutzt; i < 4; ++i)
        PRUEFEN(felder[i].empty(), zeile);
}

void KodierungPruefen(std::string_view bytes)
{
    const bool gueltig = RefGueltig(bytes);
    PRUEFEN(IstGueltigesUtf8(bytes) == gueltig, bytes);
    for (size_t pos = 0; pos < bytes.size(); ++pos) {
        char32_t a = 0, b = 0;
        const size_t na = Utf8Zeichen(bytes, pos, a);
        const size_t nb = RefUtf8(bytes, pos, b);
        PRUEFEN(na == nb && (na == 0 || a == b), bytes.substr(pos));
    }

    // Windows-1252 -> UTF-8 -> Windows-1252 gives every byte back.
    const std::string utf8 = Windows1252ZuUtf8(bytes);
    PRUEFEN(RefGueltig(utf8), bytes);
    std::string zurueck;
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t cp = 0;
        const size_t n = Utf8Zeichen(utf8, pos, cp);
        const auto code = Windows1252Code(cp);
        PRUEFEN(n > 0 && code, utf8);
        zurueck += static_cast<char>(*code);
        pos += n;
    }
    PRUEFEN(zurueck == bytes, bytes);

    const std::string gemischt = GemischtZuUtf8(bytes);
    PRUEFEN(RefGueltig(gemischt), bytes);
    if (gueltig)
        PRUEFEN(gemischt == bytes, bytes);
}

void VergleichPruefen(std::string_view a, std::string_view b)
{
    const int ab = VergleicheText(a, b);
    PRUEFEN(Vorzeichen(ab) == RefVergleich(a, b), std::string(a) + "|" + std::string(b));
    PRUEFEN(Vorzeichen(VergleicheText(b, a)) == -Vorzeichen(ab), std::string(a) + "|" + std::string(b));
    PRUEFEN(VergleicheText(a, a) == 0, a);
}

// Every row's texts as the grid shows them.
std::vector<Zeile> Zeilen(const Termintabelle &t)
{
    return Texte(t);
}

std::vector<Zeile> Zeilen(const Erinnerungsliste &liste)
{
    std::vector<Zeile> zeilen;
    for (const Listeneintrag &e : liste)
        zeilen.push_back(Zeile{e.datumText, e.text, "", ""});
    return zeilen;
}

// The sort changes nothing when a key does not convert, and otherwise gives
// what a plain stable sort of the same keys gives.
template <class Eintrag> void SortierenPruefen(const Tabelle<Eintrag> &vorher, int spalte, int sortModus)
{
    Tabelle<Eintrag> t = vorher;
    const auto feld = static_cast<size_t>(spalte);
    const std::vector<Zeile> zeilen = Zeilen(vorher);
    const size_t daten = zeilen.size();
    bool wirft = false;
    if (daten >= 2 && (spalte == Spalte::Datum || spalte == Spalte::Frist)) {
        for (size_t r = 0; r < daten && !wirft; ++r)
            wirft = spalte == Spalte::Datum ? !RefDatum(zeilen[r][feld]) : !RefZahl(zeilen[r][feld]);
    }
    try {
        GridSortieren(t, spalte, sortModus);
    } catch (const Konvertierungsfehler &) {
        PRUEFEN(wirft, daten > 0 ? zeilen[0][feld] : "");
        PRUEFEN(t == vorher, "Tabelle nach Konvertierungsfehler verändert");
        return;
    }
    PRUEFEN(!wirft, "kein Konvertierungsfehler");

    std::vector<Zeile> erwartet = zeilen;
    if (daten >= 2) {
        const auto kleiner = [&](const Zeile &a, const Zeile &b) {
            if (spalte == Spalte::Datum)
                return *RefDatum(a[feld]) < *RefDatum(b[feld]);
            if (spalte == Spalte::Frist)
                return *RefZahl(a[feld]) < *RefZahl(b[feld]);
            return RefVergleich(a[feld], b[feld]) < 0;
        };
        if (Aufsteigend(sortModus))
            std::stable_sort(erwartet.begin(), erwartet.end(), kleiner);
        else
            std::stable_sort(erwartet.begin(), erwartet.end(),
                             [&](const Zeile &a, const Zeile &b) { return kleiner(b, a); });
    }
    PRUEFEN(Zeilen(t) == erwartet, "Sortierergebnis");
    PRUEFEN(t.sortierung() == (Sortierung{spalte, Aufsteigend(sortModus)}), "Sortierergebnis");
}

void AlleSortierungenPruefen(const std::vector<Zeile> &daten)
{
    Termintabelle termine;
    // The list holds only entries whose date reads.
    Erinnerungsliste liste;
    for (const Zeile &z : daten) {
        termine.eintraege().emplace_back(z);
        if (const auto datum = RefDatum(z[0]))
            liste.eintraege().push_back({*datum, z[0], z[3]});
    }
    for (int modus : {0, 1, 2}) {
        for (int spalte = 0; spalte < 4; ++spalte)
            SortierenPruefen(termine, spalte, modus);
        for (int spalte = 0; spalte < 2; ++spalte)
            SortierenPruefen(liste, spalte, modus);
    }
}

template <typename Fehler> bool DurchlaufWirft(const std::string &datei)
{
    try {
        GridDurchlaufen(datei, 0, [](const Zeile &) {});
    } catch (const Fehler &) {
        return true;
    }
    return false;
}

// Reads the input as a data file and compares with a reading of its own;
// then saves what was read and reads it back. Returns the data rows the
// reference found, header or not.
std::vector<Zeile> DateiPruefen(std::string_view roh)
{
    const std::string eingabe = (fuzz::Arbeitsordner() / "eingabe.csv").string();
    const std::string kopie = (fuzz::Arbeitsordner() / "save.csv").string();
    DateiSchreiben(eingabe, roh);

    // What the reader must do, worked out from the plain references.
    enum class Erwartet { Tabelle, Dateifehler, Konvertierungsfehler } erwartet = Erwartet::Tabelle;
    const std::string text = RefDekodiert(roh);
    const std::vector<std::string_view> zeilen = RefZeilen(text);
    std::vector<Zeile> daten;
    int tage = 0;
    if (roh.find('\0') != std::string_view::npos || zeilen.empty()) {
        erwartet = Erwartet::Dateifehler;
    } else {
        const Zeile kopf = ZeileZerlegen(zeilen[0]);
        const auto t = RefZahl(kopf[2]);
        if (!RefZahl(kopf[0]) || !t)
            erwartet = Erwartet::Konvertierungsfehler;
        else
            tage = *t;
        for (size_t i = 1; i < zeilen.size(); ++i) {
            const std::string_view z = zeilen[i];
            if (z.find_first_not_of(" ;") != std::string_view::npos)
                daten.push_back(ZeileZerlegen(z));
        }
    }

    Termintabelle termine;
    termine.eintraege().emplace_back(Zeile{"", "", "", "vorher"});
    const Termintabelle vorher = termine;
    Ladeergebnis geladen;
    try {
        geladen = GridLaden(termine, eingabe, 0);
    } catch (const Dateifehler &) {
        PRUEFEN(erwartet == Erwartet::Dateifehler, roh);
        PRUEFEN(termine == vorher, roh);
        PRUEFEN(DurchlaufWirft<Dateifehler>(eingabe), roh);
        return daten;
    } catch (const Konvertierungsfehler &) {
        PRUEFEN(erwartet == Erwartet::Konvertierungsfehler, roh);
        PRUEFEN(termine == vorher, roh);
        PRUEFEN(DurchlaufWirft<Konvertierungsfehler>(eingabe), roh);
        return daten;
    }
    PRUEFEN(erwartet == Erwartet::Tabelle, roh);
    PRUEFEN(geladen.tage == tage, roh);

    // The one-pass reader of the terminal list sees the same rows.
    std::vector<Zeile> durchlaufen;
    const Ladeergebnis einmal =
        GridDurchlaufen(eingabe, 0, [&](const Zeile &z) { durchlaufen.push_back(z); });
    PRUEFEN(einmal.tage == tage && durchlaufen == daten, roh);
    PRUEFEN(Texte(termine) == daten, roh);

    // Save and read back: the same table and days setting, and the same bytes
    // when saved once more.
    GridSpeichern(termine, geladen.tage, kopie);
    const std::string gespeichert = fuzz::DateiLesen(kopie);
    Termintabelle wieder;
    const Ladeergebnis zweites = GridLaden(wieder, kopie, 0);
    PRUEFEN(zweites.tage == geladen.tage, gespeichert);
    PRUEFEN(Texte(wieder) == Texte(termine), gespeichert);
    GridSpeichern(wieder, zweites.tage, kopie);
    PRUEFEN(fuzz::DateiLesen(kopie) == gespeichert, gespeichert);
    PRUEFEN(gespeichert.ends_with("\r\n"), gespeichert);
    return daten;
}

// The input's lines taken as Windows-1252 text, the way another program
// would have written them: saved in that coding, they read back unchanged,
// and where the save needs no mark its bytes are the text's own.
void Windows1252Pruefen(std::string_view roh)
{
    if (roh.find('\0') != std::string_view::npos)
        return;
    Termintabelle termine;
    std::string erwartet = "0;Zeilen;5;TageFrist\r\n";
    for (std::string_view zeile : RefZeilen(roh)) {
        if (zeile.find_first_not_of(" ;") == std::string_view::npos)
            continue;
        const Zeile felder = ZeileZerlegen(zeile);
        Zeile utf8;
        for (size_t i = 0; i < 4; ++i)
            utf8[i] = Windows1252ZuUtf8(felder[i]);
        termine.eintraege().emplace_back(utf8);
        erwartet += std::string(zeile);
        for (size_t i = static_cast<size_t>(std::count(zeile.begin(), zeile.end(), ';')); i < 3; ++i)
            erwartet += ';';
        erwartet += "\r\n";
    }
    // The count in the header includes the heading row.
    erwartet.replace(0, 1, std::to_string(termine.anzahl() + 1));
    const std::string datei = (fuzz::Arbeitsordner() / "ansi.csv").string();
    GridSpeichern(termine, 5, datei, Dateikodierung::Windows1252);
    const std::string gespeichert = fuzz::DateiLesen(datei);
    Termintabelle wieder;
    GridLaden(wieder, datei, 0);
    PRUEFEN(Texte(wieder) == Texte(termine), gespeichert);
    if (!gespeichert.starts_with("\xEF\xBB\xBF"))
        PRUEFEN(gespeichert == erwartet, gespeichert);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ArbeitsordnerAnlegen("rimbel-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *daten, size_t groesse)
{
    const std::string_view roh(reinterpret_cast<const char *>(daten), groesse);

    ZahlPruefen(roh);
    DatumPruefen(roh);
    ZerlegenPruefen(roh);
    KodierungPruefen(roh);
    const size_t mitte = roh.find('\n') != std::string_view::npos ? roh.find('\n') : roh.size() / 2;
    VergleichPruefen(roh.substr(0, mitte), roh.substr(std::min(mitte + 1, roh.size())));

    AlleSortierungenPruefen(DateiPruefen(roh));
    Windows1252Pruefen(roh);
    // The same cells where they would come from: a data file's fields.
    for (std::string_view zeile : RefZeilen(roh)) {
        for (const std::string &feld : ZeileZerlegen(zeile)) {
            ZahlPruefen(feld);
            DatumPruefen(feld);
        }
    }
    return 0;
}
