#include "ansicht/hauptansicht.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "data/fehler.h"
#include "data/sortieren.h"
#include "data/suche.h"
#include "data/termin.h"
#include "data/textregeln.h"
#include "faelle/austauschfaelle.h"
#include "reminders/bereinigen.h"
#include "system/dateien.h"
#include "system/installation.h"

namespace rimbel {

namespace {

std::string Status(std::string_view text)
{
    return std::string(Trenner).append(text);
}

std::string AbgleichNotiz(const Vdirbegleiter::Stand &stand)
{
    if (stand.fehlgeschlagen)
        return Status("Kalenderordner nicht abgeglichen");
    return Status(stand.hinweise ? "Kalenderordner abgeglichen, mit Hinweisen"
                                 : "Kalenderordner abgeglichen");
}

std::string AbgleichBericht(const std::string &datei, const std::string &ordner,
                            const Vdirbegleiter::Stand &stand)
{
    std::string text = Basisname(datei) + " wird mit dem Kalenderordner " + ordner +
                       " abgeglichen, nach jeder Änderung hier und dort.\n\n";
    if (stand.laeufe == 0)
        return text + "Seit dem Start war kein Abgleich nötig.";
    std::tm zeit{};
    localtime_r(&stand.zeit, &zeit);
    char uhrzeit[16];
    std::strftime(uhrzeit, sizeof uhrzeit, "%H:%M", &zeit);
    return text + "Letzter Abgleich um " + uhrzeit + " Uhr:\n" + stand.bericht;
}

// What the watcher found changed: the data file, the calendar folder, or both.
std::string AussenText(const std::string &datei, bool dateiNeu, const std::string &ordner, bool ordnerNeu)
{
    if (!ordnerNeu)
        return AussenGeaendertText(datei);
    const std::string kalender = "Kalenderordner " + Basisname(ordner);
    if (!dateiNeu)
        return Status("Änderungen aus dem " + kalender + " übernommen");
    return Status(Basisname(datei) + " und der " + kalender + " wurden außerhalb geändert und neu geladen");
}

} // namespace

// Brackets a change of one table for the views over it and its current
// cell; closes also when the change throws.
class Hauptansicht::Klammer {
  public:
    Klammer(Hauptansicht &ansicht, Tabellenwahl tabelle) : ansicht_(ansicht), tabelle_(tabelle)
    {
        if (ansicht_.beobachter_)
            ansicht_.beobachter_->vorAenderung(tabelle_);
    }
    ~Klammer()
    {
        ansicht_.auswahlFolgen(tabelle_, neueReihenfolge_);
        if (ansicht_.beobachter_)
            ansicht_.beobachter_->nachAenderung(tabelle_);
    }
    Klammer(const Klammer &) = delete;
    Klammer &operator=(const Klammer &) = delete;

    // The change put the rows in a new order.
    void neueReihenfolge() { neueReihenfolge_ = true; }

  private:
    Hauptansicht &ansicht_;
    Tabellenwahl tabelle_;
    bool neueReihenfolge_ = false;
};

// While it lives, what the calendar folder and the address book have to tell
// goes into `hinweis`, for the command's result.
class Hauptansicht::Sammlung {
  public:
    explicit Sammlung(Hauptansicht &ansicht)
        : ansicht_(ansicht), vorher_(std::exchange(ansicht.sammlung_, &hinweis))
    {
    }
    ~Sammlung()
    {
        ansicht_.sammlung_ = vorher_;
        if (vorher_)
            vorher_->folgen(hinweis);
    }
    Sammlung(const Sammlung &) = delete;
    Sammlung &operator=(const Sammlung &) = delete;

    Ordnerhinweis hinweis;

