#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abgleich/adressbuch.h"
#include "abgleich/vdirabgleich.h"
#include "ansicht/fensterhinweis.h"
#include "buch/terminbuch.h"
#include "data/tabelle.h"
#include "data/uhr.h"
#include "faelle/austauschfaelle.h"
#include "faelle/selbststart.h"
#include "reminders/erinnerung.h"

namespace rimbel {

// The sort direction of the next heading click. The core counts it as 0, 1
// and 2; the first two both sort ascending.
enum class Sortmodus { Anfang = 0, Aufsteigend = 1, Absteigend = 2 };
constexpr int AlsZahl(Sortmodus modus)
{
    return static_cast<int>(modus);
}

enum class Ansicht { Erinnerungen, Bearbeiten };

// What "neu" or "ändern" opened; "ok" follows it.
enum class Eingabemodus { Keiner, Neu, Aendern };

// The days setting of a window whose file has not been read.
inline constexpr int TageVorgabe = 7;

// The two tables the window shows.
enum class Tabellenwahl { Termine, Liste };

// A heading click left of the first column: the tables have different rules
// for it.
inline constexpr int LinksVomGitter = -1;

// The cell of a grid the user has chosen; rows count from 0.
struct Zellwahl {
    int zeile = 0;
    int spalte = 0;
    bool operator==(const Zellwahl &) const = default;
};

// What a command put into the entry fields; a field without a value keeps
// what it shows.
struct Felderinhalt {
    std::optional<Tag> datum = std::nullopt;
    std::optional<bool> geburtstag = std::nullopt;
    std::optional<std::string> frist = std::nullopt;
    std::optional<std::string> information = std::nullopt;
    std::optional<std::string> suchwort = std::nullopt;
    bool operator==(const Felderinhalt &) const = default;
};

// Everything the main window shows that follows from the view state.
struct Ansichtszustand {
    // False until the start-up sequence reached the reminder view: a start
    // that stopped before leaves the controls as designed, and only the
    // status line is shown.
    bool eingerichtet = false;
    Ansicht ansicht = Ansicht::Erinnerungen;
    bool rueckschau = false;
    std::string richtung;   // Button6
    std::string tageText;   // Label4
    std::string bearbeiten; // Button8
    int tage = 7;           // SpinEdit1
    // Button6 and SpinEdit1 enabled, Label4 in the colour of the direction.
    bool richtungAktiv = true;
    bool endeAktiv = true;
    bool neuSichtbar = false;
    bool aendernSichtbar = false;
    bool loeschenSichtbar = false;
    // "ok", "Esc" and the hint about an unknown year of birth.
    bool eingabeOffen = false;
    bool weiterSuchenAktiv = false;
    bool bereinigenAktiv = false;
    // Edit1, Edit2 and the date picker.
    bool felderAktiv = false;
    bool geburtstagAktiv = false;
    // Label2 and Label3 in the active colour.
    bool beschriftungenAktiv = false;
    // The remembered calendar folder (empty without one), named by its menu
    // entry, and what that entry tells: the folder and the last mirror.
    std::string kalenderordner;
    std::string abgleichBericht;
    // The remembered address book (empty without one) and what its entry
    // tells: the folder and what becomes of rows changed here.
    std::string adressbuch;
    std::string adressbuchBericht;
    Felderinhalt felder;
    // Counts the commands that set the entry fields: the window fills them
    // only when it changed, so what the user typed stays otherwise.
    int felderStand = 0;
    std::string status; // one line
    Tag heute = 0;

    bool operator==(const Ansichtszustand &) const = default;
};

// Told around every change of a table, so a view over it can follow. The
// "after" call comes also when the change throws.
class Tabellenbeobachter {
  public:
    virtual ~Tabellenbeobachter() = default;
    virtual void vorAenderung(Tabellenwahl tabelle) = 0;
    virtual void nachAenderung(Tabellenwahl tabelle) = 0;
    // Only the current cell moved (a search hit).
    virtual void auswahlGeaendert(Tabellenwahl tabelle) = 0;
};

enum class Suchergebnis { Leer, Gefunden, NichtGefunden };

// Asks the user; true for OK.
using Frage = std::function<bool(const std::string &frage)>;

// The main window's state without the window: the appointment book, the
// reminder list, the view flags, the status line and the day shown. Each
// command is one step of the window's handlers; the window then shows
// zustand(). Commands throw the core's errors; a command that throws before
// its change leaves the state as it was. A command that has more to tell
// than the status line returns it (Fensterhinweise), and so does one whose
// steps had the calendar folder or the address book looked at (Ordnerhinweis).
class Hauptansicht {
  public:
    Hauptansicht(const Uhr &uhr, std::string datei);

