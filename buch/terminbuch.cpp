#include "terminbuch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <span>
#include <utility>

#include "bereinigen.h"
#include "erinnerung.h"
#include "fehler.h"
#include "sortieren.h"
#include "systemfehler.h"
#include "textregeln.h"

namespace rimbel {

namespace {

ZellTabelle LeereTermine()
{
    ZellTabelle t(Tabellenart::Termine, 4, 1);
    KoepfeSetzen(t);
    return t;
}

// A table that lost rows keeps its current row where it can; otherwise the
// last row becomes current.
void AktuelleZeileBegrenzen(ZellTabelle &tabelle)
{
    if (tabelle.aktuelleZeile() > tabelle.datenzeilen())
        tabelle.setzeAktuelleZeile(std::max(1, tabelle.datenzeilen()));
}

// A line break would split the entry into two lines of the data file.
void KeinZeilenumbruch(const std::string &text)
{
    if (HatZeilenumbruch(text))
        throw Hinweis("Der Text darf keinen Zeilenumbruch enthalten.");
}

// Where and as what the file stands, without reading it; nothing when it is
// gone. The status change time is left out: the rename itself changes it
// on the replaced file.
using Lage = std::optional<Dateikennung>;

Lage LageAus(Dateikennung k)
{
    k.statusNs = 0;
    return k;
}

Lage LageAus(const Dateistempel &s)
{
    if (!s.vorhanden)
        return std::nullopt;
    return LageAus(Dateikennung{s.geraet, s.inode, s.groesse, s.geaendertNs, 0});
}

Lage AktuelleLage(const std::string &datei)
{
    struct stat st {};
    if (::stat(datei.c_str(), &st) != 0)
        return std::nullopt;
    return LageAus(KennungAus(st));
}

// Whether the file begins as an iCalendar file does (a byte-order mark and
// blank lines before it allowed).
bool IstKalenderdatei(const std::string &pfad)
{
    Dateihandle h(::open(pfad.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (h.fd() < 0)
        return false;
    char kopf[256];
    const ssize_t n = ::read(h.fd(), kopf, sizeof kopf);
    if (n <= 0)
        return false;
    std::string_view text(kopf, static_cast<size_t>(n));
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n' || text.front() == ' '))
        text.remove_prefix(1);
    constexpr std::string_view Anfang = "BEGIN:VCALENDAR";
    if (text.size() < Anfang.size())
        return false;
    for (size_t i = 0; i < Anfang.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != Anfang[i])
            return false;
    return true;
}

// The file moved between the book's read and its rename: read and apply again.
struct Ueberholt {};

void FristPruefen(const std::string &frist)
{
    // Anything else would stop every later reminder list.
    if (!IstGanzeZahl(frist))
        throw Hinweis("Die Erinnerungsfrist muss eine ganze Zahl sein.");
}

} // namespace

std::string AussenGeaendertText(const std::string &datei)
{
    return std::string(Trenner) + Basisname(datei) + " wurde außerhalb geändert und neu geladen";
}

std::string NichtGeladenText(const std::string &datei)
{
    return std::string(Trenner) + Basisname(datei) + " wurde nicht geladen";
}

std::string NeuAngelegtText(const std::string &datei)
{
    return std::string(Trenner) + Basisname(datei) +
           " war von einem anderen Programm gelöscht worden und wurde neu angelegt";
}

namespace {

// Every row as the lists will read it; the message says where to mend it.
void ZeilenPruefen(const ZellTabelle &tabelle, const std::vector<int> &zeilennummern, const std::string &datei,
                   Tag heute)
{
    const auto &zeilen = tabelle.zeilen();
    for (size_t r = 1; r < zeilen.size(); ++r) {
        try {
            EintragPruefen(zeilen[r], heute);
        } catch (const Konvertierungsfehler &e) {
            ZeileUnlesbar(datei, r - 1 < zeilennummern.size() ? zeilennummern[r - 1] : static_cast<int>(r + 1), e);
        }
    }
}

} // namespace

Terminbuch::Terminbuch(std::string datei)
    : datei_(std::move(datei)), termine_(Tabellenart::Termine, 4, 2), basis_(Tabellenart::Basiskoepfe, 4, 2)
{
    KoepfeSetzen(termine_);
    KoepfeKopieren(termine_, basis_);
}

void Terminbuch::laden(Tag heute)
{
    heute_ = heute;
    AlteTemporaereEntfernen(datei_);
    try {
        // A row the lists cannot read refuses the file as a whole, as one
        // that cannot be read at all: nothing is written over it unasked.
        const Ladeergebnis ergebnis = GridLaden(termine_, datei_, heute);
        ZeilenPruefen(termine_, ergebnis.zeilennummern, datei_, heute);
        tage_ = TageKlammern(ergebnis.tage);
        kodierung_ = ergebnis.kodierung;
        stempel_ = ergebnis.stempel;
        ladezustand_ = Ladezustand::Geladen;
    } catch (...) {
        termine_ = LeereTermine();
        ladezustand_ = Ladezustand::Abgelehnt;
        try {
            abgelehnt_ = StempelLesen(datei_);
        } catch (const Dateifehler &) {
        }
        throw;
    }
}

void Terminbuch::ohneErstenTermin()
{
    if (ladezustand_ == Ladezustand::Geladen && !stempel_.vorhanden)
        termine_ = LeereTermine();
}

void Terminbuch::setzeTage(int tage)
{
    tage_ = TageKlammern(tage);
}

void Terminbuch::setzeAktuelleZelle(int zeile, int spalte)
{
    termine_.setzeAktuelleZeile(zeile);
    termine_.setzeAktuelleSpalte(spalte);
}

void Terminbuch::neueDateiErlaubt()
{
    if (ladezustand_ != Ladezustand::Abgelehnt || neueDateiBestaetigt_)
        return;
    if (!neueDateiFrage_ || !neueDateiFrage_())
        throw Abgebrochen();
    // The unreadable file is kept as it was before anything replaces it.
    struct stat st {};
    if (::stat(datei_.c_str(), &st) == 0)
        SicherungAnlegen(datei_);
    neueDateiBestaetigt_ = true;
}

void Terminbuch::aussenZeilenPruefen(const ZellTabelle &tabelle, const std::vector<int> &zeilennummern) const
{
    try {
        ZeilenPruefen(tabelle, zeilennummern, datei_, heute_);
    } catch (const Konvertierungsfehler &e) {
        throw Dateifehler("Die Datei '" + datei_ + "' wurde von einem anderen Programm geändert und ist nicht lesbar: " +
                          e.what() + " Sie wurde nicht übernommen, und es wurde nichts gespeichert.");
    }
}

std::optional<ZellTabelle> Terminbuch::frischeTabelle()
{
    // A file that could not be read is not merged with; one that is gone
    // comes back with the next write.
    if (ladezustand_ != Ladezustand::Geladen)
        return std::nullopt;
    const Dateistempel jetzt = StempelLesen(datei_);
    if (jetzt == stempel_ || !jetzt.vorhanden)
        return std::nullopt;
    ZellTabelle frisch(Tabellenart::Termine, 4, 1);
    const Ladeergebnis ergebnis = GridLaden(frisch, datei_, heute_);
    aussenZeilenPruefen(frisch, ergebnis.zeilennummern);
    kodierung_ = ergebnis.kodierung;
    stempel_ = ergebnis.stempel;
    frisch.setzeAktuelleZeile(std::min(termine_.aktuelleZeile(), std::max(1, frisch.datenzeilen())));
    frisch.setzeAktuelleSpalte(termine_.aktuelleSpalte());
    return frisch;
}

// One step against a file others may write meanwhile:
// - the file is read as a settled whole under its lock, and the command is
//   applied to what is there;
// - just before the rename the file must still be where and as it was read,
//   else it is read and the command applied again;
// - after the rename the replaced file, still open, is looked at once more:
//   what another program wrote into it after the read is taken as the base
//   of a further write with the command applied again.
// Once a rename has happened the step counts as done, whatever follows.
template <typename Aenderung> auto Terminbuch::schritt(Aenderung &&aenderung)
{
    neueDateiErlaubt();
    aussenGeaendert_ = false;
    neuAngelegt_ = false;
    warnung_.clear();
    // What the book last saw stays its state until the write succeeded: after
    // a failed step a fresh file is noticed again.
    const Dateistempel gesehen = stempel_;
    const Dateikodierung kodierung = kodierung_;
    decltype(aenderung(termine_)) ergebnis{};
    bool gelandet = false;
    std::optional<ZellTabelle> nachgereicht;
    // After the command landed: what came on top of it is reported, not merged.
    const auto nochEinmalGeaendert = [&] {
        return Dateifehler("Die Datei '" + datei_ + "' wurde dabei noch einmal geändert.");
    };
    try {
        for (int runde = 0;; ++runde) {
            if (runde >= 20)
                throw Dateifehler("Die Datei '" + datei_ +
                                  "' wird fortlaufend von einem anderen Programm geändert; es wurde nichts "
                                  "weiter gespeichert.");
            Ladeergebnis gelesen;
            std::optional<ZellTabelle> frisch;
            Lage erwartet = LageAus(stempel_);
            if (nachgereicht) {
                frisch = std::move(nachgereicht);
                nachgereicht.reset();
            } else if (ladezustand_ == Ladezustand::Geladen) {
                ZellTabelle t(Tabellenart::Termine, 4, 1);
                gelesen = GridLaden(t, datei_, heute_, true);
                erwartet = gelesen.stempel.vorhanden ? LageAus(gelesen.kennung) : std::nullopt;
                if (gelesen.stempel.vorhanden && !(gelesen.stempel == stempel_)) {
                    aussenZeilenPruefen(t, gelesen.zeilennummern);
                    kodierung_ = gelesen.kodierung;
                    frisch = std::move(t);
                } else if (!gelesen.stempel.vorhanden && stempel_.vorhanden) {
                    neuAngelegt_ = true;
                }
            } else {
                erwartet = AktuelleLage(datei_);
            }
            const bool aussen = frisch.has_value();
            if (aussen) {
                frisch->setzeAktuelleZeile(
                    std::min(termine_.aktuelleZeile(), std::max(1, frisch->datenzeilen())));
                frisch->setzeAktuelleSpalte(termine_.aktuelleSpalte());
            }
            ZellTabelle neu = aussen ? std::move(*frisch) : termine_;
            ergebnis = aenderung(neu);
            Ersetzung ersetzung;
            try {
                ersetzung = GridSpeichern(neu, tage_, datei_, kodierung_, [&] {
                    if (!(AktuelleLage(datei_) == erwartet))
                        throw Ueberholt{};
                });
            } catch (const Ueberholt &) {
                // Once the command is on disk, what is there now may already
                // hold it (another program read the book's file): applied
                // again, it would be there twice.
                if (gelandet)
                    throw nochEinmalGeaendert();
                continue;
            }
            gelandet = true;
            stempel_ = ersetzung.stempel;
            termine_ = std::move(neu);
            ladezustand_ = Ladezustand::Geladen;
            aussenGeaendert_ = aussenGeaendert_ || aussen;
            if (!ersetzung.warnung.empty())
                warnung_ = ersetzung.warnung;

            // What the rename replaced, when it is not the file as the book
            // expected it: written to after the read (appended, or rewritten
            // in place by an editor), or another file put in its place after
            // the last look, which the exchange handed back.
            const int ersetzt = ersetzung.ersetzt.fd() >= 0 ? ersetzung.ersetzt.fd() : gelesen.offen.fd();
            if (ersetzt < 0 || !erwartet)
                break;
            struct stat alt {};
            if (::fstat(ersetzt, &alt) != 0 || LageAus(KennungAus(alt)) == erwartet)
                break;
            // A round that did not read the file replaced one that already
            // held the command (or a refused file): the command applied
            // again would be there twice, so what came is only reported.
            if (gelesen.offen.fd() < 0)
                throw nochEinmalGeaendert();
            ZellTabelle t(Tabellenart::Termine, 4, 1);
            const Ladeergebnis inhalt = GridLadenAus(t, ersetzt, datei_, heute_);
            aussenZeilenPruefen(t, inhalt.zeilennummern);
            nachgereicht = std::move(t);
        }
        // The calendar folder takes over what this step changed; a step it
        // makes itself must not hide what this one found.
        if (nachSchritt_) {
            const bool aussen = aussenGeaendert_;
            nachSchritt_();
            aussenGeaendert_ = aussen;
        }
    } catch (...) {
        if (!gelandet) {
            stempel_ = gesehen;
            kodierung_ = kodierung;
            throw;
        }
        // The command itself is on disk; only what arrived meanwhile could
        // not be merged. Said, not thrown: a retry would do it twice.
        try {
            throw;
        } catch (const std::exception &e) {
            warnung_ =
                std::string("Gespeichert. Was ein anderes Programm währenddessen in die Datei schrieb, "
                            "konnte nicht übernommen werden: ") +
                e.what();
        }
    }
    return ergebnis;
}

namespace {

// The row that holds `eintrag`, `bevorzugt` first: equal rows cannot be told
// apart, so any of them is the one.
std::optional<int> Finden(const ZellTabelle &t, const Zeile &eintrag, int bevorzugt)
{
    if (bevorzugt >= 1 && bevorzugt < t.zeilenzahl() && t.zeile(bevorzugt) == eintrag)
        return bevorzugt;
    const auto &zeilen = t.zeilen();
    for (size_t r = 1; r < zeilen.size(); ++r)
        if (zeilen[r] == eintrag)
            return static_cast<int>(r);
    return std::nullopt;
}

} // namespace

void Terminbuch::neuBeginnen()
{
    modus_ = Eingabemodus::Neu;
}

const Zeile &Terminbuch::aktuellerEintrag() const
{
    const int r = termine_.aktuelleZeile();
    if (r < 1 || r >= termine_.zeilenzahl())
        throw Hinweis("Es ist kein Termin ausgewählt.");
    return termine_.zeile(r);
}

void Terminbuch::aendernBeginnen()
{
    gewaehlt_ = aktuellerEintrag();
    gewaehlteZeile_ = termine_.aktuelleZeile();
    modus_ = Eingabemodus::Aendern;
}

void Terminbuch::eingabeBeenden()
{
    modus_ = Eingabemodus::Keiner;
}

Eingabemodus Terminbuch::eintragSpeichern(const Termineingabe &roh)
{
    if (modus_ == Eingabemodus::Keiner)
        throw Hinweis("Es ist kein Termin zum Speichern geöffnet: erst \"neu\" oder \"ändern\" wählen.");
    Termineingabe eingabe = roh;
    eingabe.information = OhneSteuerzeichen(eingabe.information);
    eingabe.frist = OhneSteuerzeichen(eingabe.frist);
    if (eingabe.information.empty())
        throw Hinweis("Es fehlen Angaben");
    FristPruefen(eingabe.frist);
    KeinZeilenumbruch(eingabe.information);
    if (eingabe.datum < ErsterKalendertag() || eingabe.datum > LetzterKalendertag())
        throw Hinweis("Das Datum muss zwischen dem " + DatumText(ErsterKalendertag()) + " und dem " +
                      DatumText(LetzterKalendertag()) + " liegen.");
    const Zeile eintrag{DatumText(eingabe.datum), eingabe.geburtstag ? KennungGeburtstag : KennungTermin,
                        eingabe.frist, Feldtext(eingabe.information)};

    const Eingabemodus modus = modus_;
    schritt([&](ZellTabelle &t) {
        int r = 0;
        if (modus == Eingabemodus::Neu) {
            t.setzeZeilenzahl(t.zeilenzahl() + 1);
            r = t.zeilenzahl() - 1;
        } else {
            const std::optional<int> gefunden = Finden(t, gewaehlt_, gewaehlteZeile_);
            if (!gefunden)
                throw Hinweis("Der Termin, der geändert werden sollte, ist nicht mehr vorhanden.");
            r = *gefunden;
        }
        t.zeile(r) = eintrag;
        GridSortieren(t, Spalte::Information, 1, basis_);
        return 0;
    });
    modus_ = Eingabemodus::Keiner;
    return modus;
}

void Terminbuch::loeschen(const Zeile &eintrag)
{
    const int bevorzugt = termine_.aktuelleZeile();
    schritt([&](ZellTabelle &t) {
        const std::optional<int> r = Finden(t, eintrag, bevorzugt);
        if (!r)
            throw Hinweis("Der Termin, der gelöscht werden sollte, ist nicht mehr vorhanden.");
        GridZeileLoeschen(t, *r);
        AktuelleZeileBegrenzen(t);
        return 0;
    });
}

int Terminbuch::alteLoeschen(Tag heute)
{
    if (AlteTermineZaehlen(termine_, heute) == 0)
        return 0;
    return schritt([&](ZellTabelle &t) {
        const int n = AlteTermineLoeschen(t, heute);
        AktuelleZeileBegrenzen(t);
        return n;
    });
}

int Terminbuch::serieAnlegen(const Serie &roh, int sortModus)
{
    Serie serie = roh;
    serie.information = OhneSteuerzeichen(serie.information);
    serie.frist = OhneSteuerzeichen(serie.frist);
    // Information of spaces alone would make entries that say only " [zykl.]".
    if (Beschnitten(serie.information).empty())
        throw Hinweis("Es fehlen Angaben");
    FristPruefen(serie.frist);
    KeinZeilenumbruch(serie.information);
    switch (SeriePruefen(serie)) {
    case Serienfehler::Keiner:
        break;
    case Serienfehler::ZuViele:
        throw Hinweis("Die Zyklenanzahl " + std::to_string(serie.anzahl) + " ist zu groß: höchstens " +
                      std::to_string(MaxZyklen) + " Termine auf einmal.");
    case Serienfehler::AusserhalbKalender:
        throw Hinweis("Die Terminfolge reicht über den Kalender hinaus (Jahre " +
                      std::to_string(KalenderJahrMin) + " bis " + std::to_string(KalenderJahrMax) + ").");
    }
    const std::vector<Zeile> zeilen = SerienZeilen(serie);
    return schritt([&](ZellTabelle &t) {
        ZeilenAnhaengen(t, zeilen);
        GridSortieren(t, Spalte::Information, sortModus, basis_);
        return static_cast<int>(zeilen.size());
    });
}

Abgleich Terminbuch::importieren(Importergebnis import)
{
    const auto daten = [](const ZellTabelle &t) {
        return std::span<const Zeile>(t.zeilen()).subspan(t.zeilenzahl() > 0 ? 1 : 0);
    };
    Abgleich vorab = Abgleichen(daten(termine_), import);
    if (vorab.neu.empty() && !aussenGeaendertSeit())
        return vorab;
    return schritt([&](ZellTabelle &t) {
        // Compared again: the file may have changed outside meanwhile. A
        // step may apply the command more than once, so the import stays.
        Abgleich abgleich = Abgleichen(daten(t), import);
        ZeilenAnhaengen(t, abgleich.neu);
        GridSortieren(t, Spalte::Information, 1, basis_);
        return abgleich;
    });
}

Abgleich Terminbuch::importierenAus(const std::string &pfad, Tag heute)
{
    return importieren(ImportAusDatei(pfad, heute));
}

std::string Terminbuch::kalender(std::time_t jetzt) const
{
    return KalenderExportieren(std::span<const Zeile>(termine_.zeilen()).subspan(1), jetzt);
}

void Terminbuch::exportieren(const std::string &pfad, std::time_t jetzt) const
{
    // The calendar replaces only a calendar, an empty file or nothing: a
    // slip of the name must not cost the data file or any other document.
    struct stat ziel {
    }, daten{};
    if (::stat(pfad.c_str(), &ziel) == 0) {
        if (::stat(datei_.c_str(), &daten) == 0 && ziel.st_dev == daten.st_dev && ziel.st_ino == daten.st_ino)
            throw Hinweis("'" + pfad +
                          "' ist die Datendatei der Termine; der Kalender wird nicht über sie "
                          "geschrieben. Bitte einen anderen Dateinamen wählen.");
        if (S_ISREG(ziel.st_mode) && ziel.st_size > 0 && !IstKalenderdatei(pfad))
            throw Hinweis("'" + pfad +
                          "' ist keine iCalendar-Datei und wird nicht überschrieben. Bitte einen "
                          "anderen Dateinamen wählen.");
    }
    AtomarErsetzen(pfad, {kalender(jetzt)});
}

void Terminbuch::sortieren(int spalte, int sortModus)
{
    GridSortieren(termine_, spalte, sortModus, basis_);
}

bool Terminbuch::ende()
{
    if (ladezustand_ == Ladezustand::Abgelehnt && !neueDateiBestaetigt_)
        return false;
    // Rows another program saved meanwhile stay; the days setting is ours.
    schritt([](ZellTabelle &) { return 0; });
    return true;
}

bool Terminbuch::aussenGeaendertSeit() const
{
    return ladezustand_ == Ladezustand::Geladen && !(StempelLesen(datei_) == stempel_);
}

bool Terminbuch::uebernehmen(const std::function<bool(ZellTabelle &)> &aenderung)
{
    if (ladezustand_ != Ladezustand::Geladen)
        throw Hinweis(Basisname(datei_) + " wurde nicht geladen; es wird nichts abgeglichen.");
    struct Unveraendert {};
    bool geaendert = false;
    try {
        schritt([&](ZellTabelle &t) {
            geaendert = aenderung(t);
            if (!geaendert)
                throw Unveraendert{};
            return 0;
        });
    } catch (const Unveraendert &) {
        // Nothing to write; what another program saved meanwhile is taken in.
        neuLadenFallsGeaendert();
    }
    return geaendert;
}

bool Terminbuch::neuLadenFallsGeaendert()
{
    if (ladezustand_ == Ladezustand::Abgelehnt) {
        // Repaired outside: loaded as at the start, before a first change
        // could put it aside as unreadable.
        if (neueDateiBestaetigt_)
            return false;
        const Dateistempel jetzt = StempelLesen(datei_);
        if (!jetzt.vorhanden || jetzt == abgelehnt_)
            return false;
        laden(heute_);
        return true;
    }
    std::optional<ZellTabelle> frisch = frischeTabelle();
    if (!frisch)
        return false;
    termine_ = std::move(*frisch);
    return true;
}

} // namespace rimbel
