#include "buch/terminbuch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <span>
#include <utility>

#include "data/fehler.h"
#include "data/sortieren.h"
#include "data/textregeln.h"
#include "reminders/bereinigen.h"
#include "reminders/erinnerung.h"
#include "system/systemfehler.h"

namespace rimbel {

namespace {

// One rule for an entry and a series: information of spaces alone says
// nothing (a series of it would say only " [zykl.]").
void AngabenPruefen(std::string_view information)
{
    if (Beschnitten(information).empty())
        throw Hinweis("Es fehlen Angaben");
}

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

std::string GespeicherteInformation(std::string_view information)
{
    return Feldtext(OhneSteuerzeichen(information));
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

Schrittzuhoerer &Schrittzuhoerer::operator=(Schrittzuhoerer &&andere) noexcept
{
    if (this != &andere) {
        abmelden();
        buch_ = std::exchange(andere.buch_, nullptr);
        nummer_ = std::exchange(andere.nummer_, 0);
    }
    return *this;
}

void Schrittzuhoerer::abmelden()
{
    if (buch_)
        buch_->zuhoererEntfernen(nummer_);
    buch_ = nullptr;
}

Schrittzuhoerer Terminbuch::nachSchrittAnmelden(std::function<void()> zuhoerer)
{
    const int nummer = naechsterZuhoerer_++;
    zuhoerer_.emplace_back(nummer, std::make_shared<const std::function<void()>>(std::move(zuhoerer)));
    return Schrittzuhoerer(this, nummer);
}

void Terminbuch::zuhoererEntfernen(int nummer)
{
    std::erase_if(zuhoerer_, [nummer](const auto &z) { return z.first == nummer; });
}

void Terminbuch::nachSchrittMelden()
{
    // A listener may register or remove listeners, or make a step whose own
    // listeners run inside this call: the list as it was is told, each one
    // only while it is still registered.
    const auto liste = zuhoerer_;
    for (const auto &eintrag : liste) {
        const auto nummer = eintrag.first;
        if (std::ranges::any_of(zuhoerer_, [nummer](const auto &z) { return z.first == nummer; }))
            (*eintrag.second)();
    }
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
    wechsel_ = {};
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
            // A round on what a replaced file held replaces the book's own
            // last save.
            const bool eigenesErsetzt = nachgereicht.has_value();
            if (nachgereicht) {
                frisch = std::move(nachgereicht);
                nachgereicht.reset();
            } else if (ladezustand_ == Ladezustand::Geladen) {
                ZellTabelle t(Tabellenart::Termine, 4, 1);
                // The file as the book holds it is not parsed again.
                gelesen = GridLaden(t, datei_, heute_, true, &stempel_);
                erwartet = gelesen.stempel.vorhanden ? LageAus(gelesen.kennung) : std::nullopt;
                if (gelesen.stempel.vorhanden && !gelesen.unveraendert) {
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
            // `frisch` stays as read: a writer still busy with the file is
            // compared with it later.
            ZellTabelle neu = aussen ? *frisch : termine_;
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
            ZellTabelle vorher = std::exchange(termine_, std::move(neu));
            ladezustand_ = Ladezustand::Geladen;
            aussenGeaendert_ = aussenGeaendert_ || aussen;
            if (!ersetzung.warnung.empty())
                warnung_ = ersetzung.warnung;

            // What the rename replaced, when it is not the file as the book
            // expected it: written to after the read (appended, or rewritten
            // in place by an editor), or another file put in its place after
            // the last look, which the exchange handed back.
            Dateihandle &ersetztHandle = ersetzung.ersetzt.fd() >= 0 ? ersetzung.ersetzt : gelesen.offen;
            const int ersetzt = ersetztHandle.fd();
            if (ersetzt < 0 || !erwartet)
                break;
            // A program that rewrites the file in place and still holds it
            // open writes on into the replaced file: it is kept until that
            // program is done (nachlaufUebernehmen), with the rows the book
            // took it to hold.
            if ((gelesen.offen.fd() >= 0 || eigenesErsetzt) && ZumSchreibenOffen(ersetzt) == true) {
                const ZellTabelle &basis = aussen && !eigenesErsetzt ? *frisch : vorher;
                nachlaufBehalten(
                    std::move(ersetztHandle),
                    {basis.zeilen().begin() + (basis.zeilenzahl() > 0 ? 1 : 0), basis.zeilen().end()});
                break;
            }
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
        if (!zuhoerer_.empty()) {
            const bool aussen = aussenGeaendert_;
            nachSchrittMelden();
            aussenGeaendert_ = aussen;
        }
    } catch (...) {
        if (!gelandet) {
            stempel_ = gesehen;
            kodierung_ = kodierung;
            // Nothing changed: the calendar folder must not hear of it.
            wechsel_ = {};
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
    AngabenPruefen(eingabe.information);
    FristPruefen(eingabe.frist);
    KeinZeilenumbruch(eingabe.information);
    if (eingabe.datum < ErsterKalendertag() || eingabe.datum > LetzterKalendertag())
        throw Hinweis("Das Datum muss zwischen dem " + DatumText(ErsterKalendertag()) + " und dem " +
                      DatumText(LetzterKalendertag()) + " liegen.");
    const Zeile eintrag{DatumText(eingabe.datum), eingabe.geburtstag ? KennungGeburtstag : KennungTermin,
                        eingabe.frist, GespeicherteInformation(eingabe.information)};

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
        wechsel_ = {};
        if (modus == Eingabemodus::Neu)
            wechsel_.neu = {eintrag};
        else
            wechsel_.geaendert = {{gewaehlt_, eintrag}};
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
    AngabenPruefen(serie.information);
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
        wechsel_.neu = zeilen;
        return static_cast<int>(zeilen.size());
    });
}

Dublettenpruefung Terminbuch::importieren(Importergebnis import)
{
    const auto daten = [](const ZellTabelle &t) {
        return std::span<const Zeile>(t.zeilen()).subspan(t.zeilenzahl() > 0 ? 1 : 0);
    };
    Dublettenpruefung vorab = DublettenPruefen(daten(termine_), import);
    if (vorab.neu.empty() && !aussenGeaendertSeit())
        return vorab;
    return schritt([&](ZellTabelle &t) {
        // Compared again: the file may have changed outside meanwhile. A
        // step may apply the command more than once, so the import stays.
        Dublettenpruefung abgleich = DublettenPruefen(daten(t), import);
        ZeilenAnhaengen(t, abgleich.neu);
        GridSortieren(t, Spalte::Information, 1, basis_);
        wechsel_.neu = abgleich.neu;
        return abgleich;
    });
}

Dublettenpruefung Terminbuch::importierenAus(const std::string &pfad, Tag heute)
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
    // What a program still writes into a replaced file is waited for: after
    // "Ende" nobody would take it over.
    nachlaufUebernehmen(NachlaufGrenzeMs);
    return true;
}

void Terminbuch::nachlaufBehalten(Dateihandle datei, std::vector<Zeile> gelesen)
{
    if (!waechter_)
        waechter_ = std::make_unique<Schreibwaechter>();
    // Without a watch the file is still looked at with every command and
    // whenever the window checks the file.
    waechter_->beobachten(datei.fd());
    struct stat st {};
    ::fstat(datei.fd(), &st);
    nachlaeufe_.push_back(
        {std::move(datei), std::move(gelesen), KennungAus(st), std::chrono::steady_clock::now()});
}

namespace {

// The rows of `b` that `a` lacks, as often as they are missing.
std::vector<Zeile> Fehlende(std::vector<Zeile> a, std::vector<Zeile> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<Zeile> fehlend;
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(fehlend));
    return fehlend;
}

} // namespace

bool Terminbuch::nachlaufUebernehmen(int wartenMs)
{
    using Uhr = std::chrono::steady_clock;
    const auto ende = Uhr::now() + std::chrono::milliseconds(wartenMs);
    std::vector<Nachlauf> fertig;
    std::string nochOffen;
    for (;;) {
        if (waechter_)
            waechter_->abholen();
        const auto jetzt = Uhr::now();
        for (size_t i = 0; i < nachlaeufe_.size();) {
            Nachlauf &n = nachlaeufe_[i];
            struct stat st {};
            if (::fstat(n.datei.fd(), &st) == 0 && !(KennungAus(st) == n.zuletzt)) {
                n.zuletzt = KennungAus(st);
                n.geaendert = jetzt;
            }
            const bool offen = ZumSchreibenOffen(n.datei.fd()) == true;
            const bool ruhig = jetzt - n.geaendert >= std::chrono::milliseconds(NachlaufRuheMs);
            if (offen && !(wartenMs > 0 && (ruhig || jetzt >= ende))) {
                ++i;
                continue;
            }
            if (offen)
                nochOffen = Basisname(datei_);
            if (waechter_)
                waechter_->vergessen(n.datei.fd());
            fertig.push_back(std::move(n));
            nachlaeufe_.erase(nachlaeufe_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (nachlaeufe_.empty() || wartenMs <= 0 || Uhr::now() >= ende)
            break;
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - Uhr::now()).count();
        // A writer that closes the file is told by inotify; the time only
        // counts the quiet.
        if (waechter_ && waechter_->melder() >= 0)
            waechter_->warten(static_cast<int>(std::min<long long>(rest, 1000)));
        else
            ::usleep(static_cast<useconds_t>(std::min<long long>(rest, 100)) * 1000);
    }

    bool geaendert = false;
    std::string warnung;
    for (Nachlauf &n : fertig)
        try {
            ZellTabelle t(Tabellenart::Termine, 4, 1);
            const Ladeergebnis inhalt = GridLadenAus(t, n.datei.fd(), datei_, heute_);
            aussenZeilenPruefen(t, inhalt.zeilennummern);
            const std::vector<Zeile> jetzt(t.zeilen().begin() + 1, t.zeilen().end());
            const std::vector<Zeile> dazu = Fehlende(n.gelesen, jetzt);
            const std::vector<Zeile> weg = Fehlende(jetzt, n.gelesen);
            if (dazu.empty() && weg.empty())
                continue;
            schritt([&](ZellTabelle &tabelle) {
                // Only what the other program changed: a row it dropped goes
                // once, where it is still there.
                for (const Zeile &z : weg)
                    if (const std::optional<int> r = Finden(tabelle, z, 0))
                        GridZeileLoeschen(tabelle, *r);
                ZeilenAnhaengen(tabelle, dazu);
                GridSortieren(tabelle, Spalte::Information, 1, basis_);
                AktuelleZeileBegrenzen(tabelle);
                return 0;
            });
            aussenGeaendert_ = true;
            geaendert = true;
            if (!warnung_.empty())
                warnung = warnung_;
        } catch (const std::exception &e) {
            // What the book itself saved is on disk; only the other program's
            // late rows are missing, and that is said.
            warnung =
                std::string("Was ein anderes Programm nach dem Speichern noch in die Datei schrieb, konnte "
                            "nicht übernommen werden: ") +
                e.what();
        }
    if (!nochOffen.empty() && warnung.empty())
        warnung =
            "Ein anderes Programm hält die ersetzte Datei '" + nochOffen +
            "' noch zum Schreiben offen. Was es bis jetzt hineinschrieb, wurde übernommen; was es danach "
            "noch schreibt, geht verloren.";
    if (!warnung.empty())
        warnung_ = warnung;
    return geaendert;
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
    // A kept file whose writer is done now comes first: its step also
    // takes in whatever else changed.
    if (nachlaufUebernehmen())
        return true;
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
