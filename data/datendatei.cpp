#include "datendatei.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "fehler.h"
#include "kodierung.h"

namespace rimbel {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";

class Dateihandle {
  public:
    explicit Dateihandle(int fd = -1) : fd_(fd) {}
    Dateihandle(const Dateihandle &) = delete;
    Dateihandle &operator=(const Dateihandle &) = delete;
    Dateihandle &operator=(Dateihandle &&ander) noexcept
    {
        if (this != &ander) {
            schliessen();
            fd_ = std::exchange(ander.fd_, -1);
        }
        return *this;
    }
    ~Dateihandle()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }
    // Closing can report the last write error (NFS, quota), so it is checked.
    int schliessen()
    {
        const int fd = std::exchange(fd_, -1);
        return fd >= 0 ? ::close(fd) : 0;
    }

  private:
    int fd_;
};

std::string Artname(mode_t modus)
{
    if (S_ISDIR(modus))
        return "ein Verzeichnis";
    if (S_ISFIFO(modus))
        return "eine benannte Pipe (FIFO)";
    if (S_ISCHR(modus) || S_ISBLK(modus))
        return "eine Gerätedatei";
    if (S_ISSOCK(modus))
        return "ein Socket";
    return "keine gewöhnliche Datei";
}

[[noreturn]] void KeineRegulaereDatei(const std::string &datei, mode_t modus)
{
    throw Dateifehler("'" + datei + "' ist keine reguläre Datei, sondern " + Artname(modus) + ".");
}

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

[[noreturn]] void Schreibfehler(const std::string &datei, int fehlernummer)
{
    throw Dateifehler("Die Datei '" + datei + "' konnte nicht gespeichert werden: " +
                      SystemfehlerText(fehlernummer) + ". Die bisherige Datei ist unverändert.");
}

std::string Verzeichnis(const std::string &pfad)
{
    const size_t pos = pfad.rfind('/');
    if (pos == std::string::npos)
        return ".";
    if (pos == 0)
        return "/";
    return pfad.substr(0, pos);
}

std::string Basisname(const std::string &pfad)
{
    const size_t pos = pfad.rfind('/');
    return pos == std::string::npos ? pfad : pfad.substr(pos + 1);
}

// The file's bytes in anonymous memory that the kernel faults in at once:
// touching a fresh buffer page by page costs more than reading the file.
class Lesepuffer {
  public:
    Lesepuffer() = default;
    Lesepuffer(const Lesepuffer &) = delete;
    Lesepuffer &operator=(const Lesepuffer &) = delete;
    ~Lesepuffer()
    {
        if (daten_ != nullptr)
            ::munmap(daten_, kapazitaet_);
    }

    void reservieren(size_t kapazitaet)
    {
        void *neu = daten_ == nullptr ? ::mmap(nullptr, kapazitaet, PROT_READ | PROT_WRITE,
                                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0)
                                      : ::mremap(daten_, kapazitaet_, kapazitaet, MREMAP_MAYMOVE);
        if (neu == MAP_FAILED)
            throw std::bad_alloc();
        daten_ = static_cast<char *>(neu);
        kapazitaet_ = kapazitaet;
    }

    char *daten() { return daten_; }
    size_t kapazitaet() const { return kapazitaet_; }
    void setzeLaenge(size_t laenge) { laenge_ = laenge; }
    std::string_view text() const { return {daten_, laenge_}; }

  private:
    char *daten_ = nullptr;
    size_t kapazitaet_ = 0;
    size_t laenge_ = 0;
};

