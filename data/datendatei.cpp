#include "data/datendatei.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "data/fehler.h"
#include "data/kodierung.h"
#include "data/textregeln.h"
#include "system/dateien.h"
#include "system/schreiber.h"
#include "system/systemfehler.h"

namespace rimbel {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";

[[noreturn]] void Lesefehler(const std::string &datei, int fehlernummer)
{
    throw Dateifehler("Die Datei '" + datei +
                      "' konnte nicht gelesen werden: " + SystemfehlerText(fehlernummer) + ".");
}

[[noreturn]] void ZuGross(const std::string &datei, long long groesse)
{
    throw Dateifehler("Die Datei '" + datei + "' ist zu groß (" + std::to_string(groesse) +
                      " Bytes); gelesen werden höchstens " + std::to_string(MaxDateigroesse / (1024 * 1024)) +
                      " MiB.");
}

void Pruefen(const std::string &datei, const struct stat &st)
{
    if (!S_ISREG(st.st_mode))
        KeineRegulaereDatei(datei, st.st_mode);
    if (st.st_size > MaxDateigroesse)
        ZuGross(datei, st.st_size);
}

void Warten(int ms)
{
    const timespec dauer{ms / 1000, (ms % 1000) * 1000000L};
    ::nanosleep(&dauer, nullptr);
}

constexpr int Warteschritt = 25;

// Waits for the exclusive lock on the file under its name, the way programs
// that lock before they write expect; a file put in place meanwhile is
// opened and locked again.
Dateihandle GesperrtOeffnen(const std::string &datei, Dateihandle h)
{
    for (int gewartet = 0;; gewartet += Warteschritt) {
        if (::flock(h.fd(), LOCK_EX | LOCK_NB) == 0) {
            struct stat offen {
            }, jetzt{};
            if (::fstat(h.fd(), &offen) != 0)
                Lesefehler(datei, errno);
            if (::stat(datei.c_str(), &jetzt) == 0 && jetzt.st_dev == offen.st_dev &&
                jetzt.st_ino == offen.st_ino)
                return h;
            h = Dateihandle(::open(datei.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            if (h.fd() < 0)
                Lesefehler(datei, errno);
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return h; // a file system without locks: the stamps alone guard it
        if (gewartet >= 2000)
            throw Dateifehler("Die Datei '" + datei +
                              "' wird gerade von einem anderen Programm bearbeitet (sie ist gesperrt). Bitte "
                              "gleich noch einmal versuchen; es wurde nichts gespeichert.");
        Warten(Warteschritt);
    }
}

// Reads the whole file as one settled state: it must look the same before
// and after reading, and an empty file or a last line without its line
// break is taken only once the file stayed the same for SchreibpauseMs.
// Refuses anything that is not a regular file before opening it (a FIFO
// would block) and anything too large before reading it. With `fd` the open
// file is read, else the file under its name. Returns false when the file
// does not exist.
bool DateiLesen(const std::string &datei, int fd, Lesepuffer &roh, struct stat &st, Dateihandle *behalten)
{
    Dateihandle h;
    if (fd < 0) {
        if (::stat(datei.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return false;
            Lesefehler(datei, errno);
        }
        Pruefen(datei, st);
        h = Dateihandle(::open(datei.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (h.fd() < 0)
            Lesefehler(datei, errno);
        if (behalten != nullptr)
            h = GesperrtOeffnen(datei, std::move(h));
        fd = h.fd();
    }
    // Counted in reads rather than by the clock, which a test may stop.
    Dateikennung zuletzt{};
    int ruhig = 0;
    for (int gewartet = 0;; gewartet += Warteschritt) {
        // The name may have been replaced between stat and open.
        if (::fstat(fd, &st) != 0)
            Lesefehler(datei, errno);
        Pruefen(datei, st);
        const Dateikennung vorher = KennungAus(st);
        if (const int fehler = GanzLesen(fd, roh, MaxDateigroesse); fehler == EFBIG)
            ZuGross(datei, std::max<long long>(st.st_size, MaxDateigroesse + 1));
        else if (fehler != 0)
            Lesefehler(datei, fehler);
        if (::fstat(fd, &st) != 0)
            Lesefehler(datei, errno);
        const std::string_view text = roh.text();
        if (KennungAus(st) == vorher && static_cast<long long>(text.size()) == st.st_size) {
            const bool zeilenende = !text.empty() && (text.back() == '\n' || text.back() == '\r');
            if (zeilenende)
                break;
            // Empty, or without the last line break: taken once it stayed
            // the same for a while, as an editor may leave a file so.
            ruhig = vorher == zuletzt ? ruhig + 1 : 0;
            // A program that still holds the file open for writing is not
            // done with its last line, however long it pauses.
            if (ruhig * Warteschritt >= SchreibpauseMs && ZumSchreibenOffen(fd) == true)
                ruhig = 0;
            if (ruhig * Warteschritt >= SchreibpauseMs)
                break;
        } else {
            ruhig = 0;
        }
        zuletzt = vorher;
        if (gewartet >= 3 * SchreibpauseMs)
            throw Dateifehler("Die Datei '" + datei +
                              "' wird offenbar gerade von einem anderen Programm geschrieben: ihr Inhalt "
                              "ändert sich noch oder ihre letzte Zeile ist unvollständig. Sie wurde nicht "
                              "übernommen; bitte gleich noch einmal versuchen.");
        Warten(Warteschritt);
    }
    if (behalten != nullptr && h.fd() >= 0)
        *behalten = std::move(h);
    return true;
}

bool NurLeerOderTrenner(std::string_view zeile)
{
    return std::all_of(zeile.begin(), zeile.end(), [](char c) { return c == ' ' || c == ';'; });
}

void ZelleAnhaengen(std::string &ziel, const std::string &zelle)
{
    if (HatZeilenumbruch(zelle))
        ziel += ZeilenumbruchAlsLeerzeichen(zelle);
    else
        ziel += zelle;
}

std::string Dateiinhalt(const Termintabelle &termine, int tage)
{
    size_t groesse = 64;
    for (const Termineintrag &e : termine) {
        groesse += Spalte::Anzahl + 1;
        for (const std::string &feld : e.texte())
            groesse += feld.size();
    }
    std::string inhalt;
    inhalt.reserve(groesse);
    // The row count includes the heading row the file has always counted.
    inhalt += std::to_string(termine.anzahl() + 1);
    inhalt += ";Zeilen;";
    inhalt += std::to_string(tage);
    inhalt += ";TageFrist\r\n";
    for (const Termineintrag &e : termine) {
        for (int s = 0; s < Spalte::Anzahl; ++s) {
            if (s > 0)
                inhalt += ';';
            ZelleAnhaengen(inhalt, e.text(s));
        }
        inhalt += "\r\n";
    }
    return inhalt;
}

bool NurAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Converts UTF-8 to Windows-1252 in the same buffer (never longer), but only
// when every character has a code; otherwise the text stays as it was.
bool InWindows1252Umwandeln(std::string &text)
{
    for (size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        char32_t cp;
        const size_t laenge = Utf8Zeichen(text, pos, cp);
        if (laenge == 0 || !Windows1252Code(cp))
            return false;
        pos += laenge;
    }
    size_t ziel = 0;
    for (size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            text[ziel++] = text[pos++];
            continue;
        }
        char32_t cp;
        pos += Utf8Zeichen(text, pos, cp);
        text[ziel++] = static_cast<char>(*Windows1252Code(cp));
    }
    text.resize(ziel);
    return true;
}

// How a file without the mark is decoded, decided by the file as a whole:
// Windows-1252 text can happen to form valid UTF-8 in a line ("Ü‰" is one
// Syriac letter), so such a line alone says nothing; it counts only
// where the lines beyond ASCII are UTF-8 at least as often as not.
enum class Lesart { NurAscii, Utf8, Windows1252, Zeilenweise };

Lesart LesartBestimmen(std::string_view text)
{
    int utf8 = 0;
    int andere = 0;
    Zeilenleser leser(text);
    std::string_view zeile;
    while (leser.naechste(zeile)) {
        if (NurAscii(zeile))
            continue;
        if (IstGueltigesUtf8(zeile))
            ++utf8;
        else
            ++andere;
    }
    if (utf8 == 0)
        return andere == 0 ? Lesart::NurAscii : Lesart::Windows1252;
    if (andere == 0)
        return Lesart::Utf8;
    // A UTF-8 file with a pasted Windows-1252 line keeps both.
    return andere > utf8 ? Lesart::Windows1252 : Lesart::Zeilenweise;
}

} // namespace

void ZeileZerlegenIn(std::string_view zeile, Zeile &felder)
{
    size_t i = 0;
    for (; i < 3; ++i) {
        const size_t pos = zeile.find(';');
        if (pos == std::string_view::npos)
            break;
        felder[i].assign(zeile.substr(0, pos));
        zeile.remove_prefix(pos + 1);
    }
    felder[i].assign(zeile);
    for (++i; i < 4; ++i)
        felder[i].clear();
}

Zeile ZeileZerlegen(std::string_view zeile)
{
    Zeile felder;
    ZeileZerlegenIn(zeile, felder);
    return felder;
}

namespace {

// GridLaden and GridDurchlaufen read by this one function, so the terminal
// list sees exactly the rows the window loads. `reservieren` gets an upper
// bound of the data rows before the first one arrives; `ablegen` gets each
// row with its line number in the file.
template <typename Reservieren, typename Ablegen>
Ladeergebnis DateiDurchlaufen(const std::string &datei, int fd, Tag heute, bool mitStempel, bool sperren,
                              const Dateistempel *bekannt, Reservieren reservieren, Ablegen ablegen)
{
    Ladeergebnis ergebnis;
    Lesepuffer roh;
    struct stat st {};
    if (!DateiLesen(datei, fd, roh, st, sperren ? &ergebnis.offen : nullptr)) {
        // Near the end of year 9999 a week ahead has no four-digit year.
        Zeile erster{DatumText(std::min(heute + 6, LetzterKalendertag())), KennungTermin, "7",
                     "erster Termin"};
        ablegen(erster, 0);
        return ergebnis;
    }

    std::string_view text = roh.text();
    if (mitStempel) {
        ergebnis.stempel = StempelAus(st, Pruefsumme(text));
        ergebnis.kennung = KennungAus(st);
        if (bekannt != nullptr && ergebnis.stempel == *bekannt) {
            ergebnis.unveraendert = true;
            return ergebnis;
        }
    }
    if (std::memchr(text.data(), '\0', text.size()) != nullptr)
        throw Dateifehler("Die Datei '" + datei + "' ist keine Textdatei (sie enthält Null-Bytes).");

    // The file as a whole decides (LesartBestimmen); only where both codings
    // occur in earnest is each line decoded by itself: another program may
    // have appended a line in the other coding, and one such line must not
    // change how all the others read.
    // A file that announces UTF-8 keeps what is valid UTF-8 even within a
    // line an 8-bit editor touched.
    const bool bom = text.starts_with(Bom);
    if (bom) {
        ergebnis.kodierung = Dateikodierung::Utf8MitBom;
        text.remove_prefix(Bom.size());
    }
    const Lesart lesart = bom ? Lesart::Zeilenweise : LesartBestimmen(text);
    if (!bom && (lesart == Lesart::Utf8 || lesart == Lesart::Zeilenweise))
        ergebnis.kodierung = Dateikodierung::Utf8;
    // One row's fields and one conversion buffer serve every line: their
    // memory is kept from line to line instead of allocated for each.
    std::string puffer;
    const auto zerlegen = [&puffer, bom, lesart](std::string_view zeile, Zeile &felder) {
        ZeileZerlegenIn(zeile, felder);
        if (lesart == Lesart::NurAscii || lesart == Lesart::Utf8 || NurAscii(zeile))
            return;
        if (lesart == Lesart::Zeilenweise && IstGueltigesUtf8(zeile))
            return;
        for (std::string &feld : felder)
            if (!NurAscii(feld)) {
                if (bom) {
                    feld = GemischtZuUtf8(feld);
                    continue;
                }
                Windows1252ZuUtf8In(feld, puffer);
                feld.swap(puffer);
            }
    };

    Zeilenleser leser(text);
    std::string_view zeile;
    if (!leser.naechste(zeile))
        throw Dateifehler("Die Datei '" + datei + "' ist leer: ihr fehlt die Kopfzeile.");
    Zeile felder;
    zerlegen(zeile, felder);
    TextZuZahl(felder[0]); // must be a whole number, but the lines present decide
    ergebnis.tage = TextZuZahl(felder[2]);

    reservieren(text);
    while (leser.naechste(zeile)) {
        const int nummer = leser.nummer();
        if (!NurLeerOderTrenner(zeile)) {
            zerlegen(zeile, felder);
            try {
                ablegen(felder, nummer);
            } catch (const Konvertierungsfehler &fehler) {
                ZeileUnlesbar(datei, nummer, fehler);
            }
        }
    }
    return ergebnis;
}

Ladeergebnis TabelleLaden(Termintabelle &termine, const std::string &datei, int fd, Tag heute, bool sperren,
                          const Dateistempel *bekannt = nullptr)
{
    std::vector<Termineintrag> zeilen;
    std::vector<int> nummern;
    const auto reservieren = [&zeilen, &nummern](std::string_view text) {
        // Blank lines are counted too, so the estimate is capped rather than trusted.
        const auto zeilenenden = static_cast<size_t>(
            std::max(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r')));
        zeilen.reserve(std::min(zeilenenden, size_t{1} << 20) + 2);
        nummern.reserve(zeilen.capacity());
    };
    Ladeergebnis ergebnis = DateiDurchlaufen(datei, fd, heute, true, sperren, bekannt, reservieren,
                                             [&zeilen, &nummern](Zeile &z, int nummer) {
                                                 zeilen.emplace_back(std::move(z));
                                                 nummern.push_back(nummer);
                                             });
    if (ergebnis.unveraendert)
        return ergebnis;

    termine = Termintabelle(std::move(zeilen));
    ergebnis.zeilennummern = std::move(nummern);
    return ergebnis;
}

} // namespace

void ZeileUnlesbar(const std::string &datei, int nummer, const Konvertierungsfehler &fehler)
{
    throw Konvertierungsfehler(Basisname(datei) + ", Zeile " + std::to_string(nummer) + ": " + fehler.what());
}

Ladeergebnis GridLaden(Termintabelle &termine, const std::string &datei, Tag heute, bool sperren,
                       const Dateistempel *bekannt)
{
    return TabelleLaden(termine, datei, -1, heute, sperren, bekannt);
}

Ladeergebnis GridLadenAus(Termintabelle &termine, int fd, const std::string &datei, Tag heute)
{
    return TabelleLaden(termine, datei, fd, heute, false);
}

Ladeergebnis GridDurchlaufen(const std::string &datei, Tag heute,
                             const std::function<void(const Zeile &)> &zeile)
{
    return DateiDurchlaufen(
        datei, -1, heute, false, false, nullptr, [](std::string_view) {}, [&zeile](const Zeile &z, int) { zeile(z); });
}

Ersetzung GridSpeichern(const Termintabelle &termine, int tage, const std::string &datei,
                        Dateikodierung kodierung)
{
    return *GridSpeichernFalls(termine, tage, datei, kodierung, {});
}

std::optional<Ersetzung> GridSpeichernFalls(const Termintabelle &termine, int tage, const std::string &datei,
                                            Dateikodierung kodierung,
                                            const std::function<bool()> &nochGueltig)
{
    // A NUL byte would make the whole file unreadable at the next start.
    for (int r = 0; r < termine.anzahl(); ++r)
        for (const std::string &zelle : termine[r].texte())
            if (zelle.find('\0') != std::string::npos)
                throw Dateifehler(
                    "Der Eintrag in Zeile " + std::to_string(r + 1) +
                    " enthält ein Null-Byte, das beim nächsten Start nicht gelesen werden könnte. "
                    "Die Datei '" +
                    datei + "' ist unverändert.");
    std::string inhalt = Dateiinhalt(termine, tage);
    std::string_view bom;
    if (kodierung == Dateikodierung::Utf8) {
        // The user's UTF-8 file stays UTF-8, without a mark it never had.
    } else if (kodierung == Dateikodierung::Utf8MitBom) {
        bom = Bom;
    } else if (NurAscii(inhalt)) {
    } else if (InWindows1252Umwandeln(inhalt)) {
        // Windows-1252 keeps the file readable for older tools; UTF-8 only
        // when a character would otherwise be lost. Bytes such as "Ã¤" in
        // Windows-1252 also read as valid UTF-8 ("ä"); where such lines are
        // as many as the others, the reader would take them so, and the
        // file needs the mark.
        if (LesartBestimmen(inhalt) != Lesart::Windows1252) {
            inhalt = Windows1252ZuUtf8(inhalt);
            bom = Bom;
        }
    } else {
        bom = Bom;
    }
    // What the reader would refuse is never written.
    if (static_cast<long long>(inhalt.size() + bom.size()) > MaxDateigroesse)
        throw Dateifehler("Die Termine ergäben eine Datei von " + std::to_string(inhalt.size() + bom.size()) +
                          " Bytes; gespeichert werden höchstens " +
                          std::to_string(MaxDateigroesse / (1024 * 1024)) +
                          " MiB. Die bisherige Datei ist unverändert.");
    return AtomarErsetzenFalls(datei, {bom, inhalt}, nochGueltig);
}

} // namespace rimbel