    void setzeBeobachter(Tabellenbeobachter *beobachter) { beobachter_ = beobachter; }

    Ansichtszustand zustand() const;

    const Terminbuch &buch() const { return buch_; }
    // After a refused load the first change asks this whether to start a new
    // file (see Terminbuch::setzeNeueDateiFrage).
    void setzeNeueDateiFrage(std::function<bool()> frage) { buch_.setzeNeueDateiFrage(std::move(frage)); }
    // The remembered calendar folder (empty without one).
    const std::string &kalenderordner() const { return kalenderordner_.ordner(); }
    // The remembered address book (empty without one).
    const std::string &adressbuch() const { return adressbuch_.ordner(); }
    const Erinnerungsliste &liste() const { return liste_; }
    bool rueckschauAktiv() const { return rueckschau_; }
    bool bearbeitenAktiv() const { return ansicht_ == Ansicht::Bearbeiten; }
    bool gridGeladen() const { return geladen_; }
    Sortmodus sortmodus() const { return sortmodus_; }
    // The days setting, kept by the book.
    int tage() const { return buch_.tage(); }
    const std::string &status() const { return status_; }
    // Started at log-in with nothing due: the program ends unseen.
    bool beendenAngefordert() const { return beenden_; }
    // Whether today's start list has something due (a date it cannot read
    // counts as due: it is worth showing).
    bool etwasFaellig() const;

    // The start-up sequence: load, reminder view looking ahead, list, start
    // list. `autoStart`: started at log-in. Returns what the folders taken in
    // had to tell.
    Ordnerhinweis starten(bool autoStart);

    // The look direction (Button6).
    void richtungWechseln();
    // The days setting (SpinEdit1).
    void tageAendern(int tage);
    // Reminder view <-> edit view (Button8).
    void ansichtWechseln();
    // A mouse release over a grid: `spalte` is the heading column under it,
    // LinksVomGitter, or empty below the heading row.
    void mausLos(Tabellenwahl tabelle, std::optional<int> spalte);

    // The entry commands of the edit view. "ändern" opens the current row
    // (Unausfuehrbar without one, and a date it cannot read opens nothing); "ok"
    // adds the entry or puts it in place of the one "ändern" opened (Unausfuehrbar
    // when none is open); "Esc" closes the entry.
    void neu();
    void aendern();
    Fensterergebnis<Fensterhinweise> ok(const Termineingabe &eingabe);
    void esc();
    Fensterergebnis<Fensterhinweise> loeschen(const Frage &frage);
    Eingabemodus eingabemodus() const { return eingabemodus_; }
    // The entry "ändern" opened, as it was then.
    const Zeile &gewaehlterEintrag() const { return gewaehlt_; }
    // The current row of the appointments; throws Unausfuehrbar when none is chosen.
    const Termineintrag &aktuellerEintrag() const;

    // The purge of old appointments; asks also when there is nothing to do.
    Fensterergebnis<Fensterhinweise> bereinigen(const Frage &frage);

    // The series window's "übernehmen": the series sorted by information in
    // the direction of the next heading click.
    Fensterergebnis<Fensterhinweise> serieAnlegen(const Serie &serie);

    // Search as typed; an empty word does nothing, any other switches to the
    // edit view. "weiter suchen" returns whether it found.
    Suchergebnis suchen(const std::string &wort);
    bool weiterSuchen(const std::string &wort);

    // Checked while idle: a new day rebuilds the lists as at start (a window
    // that is open stays open). Returns whether the day changed.
    bool tagPruefen();
    // The data file or the calendar folder changed outside: shows the fresh
    // table, and the list of the kind on screen (the start list stays the
    // start list) built anew; the status line names what changed. Returns
    // whether anything did. A calendar folder that fails as its last mirror
    // did is tried again, but that failure is not told again.
    Fensterergebnis<bool> aussenPruefen();

    // The import as the exchange program makes it (see DateiImportieren):
    // the new rows are shown where the whole table is.
    struct Importiert {
        Dublettenpruefung pruefung;
        Fensterhinweise hinweise;
        Ordnerhinweis ordner;
    };
    Importiert importieren(const std::string &pfad);
    // "Kalender exportieren": every entry to `pfad` as iCalendar, as the
    // exchange program writes it (see KalenderSchreiben); the status line
    // names the file.
    void exportieren(const std::string &pfad);
    // "beim Anmelden starten" and "täglich benachrichtigen", switched to `ein`
    // for the working directory. `starter` is the launcher they run (empty
    // when it was not found; `gesucht` says where it was looked for).
    // Returns what was done.
    Fensterhinweise selbststartSchalten(Selbststart art, bool ein, const std::string &starter,
                                        const std::vector<std::string> &gesucht);
    // What is set up for the working directory; never throws.
    Selbststartstand selbststart() const;
    // "Ende": writes table and days setting (see Terminbuch::ende); returns
    // whether it wrote.
    Fensterergebnis<bool> ende();
    // After every command: a change found from outside is said last, so the
    // command's own status text does not hide it; a mirror of the calendar
    // folder that ran meanwhile is added to the status line.
    void befehlBeendet();