  private:
    Hauptansicht &ansicht_;
    Ordnerhinweis *vorher_;
};

Hauptansicht::Hauptansicht(const Uhr &uhr, std::string datei)
    : uhr_(uhr), buch_(std::move(datei)), heute_(uhr.heute())
{
    // The window's days until a file says otherwise; a new file after a
    // refused load starts with them.
    buch_.setzeTage(TageVorgabe);
}

Ansichtszustand Hauptansicht::zustand() const
{
    Ansichtszustand z;
    z.eingerichtet = eingerichtet_;
    z.ansicht = ansicht_;
    z.rueckschau = rueckschau_;
    z.richtung = rueckschau_ ? "Rückschau" : "Vorschau";
    z.tageText = rueckschau_ ? "Tage zurück" : "Tage voraus";
    const bool erinnerungen = ansicht_ == Ansicht::Erinnerungen;
    z.bearbeiten = erinnerungen ? "T. bearbeiten" : "bearb. Ende";
    z.tage = buch_.tage();
    z.richtungAktiv = erinnerungen;
    z.endeAktiv = erinnerungen;
    z.bereinigenAktiv = !erinnerungen;
    z.neuSichtbar = !erinnerungen && neuSichtbar_;
    z.aendernSichtbar = !erinnerungen && aendernSichtbar_;
    z.loeschenSichtbar = !erinnerungen && loeschenSichtbar_;
    z.eingabeOffen = !erinnerungen && eingabeOffen_;
    z.weiterSuchenAktiv = weiterSuchenAktiv_;
    z.felderAktiv = felderAktiv_;
    z.geburtstagAktiv = geburtstagAktiv_;
    z.beschriftungenAktiv = beschriftungenAktiv_;
    z.kalenderordner = kalenderordner_.ordner();
    if (!z.kalenderordner.empty())
        z.abgleichBericht =
            AbgleichBericht(buch_.datei(), z.kalenderordner, kalenderordner_.letzterAbgleich());
    z.adressbuch = adressbuch_.ordner();
    if (!z.adressbuch.empty())
        z.adressbuchBericht = Basisname(buch_.datei()) + " folgt den Geburtstagen im Adressbuch " +
                              z.adressbuch + ".\n\n" + AdressbuchRegel();
    z.felder = felder_;
    z.felderStand = felderStand_;
    // The delete question goes to the status line too, as one line.
    z.status = ZeilenumbruchAlsLeerzeichen(status_);
    z.heute = heute_;
    return z;
}

void Hauptansicht::felderSetzen(Felderinhalt felder)
{
    felder_ = std::move(felder);
    ++felderStand_;
}

// ---------------------------------------------------------------- lists

void Hauptansicht::listeZeigen()
{
    Listenergebnis ergebnis;
    {
        Klammer klammer(*this, Tabellenwahl::Liste);
        ergebnis = ListeZeigen(buch_.termine(), liste_, buch_.tage(), rueckschau_, AlsZahl(sortmodus_),
                               uhr_.heute());
        klammer.neueReihenfolge();
    }
    listenart_ = Listenart::Tage;
    status_ = std::move(ergebnis.status);
}

void Hauptansicht::listeErneuern()
{
    // The start list keeps the days list beneath it when nothing is due, as
    // at start.
    const Listenart art = listenart_;
    listeZeigen();
    if (art == Listenart::Start)
        startlisteZeigen(false, false);
}

void Hauptansicht::startlisteZeigen(bool autoRegel, bool autoStart)
{
    Listenergebnis ergebnis;
    {
        Klammer klammer(*this, Tabellenwahl::Liste);
        ergebnis = StartlisteZeigen(buch_.termine(), liste_, AlsZahl(sortmodus_), uhr_.heute());
        klammer.neueReihenfolge();
    }
    listenart_ = Listenart::Start;
    status_ = ergebnis.status;
    if (autoRegel && autoStart && !EtwasFaellig(ergebnis))
        beenden_ = true;
}

bool Hauptansicht::etwasFaellig() const
{
    Erinnerungsliste probe;
    try {
        return EtwasFaellig(StartlisteZeigen(buch_.termine(), probe, AlsZahl(sortmodus_), uhr_.heute()));
    } catch (const std::exception &) {
        // A date the list cannot read is worth showing, as at a start.
        return true;
    }
}

// ---------------------------------------------------------------- views

void Hauptansicht::erinnerungsansicht()
{
    eingerichtet_ = true;
    ansicht_ = Ansicht::Erinnerungen;
    eingabeOffen_ = false;
    neuSichtbar_ = aendernSichtbar_ = loeschenSichtbar_ = false;
    weiterSuchenAktiv_ = false;
    felderAktiv_ = false;
    geburtstagAktiv_ = false;
    beschriftungenAktiv_ = false;
    felderSetzen({.datum = uhr_.heute(), .frist = "", .information = "", .suchwort = ""});
}

void Hauptansicht::bearbeitungsansicht()
{
    eingerichtet_ = true;
    ansicht_ = Ansicht::Bearbeiten;
    neuSichtbar_ = aendernSichtbar_ = loeschenSichtbar_ = true;
}

Ordnerhinweis Hauptansicht::starten(bool autoStart)
{
    Sammlung sammlung(*this);
    rueckschau_ = false;
    sortmodus_ = Sortmodus::Anfang;
    heute_ = uhr_.heute();
    geladen_ = false;
    try {
        Klammer klammer(*this, Tabellenwahl::Termine);
        buch_.laden(uhr_.heute());
        // What the calendar folder and the address book got meanwhile counts
        // for the start-up list.
        einnehmen();
    } catch (...) {
        // A new file, if the user asks for one, keeps the days shown: a
        // refused load leaves the book's setting as it was.
        // A refused load still leaves a whole window: the reminder view over
        // the empty table, and the status line says the file was not loaded.
        erinnerungsansicht();
        listeZeigen();
        status_ = NichtGeladenText(buch_.datei());
        throw;
    }
    listeZeigen();
    geladen_ = true;
    erinnerungsansicht();
    listeZeigen();
    sortmodus_ = Sortmodus::Anfang;
    startlisteZeigen(true, autoStart);
    return sammlung.hinweis;
}

void Hauptansicht::richtungWechseln()
{
    if (rueckschau_) {
        rueckschau_ = false;
    } else {
        status_ = Status("Rückschau aktiv");
        rueckschau_ = true;
    }
    listeZeigen();
}

void Hauptansicht::tageAendern(int tage)
{
    buch_.setzeTage(tage);
    sortmodus_ = Sortmodus::Anfang;
    if (geladen_)
        listeZeigen();
}

void Hauptansicht::ansichtWechseln()
{
    if (ansicht_ == Ansicht::Bearbeiten) {
        // Back to the reminder view, always looking ahead.
        erinnerungsansicht();
        rueckschau_ = true;
        richtungWechseln();
        return;
    }
    status_ = Status("Termine barbeiten ist aktiv");
    bearbeitungsansicht();
}

void Hauptansicht::mausLos(Tabellenwahl tabelle, std::optional<int> spalte)
{
    // Every release over a grid flips the direction, also one in the rows.
    sortmodus_ = sortmodus_ == Sortmodus::Aufsteigend ? Sortmodus::Absteigend : Sortmodus::Aufsteigend;
    if (!spalte)
        return;
    if (tabelle == Tabellenwahl::Termine) {
        const int s = *spalte == LinksVomGitter ? Spalte::Information : *spalte;
        // A sort writes nothing, so it has nothing to tell.
        buchAendern(
            [&](Terminbuch &b) {
                b.sortieren(s, AlsZahl(sortmodus_));
                return Schrittergebnis<>();
            },
            Reihenfolge::Neu);
        return;
    }
    Klammer klammer(*this, Tabellenwahl::Liste);
    GridSortieren(liste_, *spalte == LinksVomGitter ? 0 : *spalte, AlsZahl(sortmodus_));
    klammer.neueReihenfolge();
}

// ---------------------------------------------------------------- entries

const Termineintrag &Hauptansicht::aktuellerEintrag() const
{
    const Termintabelle &t = buch_.termine();
    const int r = termineWahl_.zeile;
    if (r < 0 || r >= t.anzahl())
        throw Unausfuehrbar("Es ist kein Termin ausgewählt.");
    return t[r];
}

void Hauptansicht::neu()
{
    eingabemodus_ = Eingabemodus::Neu;
    geburtstagAktiv_ = true;
    beschriftungenAktiv_ = true;
    felderSetzen({.geburtstag = false, .frist = "7", .information = ""});
    felderAktiv_ = true;
    eingabeOffen_ = true;
    loeschenSichtbar_ = aendernSichtbar_ = false;
    status_ = Status("neuer Termin entsteht");
}

void Hauptansicht::aendern()
{
    const Termineintrag &eintrag = aktuellerEintrag();
    gewaehlt_ = eintrag.texte();
    gewaehlteZeile_ = termineWahl_.zeile;
    eingabemodus_ = Eingabemodus::Aendern;
    Tag datum = 0;
    try {
        datum = eintrag.datum();
    } catch (...) {
        // A date that does not convert opens nothing.
        eingabemodus_ = Eingabemodus::Keiner;
        throw;
    }
    felderSetzen({.datum = datum,
                  .geburtstag = eintrag.geburtstag(),
                  .frist = eintrag.text(Spalte::Frist),
                  .information = eintrag.information()});
    felderAktiv_ = geburtstagAktiv_ = beschriftungenAktiv_ = true;
    eingabeOffen_ = true;
    neuSichtbar_ = loeschenSichtbar_ = false;
    status_ = Status("aktuellen Termin ändern");
}

Fensterergebnis<Fensterhinweise> Hauptansicht::ok(const Termineingabe &eingabe)
{
    if (eingabemodus_ == Eingabemodus::Keiner)
        throw Unausfuehrbar("Es ist kein Termin zum Speichern geöffnet: erst \"neu\" oder \"ändern\" wählen.");
    const Eingabemodus modus = eingabemodus_;
    // Written before it is shown: a failed save leaves the table, the status
    // line and the open entry as they were, so "ok" can simply be repeated.
    Fensterergebnis<Fensterhinweise> ergebnis = buchAendern(
        [&](Terminbuch &b) {
            return modus == Eingabemodus::Neu ? b.eintragHinzufuegen(eingabe)
                                              : b.eintragErsetzen(gewaehlt_, gewaehlteZeile_, eingabe);
        },
        Reihenfolge::NeuWennGeschrieben);
    eingabemodus_ = Eingabemodus::Keiner;
    sortmodus_ = Sortmodus::Aufsteigend;
    // The text as stored, so what the field shows is what the table holds.
    felderSetzen({.information = GespeicherteInformation(eingabe.information)});
    if (modus == Eingabemodus::Neu) {
        loeschenSichtbar_ = aendernSichtbar_ = true;
        status_ =
            Status("neuer Termin gesichert, jetzt insgesamt " + std::to_string(buch_.termine().anzahl()));
    } else {
        status_ = Status("geänderter Termin gesichert");
    }
    eingabeOffen_ = false;
    neuSichtbar_ = loeschenSichtbar_ = true;
    return ergebnis;
}

void Hauptansicht::esc()
{
    eingabemodus_ = Eingabemodus::Keiner;
    eingabeOffen_ = false;
    neuSichtbar_ = loeschenSichtbar_ = aendernSichtbar_ = true;
    geburtstagAktiv_ = false;
    beschriftungenAktiv_ = false;
    felderSetzen({.datum = uhr_.heute(), .geburtstag = false, .frist = "", .information = ""});
    status_ = Status("Termine barbeiten ist aktiv");
}

Fensterergebnis<Fensterhinweise> Hauptansicht::loeschen(const Frage &frage)
{
    // The entry as the user is asked about it: that one goes, wherever it is
    // by the time the answer comes.
    const Zeile eintrag = aktuellerEintrag().texte();
    const std::string text =
        Status(eintrag[Spalte::Datum]) + std::string(Trenner) + eintrag[Spalte::Information];
    const std::string wortlaut = text + "\n\r\n\r" + std::string(19, ' ') + "löschen?";
    status_ = wortlaut;
    if (!frage(wortlaut)) {
        status_ = text + " nicht gelöscht.";
        return {};
    }
    Fensterergebnis<Fensterhinweise> ergebnis =
        buchAendern([&](Terminbuch &b) { return b.loeschen(eintrag); });
    listeZeigen();
    return ergebnis;
}

Fensterergebnis<Fensterhinweise> Hauptansicht::bereinigen(const Frage &frage)
{
    const Tag heute = uhr_.heute();
    const int n = AlteTermineZaehlen(buch_.termine(), heute);
    if (!frage(AlteTermineFrage(n, heute)) || n == 0)
        return {};
    int geloescht = 0;
    Fensterergebnis<Fensterhinweise> ergebnis = buchAendern([&](Terminbuch &b) {
        Schrittergebnis<int> e = b.alteLoeschen(heute);
        geloescht = e.wert;
        return OhneWert(std::move(e));
    });
    listeZeigen();
    if (geloescht > 0)
        status_ = AlteTermineGeloescht(geloescht);
    return ergebnis;
}

Fensterergebnis<Fensterhinweise> Hauptansicht::serieAnlegen(const Serie &serie)
{
    return buchAendern([&](Terminbuch &b) { return OhneWert(b.serieAnlegen(serie, AlsZahl(sortmodus_))); },
                       Reihenfolge::NeuWennGeschrieben);
}

// ---------------------------------------------------------------- search

void Hauptansicht::trefferZeigen(int zeile, int spalte)
{
    termineWahl_ = {zeile, spalte};
    suchspalte_ = spalte;
    if (beobachter_)
        beobachter_->auswahlGeaendert(Tabellenwahl::Termine);
}

Suchergebnis Hauptansicht::suchen(const std::string &wort)
{
    if (wort.empty())
        return Suchergebnis::Leer;
    if (ansicht_ != Ansicht::Bearbeiten)
        ansichtWechseln();
    if (const auto treffer = Suchen(buch_.termine(), wort, 0, 0)) {
        trefferZeigen(treffer->zeile, treffer->spalte);
        weiterSuchenAktiv_ = true;
        return Suchergebnis::Gefunden;
    }
    weiterSuchenAktiv_ = false;
    return Suchergebnis::NichtGefunden;
}

bool Hauptansicht::weiterSuchen(const std::string &wort)
{
    if (const auto treffer = WeiterSuchen(buch_.termine(), wort, {suchspalte_, termineWahl_.zeile})) {
        trefferZeigen(treffer->zeile, treffer->spalte);
        return true;
    }
    weiterSuchenAktiv_ = false;
    return false;
}

// ---------------------------------------------------------------- outside

bool Hauptansicht::tagPruefen()
{
    const Tag heute = uhr_.heute();
    if (heute == heute_)
        return false;
    heute_ = heute;
    // An entry being typed keeps its date.
    if (!(eingabeOffen_ && ansicht_ == Ansicht::Bearbeiten))
        felderSetzen({.datum = heute});
    if (ansicht_ == Ansicht::Bearbeiten || !geladen_)
        return true;
    // As at start, but a window that is open stays open.
    rueckschau_ = false;
    sortmodus_ = Sortmodus::Anfang;
    listeZeigen();
    startlisteZeigen(false, false);
    return true;
}

Fensterergebnis<bool> Hauptansicht::aussenPruefen()
{
    Sammlung sammlung(*this);
    const std::string kalenderfehlerZuvor = kalenderordner_.fehler();
    const std::string adressbuchfehlerZuvor = adressbuch_.fehler();
    const bool warAbgelehnt = buch_.ladezustand() == Ladezustand::Abgelehnt;
    // A late writer's rows are merged here, unasked: what could not be taken
    // over goes to the status line.
    std::vector<std::string> warnungen;
    bool dateiNeu = false, ordnerNeu = false, adressbuchNeu = false;
    try {
        Klammer klammer(*this, Tabellenwahl::Termine);
        Schrittergebnis<bool> neu = buch_.neuLadenFallsGeaendert();
        dateiNeu = neu.wert;
        warnungen = std::move(neu.warnungen);
        // The address book's step takes the calendar folder along.
        const Eingenommen eingenommen = einnehmen();
        adressbuchNeu = eingenommen.adressbuch.geaendert;
        ordnerNeu = eingenommen.kalenderordner.geaendert;
        for (const Einnahme *e : {&eingenommen.adressbuch, &eingenommen.kalenderordner})
            warnungen.insert(warnungen.end(), e->warnungen.begin(), e->warnungen.end());
        // A folder that fails is tried again with every look, also each time
        // the window is activated; the mirror or reading that failed first
        // told why. Told again, the same message would come back with every
        // activation, also the one as its box closes.
        const auto schonGesagt = [](const std::string &zuvor, const std::string &jetzt, std::string &hinweis) {
            if (!zuvor.empty() && jetzt == zuvor && hinweis == zuvor)
                hinweis.clear();
        };
        schonGesagt(kalenderfehlerZuvor, kalenderordner_.fehler(), sammlung.hinweis.kalenderordner);
        schonGesagt(adressbuchfehlerZuvor, adressbuch_.fehler(), sammlung.hinweis.adressbuch);
    } catch (const std::exception &e) {
        // Nobody asked: what the watcher found goes to the status line, the
        // next command reports it in full.
        status_ = std::string(Trenner) + e.what();
        return {false, sammlung.hinweis};
    }
    if (!dateiNeu && !ordnerNeu && !adressbuchNeu)
        return {false, sammlung.hinweis};
    if (warAbgelehnt) {
        // Repaired outside: shown as after a start, with the file's days.
        geladen_ = true;
        if (ansicht_ != Ansicht::Bearbeiten)
            listeErneuern();
        status_ = std::string(Trenner) + Basisname(buch_.datei()) + " wurde geladen";
        return {true, sammlung.hinweis};
    }
    // The entry fields keep what is being typed; "ok" finds its entry by
    // content in the fresh table. The list is built anew also while hidden,
    // so nothing reads a stale one.
    listeErneuern();
    status_ = dateiNeu || ordnerNeu ? AussenText(buch_.datei(), dateiNeu, kalenderordner_.ordner(), ordnerNeu)
                                    : Status("Geburtstage aus dem Adressbuch übernommen");
    for (const std::string &w : warnungen)
        status_ += Status(w);
    return {true, sammlung.hinweis};
}

Fensterergebnis<Fensterhinweise>
Hauptansicht::buchAendern(const std::function<Schrittergebnis<>(Terminbuch &)> &befehl,
                          Reihenfolge reihenfolge)
{
    Sammlung sammlung(*this);
    Schrittergebnis<> befund;
    {
        Klammer klammer(*this, Tabellenwahl::Termine);
        const Dateistempel vorher = buch_.stempel();
        befund = befehl(buch_);
        if (reihenfolge == Reihenfolge::Neu ||
            (reihenfolge == Reihenfolge::NeuWennGeschrieben && !(buch_.stempel() == vorher)))
            klammer.neueReihenfolge();
    }
    if (ansicht_ == Ansicht::Erinnerungen)
        listeErneuern();
    // Only what this command's steps found: a later command that writes
    // nothing has nothing to say about the file.
    if (befund.aussenGeaendert) {
        aussenMeldung_ = true;
        status_ = AussenGeaendertText(buch_.datei());
    }
    Fensterhinweise hinweise;
    if (befund.neuAngelegt)
        hinweise.push_back({NeuAngelegtText(buch_.datei()).substr(Trenner.size()), "Hinweis"});
    // The command is done: the window goes on as after any save, and the
    // user only learns what could still undo it.
    for (std::string &w : befund.warnungen)
        hinweise.push_back({std::move(w), "Warnung"});
    return {std::move(hinweise), sammlung.hinweis};
}

Hauptansicht::Importiert Hauptansicht::importieren(const std::string &pfad)
{
    Importiert importiert;
    Fensterergebnis<Fensterhinweise> ergebnis = buchAendern(
        [&](Terminbuch &b) {
            Schrittergebnis<Dublettenpruefung> e = DateiImportieren(b, pfad, uhr_.heute());
            importiert.pruefung = std::move(e.wert);
            return OhneWert(std::move(e));
        },
        Reihenfolge::NeuWennGeschrieben);
    importiert.hinweise = std::move(ergebnis.wert);
    importiert.ordner = std::move(ergebnis.ordner);
    if (ansicht_ != Ansicht::Bearbeiten)
        ansichtWechseln();
    return importiert;
}

void Hauptansicht::exportieren(const std::string &pfad)
{
    KalenderSchreiben(buch_, pfad, uhr_.jetzt());
    status_ = Status("Kalender exportiert: " + pfad);
}

Fensterhinweise Hauptansicht::selbststartSchalten(Selbststart art, bool ein, const std::string &starter,
                                                  const std::vector<std::string> &gesucht)
{
    const Schaltbericht bericht = SelbststartSchalten(art, ein, starter, Arbeitsverzeichnis());
    return {{Fensterbericht(bericht, gesucht), "Hinweis"}};
}

Selbststartstand Hauptansicht::selbststart() const
{
    try {
        return SelbststartLesen(Arbeitsverzeichnis());
    } catch (const std::exception &) {
        // No readable directory: no entry either.
        return {};
    }
}

Fensterergebnis<bool> Hauptansicht::ende()
{
    Sammlung sammlung(*this);
    // The window closes after it: there is nobody left to warn of the step
    // itself.
    const bool geschrieben = buch_.ende().wert;
    return {geschrieben, sammlung.hinweis};
}

void Hauptansicht::befehlBeendet()
{
    if (std::exchange(aussenMeldung_, false))
        status_ = AussenGeaendertText(buch_.datei());
    // Each mirror is told once, after the command's text; the note of an
    // earlier one still on the line gives way to it.
    const Vdirbegleiter::Stand &abgleich = kalenderordner_.letzterAbgleich();
    if (abgleich.laeufe != gezeigteAbgleiche_) {
        gezeigteAbgleiche_ = abgleich.laeufe;
        if (!abgleichNotiz_.empty() && status_.ends_with(abgleichNotiz_))
            status_.resize(status_.size() - abgleichNotiz_.size());
        abgleichNotiz_ = AbgleichNotiz(abgleich);
        status_ += abgleichNotiz_;
    }
}

Eingenommen Hauptansicht::einnehmen()
{
    Eingenommen eingenommen = Einnehmen(adressbuch_, kalenderordner_);
    if (sammlung_)
        sammlung_->folgen({.kalenderordner = eingenommen.kalenderordner.meldung,
                           .adressbuch = eingenommen.adressbuch.meldung});
    return eingenommen;
}

void Hauptansicht::auswahlSetzen(Tabellenwahl tabelle, int zeile, int spalte)
{
    if (tabelle == Tabellenwahl::Termine) {
        termineWahl_ = {zeile, spalte};
        // A chosen row from the address book says so; the line goes back
        // to what it said once another row is chosen.
        const Kontaktverweis *kontakt = zeile >= 0 && zeile < buch_.termine().anzahl()
                                            ? adressbuch_.kontaktZu(buch_.termine()[zeile].texte())
                                            : nullptr;
        if (kontakt) {
            if (kontaktNotiz_.empty() || status_ != kontaktNotiz_)
                statusVorKontakt_ = status_;
            kontaktNotiz_ = Status("Geburtstag aus dem Adressbuch (" + kontakt->datei +
                                   "); hier geändert wird er ein eigener Eintrag");
            status_ = kontaktNotiz_;
        } else if (!kontaktNotiz_.empty()) {
            if (status_ == kontaktNotiz_)
                status_ = statusVorKontakt_;
            kontaktNotiz_.clear();
        }
        return;
    }
    listeWahl_ = {zeile, spalte};
}

void Hauptansicht::auswahlFolgen(Tabellenwahl tabelle, bool neueReihenfolge)
{
    Zellwahl &wahl = tabelle == Tabellenwahl::Termine ? termineWahl_ : listeWahl_;
    const int zeilen = tabelle == Tabellenwahl::Termine ? buch_.termine().anzahl() : liste_.anzahl();
    if (neueReihenfolge)
        wahl.zeile = 0;
    else if (wahl.zeile >= zeilen)
        wahl.zeile = std::max(0, zeilen - 1);
}

} // namespace rimbel
