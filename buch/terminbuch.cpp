#include "terminbuch.h"

#include <algorithm>
#include <span>
#include <utility>

#include "bereinigen.h"
#include "erinnerung.h"
#include "sortieren.h"

namespace rimbel {

namespace {

const Tag ErsterTag = TagAusDatum(SerieJahrMin, 1, 1);
const Tag LetzterTag = TagAusDatum(SerieJahrMax, 12, 31);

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
    if (text.find_first_of("\r\n") != std::string::npos)
        throw Hinweis("Der Text darf keinen Zeilenumbruch enthalten.");
}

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
        const Ladeergebnis ergebnis = GridLaden(termine_, datei_, heute);
        tage_ = TageKlammern(ergebnis.tage);
        kodierung_ = ergebnis.kodierung;
        stempel_ = ergebnis.stempel;
        ladezustand_ = Ladezustand::Geladen;
    } catch (...) {
        termine_ = LeereTermine();
        ladezustand_ = Ladezustand::Abgelehnt;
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
    kodierung_ = ergebnis.kodierung;
    stempel_ = ergebnis.stempel;
    frisch.setzeAktuelleZeile(std::min(termine_.aktuelleZeile(), std::max(1, frisch.datenzeilen())));
    frisch.setzeAktuelleSpalte(termine_.aktuelleSpalte());
    return frisch;
}

template <typename Aenderung> auto Terminbuch::schritt(Aenderung &&aenderung)
{
    neueDateiErlaubt();
    aussenGeaendert_ = false;
    // What the book last saw stays its state until the write succeeded: after
    // a failed step a fresh file is noticed again.
    const Dateistempel gesehen = stempel_;
    const Dateikodierung kodierung = kodierung_;
    try {
        std::optional<ZellTabelle> frisch = frischeTabelle();
        const bool aussen = frisch.has_value();
        ZellTabelle neu = aussen ? std::move(*frisch) : termine_;
        auto ergebnis = aenderung(neu);
        stempel_ = GridSpeichern(neu, tage_, datei_, kodierung_);
        termine_ = std::move(neu);
        ladezustand_ = Ladezustand::Geladen;
        if (nachSchritt_)
            nachSchritt_();
        aussenGeaendert_ = aussen;
        return ergebnis;
    } catch (...) {
        stempel_ = gesehen;
        kodierung_ = kodierung;
        throw;
    }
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

Eingabemodus Terminbuch::eintragSpeichern(const Termineingabe &eingabe)
{
    if (modus_ == Eingabemodus::Keiner)
        throw Hinweis("Es ist kein Termin zum Speichern geöffnet: erst \"neu\" oder \"ändern\" wählen.");
    if (eingabe.information.empty())
        throw Hinweis("Es fehlen Angaben");
    FristPruefen(eingabe.frist);
    KeinZeilenumbruch(eingabe.information);
    if (eingabe.datum < ErsterTag || eingabe.datum > LetzterTag)
        throw Hinweis("Das Datum muss zwischen dem " + DatumText(ErsterTag) + " und dem " +
                      DatumText(LetzterTag) + " liegen.");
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

int Terminbuch::serieAnlegen(const Serie &serie, int sortModus)
{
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
                      std::to_string(SerieJahrMin) + " bis " + std::to_string(SerieJahrMax) + ").");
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
        // Compared again: the file may have changed outside meanwhile.
        Abgleich abgleich = Abgleichen(daten(t), std::move(import));
        ZeilenAnhaengen(t, abgleich.neu);
        GridSortieren(t, Spalte::Information, 1, basis_);
        return abgleich;
    });
}

Abgleich Terminbuch::importierenAus(const std::string &pfad)
{
    return importieren(ImportAusDatei(pfad));
}

std::string Terminbuch::kalender(std::time_t jetzt) const
{
    return KalenderExportieren(std::span<const Zeile>(termine_.zeilen()).subspan(1), jetzt);
}

void Terminbuch::exportieren(const std::string &pfad, std::time_t jetzt) const
{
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
    std::optional<ZellTabelle> frisch = frischeTabelle();
    if (!frisch)
        return false;
    termine_ = std::move(*frisch);
    return true;
}

} // namespace rimbel