    // The user moved the current cell of a grid.
    void auswahlSetzen(Tabellenwahl tabelle, int zeile, int spalte);
    // The current cell of a grid. A table that lost rows keeps it where it
    // can, else on its last row; new order (a sort, a list built anew) puts
    // it on the first row.
    Zellwahl auswahl(Tabellenwahl tabelle) const
    {
        return tabelle == Tabellenwahl::Termine ? termineWahl_ : listeWahl_;
    }
    // The column "weiter suchen" goes on in: that of the last hit.
    int suchspalte() const { return suchspalte_; }

  private:
    class Klammer;
    class Sammlung;
    // What a command of the book does to the order of the rows.
    enum class Reihenfolge {
        Bleibt,             // rows go or change in place
        NeuWennGeschrieben, // the rows are sorted whenever the command writes
        Neu,                // the rows are sorted (a heading click)
    };
    // One command of the book, with the views told. In the reminder view the
    // list on screen is built anew, of the same kind, and the status line
    // counts it. Returns what the step has to tell beyond the status line.
    Fensterergebnis<Fensterhinweise> buchAendern(const std::function<Schrittergebnis<>(Terminbuch &)> &befehl,
                                                 Reihenfolge reihenfolge = Reihenfolge::Bleibt);
    // The list on screen: by the days setting, or the start list (each entry
    // by its own lead time) that a start or a new day shows.
    enum class Listenart { Tage, Start };
    void listeErneuern();
    void erinnerungsansicht();
    void bearbeitungsansicht();
    void listeZeigen();
    void startlisteZeigen(bool autoRegel, bool autoStart);
    void felderSetzen(Felderinhalt felder);
    // The address book, then the calendar folder, taken in; what they had to
    // tell goes to the command's Sammlung.
    Eingenommen einnehmen();
    void trefferZeigen(int zeile, int spalte);
    // After a change of a table: its current cell as auswahl() says.
    void auswahlFolgen(Tabellenwahl tabelle, bool neueReihenfolge);

    const Uhr &uhr_;
    Tabellenbeobachter *beobachter_ = nullptr;
    Terminbuch buch_;
    // While a command runs, where what the folders have to tell goes: into
    // that command's result (see Sammlung).
    Ordnerhinweis *sammlung_ = nullptr;
    // Keeps a remembered calendar folder in step after every step of the book.
    Vdirbegleiter kalenderordner_{buch_, uhr_, [this](const std::string &meldung) {
                                      if (sammlung_)
                                          sammlung_->folgen({.kalenderordner = meldung});
                                  }};
    // Takes in a remembered address book when its folder changed.
    Adressbuchbegleiter adressbuch_{buch_, uhr_};
    // The status line while a row from the address book is chosen, and the
    // one it replaced.
    std::string kontaktNotiz_;
    std::string statusVorKontakt_;
    Erinnerungsliste liste_;
    Zellwahl termineWahl_;
    Zellwahl listeWahl_;
    // The column of the last search hit: "weiter suchen" goes on in it.
    int suchspalte_ = 0;

    Ansicht ansicht_ = Ansicht::Erinnerungen;
    bool eingerichtet_ = false;
    bool rueckschau_ = false;
    bool geladen_ = false;
    Sortmodus sortmodus_ = Sortmodus::Anfang;
    std::string status_;
    Tag heute_ = 0;
    bool beenden_ = false;
    bool aussenMeldung_ = false;
    int gezeigteAbgleiche_ = 0;
    std::string abgleichNotiz_;
    Listenart listenart_ = Listenart::Tage;

    // The entry session: what is open, and the row "ändern" opened as it
    // was then, with where it was.
    Eingabemodus eingabemodus_ = Eingabemodus::Keiner;
    Zeile gewaehlt_;
    int gewaehlteZeile_ = 0;
    bool eingabeOffen_ = false;
    bool felderAktiv_ = false;
    bool geburtstagAktiv_ = false;
    bool beschriftungenAktiv_ = false;
    bool neuSichtbar_ = false;
    bool aendernSichtbar_ = false;
    bool loeschenSichtbar_ = false;
    bool weiterSuchenAktiv_ = false;
    Felderinhalt felder_;
    int felderStand_ = 0;
};

} // namespace rimbel