// Reads the whole file, refusing anything that is not a regular file before
// opening it (a FIFO would block) and anything too large before reading it.
// Returns false when the file does not exist.
bool DateiLesen(const std::string &datei, Lesepuffer &roh)
{
    struct stat st {};
    if (::stat(datei.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return false;
        Lesefehler(datei, errno);
    }
    if (!S_ISREG(st.st_mode))
        KeineRegulaereDatei(datei, st.st_mode);
    if (st.st_size > MaxDateigroesse)
        ZuGross(datei, st.st_size);

    Dateihandle h(::open(datei.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (h.fd() < 0)
        Lesefehler(datei, errno);
    // The name may have been replaced between stat and open.
    if (::fstat(h.fd(), &st) != 0)
        Lesefehler(datei, errno);
    if (!S_ISREG(st.st_mode))
        KeineRegulaereDatei(datei, st.st_mode);
    if (st.st_size > MaxDateigroesse)
        ZuGross(datei, st.st_size);

    roh.reservieren(static_cast<size_t>(st.st_size) + 1);
    size_t gelesen = 0;
    for (;;) {
        if (gelesen == roh.kapazitaet()) {
            // The file grew while being read.
            if (gelesen > static_cast<size_t>(MaxDateigroesse))
                ZuGross(datei, static_cast<long long>(gelesen));
            roh.reservieren(std::min(roh.kapazitaet() * 2, static_cast<size_t>(MaxDateigroesse) + 1));
        }
        const ssize_t n = ::read(h.fd(), roh.daten() + gelesen, roh.kapazitaet() - gelesen);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Lesefehler(datei, errno);
        }
        if (n == 0)
            break;
        gelesen += static_cast<size_t>(n);
    }
    roh.setzeLaenge(gelesen);
    return true;
}

bool NurLeerOderTrenner(std::string_view zeile)
{
    return std::all_of(zeile.begin(), zeile.end(), [](char c) { return c == ' ' || c == ';'; });
}

// A line ends at CR LF, a lone CR or a lone LF; a final line end opens no
// further line.
class Zeilenleser {
  public:
    explicit Zeilenleser(std::string_view text) : text_(text), lf_(Suche('\n')), cr_(Suche('\r')) {}
    bool naechste(std::string_view &zeile)
    {
        if (pos_ >= text_.size())
            return false;
        // The next CR and LF are looked up with memchr and remembered, so
        // each byte is scanned once even in files with only one kind of end.
        if (lf_ < pos_)
            lf_ = Suche('\n');
        if (cr_ < pos_)
            cr_ = Suche('\r');
        const size_t ende = std::min(lf_, cr_);
        zeile = text_.substr(pos_, ende - pos_);
        pos_ = ende + 1;
        if (ende == cr_ && cr_ + 1 == lf_)
            ++pos_;
        return true;
    }

  private:
    size_t Suche(char c) const
    {
        const void *treffer = std::memchr(text_.data() + pos_, c, text_.size() - pos_);
        return treffer ? static_cast<size_t>(static_cast<const char *>(treffer) - text_.data())
                       : text_.size();
    }

    std::string_view text_;
    size_t pos_ = 0;
    size_t lf_;
    size_t cr_;
};

void ZelleAnhaengen(std::string &ziel, const std::string &zelle)
{
    // A line break inside a cell would split the entry into two lines.
    if (zelle.find_first_of("\r\n") == std::string::npos) {
        ziel += zelle;
        return;
    }
    for (char c : zelle)
        ziel += (c == '\r' || c == '\n') ? ' ' : c;
}

std::string Dateiinhalt(const ZellTabelle &termine, int tage)
{
    const auto &zeilen = termine.zeilen();
    const auto spalten = static_cast<size_t>(termine.spaltenzahl());
    size_t groesse = 64;
    for (size_t r = 1; r < zeilen.size(); ++r) {
        groesse += spalten + 1;
        for (size_t s = 0; s < spalten; ++s)
            groesse += zeilen[r][s].size();
    }
    std::string inhalt;
    inhalt.reserve(groesse);
    inhalt += std::to_string(std::max(termine.zeilenzahl(), 1));
    inhalt += ";Zeilen;";
    inhalt += std::to_string(tage);
    inhalt += ";TageFrist\r\n";
    for (size_t r = 1; r < zeilen.size(); ++r) {
        for (size_t s = 0; s < spalten; ++s) {
            if (s > 0)
                inhalt += ';';
            ZelleAnhaengen(inhalt, zeilen[r][s]);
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

// Follows a chain of symbolic links so that saving replaces the file the link
// points to and the link stays a link.
std::string ZielAufloesen(const std::string &datei)
{
    std::string pfad = datei;
    for (int stufe = 0; stufe < 40; ++stufe) {
        struct stat st {};
        if (::lstat(pfad.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return pfad;
            Schreibfehler(datei, errno);
        }
        if (!S_ISLNK(st.st_mode))
            return pfad;
        std::string ziel(PATH_MAX, '\0');
        const ssize_t n = ::readlink(pfad.c_str(), ziel.data(), ziel.size());
        if (n < 0)
            Schreibfehler(datei, errno);
        ziel.resize(static_cast<size_t>(n));
        pfad = (!ziel.empty() && ziel.front() == '/') ? ziel : Verzeichnis(pfad) + "/" + ziel;
    }
    Schreibfehler(datei, ELOOP);
}

void AllesSchreiben(int fd, std::string_view daten)
{
    while (!daten.empty()) {
        const ssize_t n = ::write(fd, daten.data(), daten.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw errno;
        }
        if (n == 0)
            throw EIO;
        daten.remove_prefix(static_cast<size_t>(n));
    }
}

void Ersetzen(const std::string &datei, std::string_view bom, std::string_view inhalt)
{
    const std::string ziel = ZielAufloesen(datei);
    const std::string verzeichnis = Verzeichnis(ziel);

    struct stat alt {};
    const bool vorhanden = ::stat(ziel.c_str(), &alt) == 0;
    if (!vorhanden && errno != ENOENT)
        Schreibfehler(datei, errno);
    if (vorhanden && !S_ISREG(alt.st_mode))
        KeineRegulaereDatei(datei, alt.st_mode);
    // Replacing by rename needs no right to write the file itself; a file the
    // user may not write must stay as it is all the same.
    if (vorhanden && ::faccessat(AT_FDCWD, ziel.c_str(), W_OK, AT_EACCESS) != 0)
        Schreibfehler(datei, errno);

    // A new file gets its mode from the kernel (umask, default ACLs); an
    // existing one keeps its own.
    std::string temp;
    Dateihandle h;
    for (int versuch = 0; h.fd() < 0; ++versuch) {
        temp = verzeichnis + "/." + Basisname(ziel) + "." + std::to_string(::getpid()) + "-" +
               std::to_string(versuch) + ".tmp";
        h = Dateihandle(
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, vorhanden ? 0600 : 0666));
        if (h.fd() < 0 && (errno != EEXIST || versuch >= 1000))
            Schreibfehler(datei, errno);
    }
    try {
        AllesSchreiben(h.fd(), bom);
        AllesSchreiben(h.fd(), inhalt);
        // Keep the owner where we may (root saving a user's file); failure
        // only means the user already owns it or cannot give it away.
        if (vorhanden && (alt.st_uid != ::geteuid() || alt.st_gid != ::getegid())) {
            if (::fchown(h.fd(), alt.st_uid, alt.st_gid) != 0) {
            }
        }
        if (vorhanden && ::fchmod(h.fd(), alt.st_mode & 07777) != 0)
            throw errno;
        if (::fsync(h.fd()) != 0)
            throw errno;
        if (h.schliessen() != 0)
            throw errno;
        if (::rename(temp.c_str(), ziel.c_str()) != 0)
            throw errno;
    } catch (int fehlernummer) {
        h.schliessen();
        ::unlink(temp.c_str());
        Schreibfehler(datei, fehlernummer);
    }

    // Without this the rename itself may not survive a power failure.
    Dateihandle dir(::open(verzeichnis.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd() >= 0 && ::fsync(dir.fd()) != 0 && errno != EINVAL && errno != EROFS)
        throw Dateifehler("Die Datei '" + datei + "' wurde geschrieben, aber das Verzeichnis '" +
                          verzeichnis +
                          "' ließ sich nicht auf den Datenträger sichern: " + SystemfehlerText(errno) + ".");
}

} // namespace

std::string SystemfehlerText(int fehlernummer)
{
    switch (fehlernummer) {
    case ENOENT:
        return "Datei oder Verzeichnis nicht gefunden";
    case EACCES:
    case EPERM:
        return "keine Berechtigung";
    case ENOSPC:
        return "kein Speicherplatz mehr auf dem Datenträger";
    case EDQUOT:
        return "Speicherplatz-Kontingent (Quota) erschöpft";
    case EROFS:
        return "das Dateisystem ist schreibgeschützt";
    case EFBIG:
        return "die Datei überschreitet die zulässige Dateigröße";
    case EISDIR:
        return "ist ein Verzeichnis";
    case ENOTDIR:
        return "ein Teil des Pfades ist kein Verzeichnis";
    case EIO:
        return "Ein-/Ausgabefehler des Datenträgers";
    case ENAMETOOLONG:
        return "der Dateiname ist zu lang";
    case ELOOP:
        return "zu viele symbolische Verknüpfungen";
    case EMFILE:
    case ENFILE:
        return "zu viele offene Dateien";
    case ETXTBSY:
    case EBUSY:
        return "die Datei ist in Benutzung";
    case ENOMEM:
        return "nicht genug Arbeitsspeicher";
    case EEXIST:
        return "die Datei existiert bereits";
    case EXDEV:
        return "Quelle und Ziel liegen auf verschiedenen Dateisystemen";
    case EAGAIN:
        return "die Datei ist vorübergehend gesperrt";
    case EINVAL:
        return "ungültiger Vorgang für diese Datei";
    case ENXIO:
    case ENODEV:
        return "kein solches Gerät";
    case ESTALE:
        return "veralteter Netzwerk-Dateiverweis";
    case ENOTEMPTY:
        return "das Verzeichnis ist nicht leer";
    case EPIPE:
        return "der Empfänger hat die Ausgabe geschlossen";
    case EBADF:
        return "ungültiger Dateideskriptor";
    case EINTR:
        return "durch ein Signal unterbrochen";
    case ENOLCK:
        return "keine Dateisperre verfügbar";
    case ENOEXEC:
        return "die Datei ist kein ausführbares Programm";
    case E2BIG:
        return "die Argumentliste ist zu lang";
    case ESPIPE:
        return "in dieser Datei ist keine Positionierung möglich";
    case EOVERFLOW:
        return "der Wert ist zu groß für den Datentyp";
    case EOPNOTSUPP:
        return "der Vorgang wird nicht unterstützt";
    case ENOSYS:
        return "die Funktion ist auf diesem System nicht vorhanden";
    case ETIMEDOUT:
        return "Zeitüberschreitung";
    case ECONNREFUSED:
        return "Verbindung abgelehnt";
    case ECONNRESET:
        return "die Verbindung wurde von der Gegenseite zurückgesetzt";
    case ENOTCONN:
        return "keine Verbindung";
    case ENETUNREACH:
        return "das Netzwerk ist nicht erreichbar";
    case EHOSTUNREACH:
        return "der Rechner ist nicht erreichbar";
    default:
        return "Systemfehler " + std::to_string(fehlernummer) + " (" + std::strerror(fehlernummer) + ")";
    }
}

Zeile ZeileZerlegen(std::string_view zeile)
{
    Zeile felder;
    for (size_t i = 0; i < 3; ++i) {
        const size_t pos = zeile.find(';');
        if (pos == std::string_view::npos) {
            felder[i] = zeile;
            return felder;
        }
        felder[i] = zeile.substr(0, pos);
        zeile.remove_prefix(pos + 1);
    }
    felder[3] = zeile;
    return felder;
}

namespace {

// GridLaden and GridDurchlaufen read by this one function, so the terminal
// list sees exactly the rows the window loads. `reservieren` gets an upper
// bound of the data rows before the first one arrives.
template <typename Reservieren, typename Ablegen>
Ladeergebnis DateiDurchlaufen(const std::string &datei, Tag heute, Reservieren reservieren, Ablegen ablegen)
{
    Ladeergebnis ergebnis;
    Lesepuffer roh;
    if (!DateiLesen(datei, roh)) {
        ablegen(Zeile{DatumText(heute + 6), KennungTermin, "7", "erster Termin"});
        return ergebnis;
    }
    ergebnis.dateiVorhanden = true;

    std::string_view text = roh.text();
    if (std::memchr(text.data(), '\0', text.size()) != nullptr)
        throw Dateifehler("Die Datei '" + datei + "' ist keine Textdatei (sie enthält Null-Bytes).");

    std::string umgewandelt;
    // Windows-1252 is converted field by field while splitting: a second copy
    // of the whole file would cost more than the splitting itself.
    bool ansi = false;
    if (text.starts_with(Bom)) {
        ergebnis.kodierung = Dateikodierung::Utf8MitBom;
        text.remove_prefix(Bom.size());
        if (!IstGueltigesUtf8(text)) {
            umgewandelt = GemischtZuUtf8(text);
            text = umgewandelt;
        }
    } else if (NurAscii(text)) {
        ergebnis.kodierung = Dateikodierung::Windows1252;
    } else if (IstGueltigesUtf8(text)) {
        ergebnis.kodierung = Dateikodierung::Utf8;
    } else {
        ergebnis.kodierung = Dateikodierung::Windows1252;
        ansi = true;
    }
    const auto zerlegen = [ansi](std::string_view zeile) {
        Zeile felder = ZeileZerlegen(zeile);
        if (ansi) {
            for (std::string &feld : felder)
                if (!NurAscii(feld))
                    feld = Windows1252ZuUtf8(feld);
        }
        return felder;
    };

    Zeilenleser leser(text);
    std::string_view zeile;
    if (!leser.naechste(zeile))
        throw Dateifehler("Die Datei '" + datei + "' ist leer: ihr fehlt die Kopfzeile.");
    const Zeile kopf = zerlegen(zeile);
    TextZuZahl(kopf[0]); // must be a whole number, but the lines present decide
    ergebnis.tage = TextZuZahl(kopf[2]);

    reservieren(text);
    while (leser.naechste(zeile)) {
        if (!NurLeerOderTrenner(zeile))
            ablegen(zerlegen(zeile));
    }
    return ergebnis;
}

} // namespace

Ladeergebnis GridLaden(ZellTabelle &termine, const std::string &datei, Tag heute)
{
    std::vector<Zeile> zeilen;
    zeilen.emplace_back();
    const auto reservieren = [&zeilen](std::string_view text) {
        // Blank lines are counted too, so the estimate is capped rather than trusted.
        const auto zeilenenden = static_cast<size_t>(
            std::max(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r')));
        zeilen.reserve(std::min(zeilenenden, size_t{1} << 20) + 2);
    };
    const Ladeergebnis ergebnis =
        DateiDurchlaufen(datei, heute, reservieren, [&zeilen](Zeile &&z) { zeilen.push_back(std::move(z)); });

    ZellTabelle neu(Tabellenart::Termine, 4, 0);
    neu.zeilen() = std::move(zeilen);
    KoepfeSetzen(neu);
    termine = std::move(neu);
    return ergebnis;
}

Ladeergebnis GridDurchlaufen(const std::string &datei, Tag heute, const std::function<void(Zeile &&)> &zeile)
{
    return DateiDurchlaufen(
        datei, heute, [](std::string_view) {}, zeile);
}

void GridSpeichern(const ZellTabelle &termine, int tage, const std::string &datei)
{
    std::string inhalt = Dateiinhalt(termine, tage);
    // Windows-1252 keeps the file readable for older tools; UTF-8 only when a
    // character would otherwise be lost.
    if (NurAscii(inhalt)) {
        Ersetzen(datei, {}, inhalt);
        return;
    }
    if (InWindows1252Umwandeln(inhalt)) {
        // Bytes such as "Ã¤" in Windows-1252 also read as valid UTF-8 ("ä"),
        // and the reader would take them so; such a file needs the mark.
        if (!IstGueltigesUtf8(inhalt)) {
            Ersetzen(datei, {}, inhalt);
            return;
        }
        inhalt = Windows1252ZuUtf8(inhalt);
    }
    Ersetzen(datei, Bom, inhalt);
}

std::string SicherungAnlegen(const std::string &datei)
{
    const auto fehler = [&](int fehlernummer) -> Dateifehler {
        return Dateifehler("Von der Datei '" + datei + "' konnte keine Sicherungskopie angelegt werden: " +
                           SystemfehlerText(fehlernummer) + ".");
    };
    Dateihandle quelle(::open(datei.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (quelle.fd() < 0)
        throw fehler(errno);
    struct stat st {};
    if (::fstat(quelle.fd(), &st) != 0)
        throw fehler(errno);
    if (!S_ISREG(st.st_mode))
        KeineRegulaereDatei(datei, st.st_mode);

    for (int nummer = 1; nummer <= 9999; ++nummer) {
        const std::string name = datei + ".bak" + (nummer > 1 ? std::to_string(nummer) : "");
        // O_EXCL: an existing backup, or a link planted under its name, is never written through.
        Dateihandle ziel(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (ziel.fd() < 0) {
            if (errno == EEXIST)
                continue;
            throw fehler(errno);
        }
        try {
            std::vector<char> puffer(1 << 16);
            for (;;) {
                const ssize_t n = ::read(quelle.fd(), puffer.data(), puffer.size());
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    throw errno;
                }
                if (n == 0)
                    break;
                AllesSchreiben(ziel.fd(), std::string_view(puffer.data(), static_cast<size_t>(n)));
            }
            if (::fchmod(ziel.fd(), st.st_mode & 0777) != 0)
                throw errno;
            if (::fsync(ziel.fd()) != 0)
                throw errno;
            if (ziel.schliessen() != 0)
                throw errno;
        } catch (int fehlernummer) {
            ziel.schliessen();
            ::unlink(name.c_str());
            throw fehler(fehlernummer);
        }
        return name;
    }
    throw fehler(EEXIST);
}

} // namespace rimbel
