#pragma once

#include <memory>
#include <string>
#include <utility>

#include <QMainWindow>

#include "ansicht/hauptansicht.h"
#include "buch/terminbuch.h"
#include "data/tabelle.h"
#include "ui/hauptfenster.h"

class QFileSystemWatcher;
class QLabel;
class QSocketNotifier;
class QTableView;
class QTimer;

namespace Ui {
class Form1;
}

namespace rimbel {

class Nachrichten;
class TabellenModell;
class TForm2;
class Uhr;

// How the window program was started.
enum class Startart {
    Normal,
    // At log-in ("-auto"): nothing due, the program ends unseen; something
    // due, the window comes to the front.
    Anmeldung,
};

// The main window: the reminder view and the edit view of the appointment
// book. It shows the view state (Hauptansicht) and turns clicks into its
// commands.
class TForm1 final : public QMainWindow, public Hauptfenster, private Tabellenbeobachter {
    Q_OBJECT
  public:
    // Runs the start-up sequence; an error in it is shown and the window
    // keeps what the steps before had set.
    TForm1(const Uhr &uhr, Nachrichten &nachrichten, Startart start = Startart::Normal,
           std::string datei = Dateiname, QWidget *parent = nullptr);
    ~TForm1() override;

    // The series window is made when it is first opened, so the start
    // builds no window it does not show; a test may hand in its own.
    void setzeSerienfenster(TForm2 *form2) { form2_ = form2; }

    // The program a start at log-in runs (with -auto). By default the
    // launcher that belongs to this window program; empty when it was not
    // found.
    void setzeStarter(QString pfad) { starter_ = std::move(pfad); }

    // Shows the window. Started with "-auto" (so something is due), it also
    // asks to come to the front with the focus.
    void zeigen();
    bool vordergrundAngefordert() const { return vordergrundAngefordert_; }
    // A later start for the same directory handed over: the window comes to
    // the front, for "-auto" only when today's start list has something due.
    void nachVorne(bool autoStart);

    // Started with "-auto" and nothing due: the program ends without showing
    // the window.
    bool beendenAngefordert() const { return ansicht_.beendenAngefordert(); }

    // Handlers. Each raises the core's errors; the connections run them
    // through the general error handler.
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void SpinEdit1Change();
    // x and y from the top-left corner of the grid's cells, heading row
    // included.
    void StringGrid1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void StringGrid2MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void LabeledEdit1Change();
    void N1Click();
    // "beim Anmelden starten": the menu command was just toggled to the state
    // it shows; switches the start at log-in for the working directory.
    void N2Click();
    // "täglich benachrichtigen": likewise the daily notification (a systemd
    // user timer) for the working directory.
    void N6Click();
    // "Importieren …": birthdays from an address book, appointments from a
    // calendar, in one step; "Kalender exportieren …": every entry as iCalendar.
    void N3Click();
    void N4Click();
    // "Kalenderordner: …", shown while the directory remembers one: which
    // folder is kept in step, and what its last mirror reported.
    void N8Click();
    // "Adressbuch: …", shown while the directory follows one: which folder,
    // and what becomes of its rows changed or deleted here.
    void N9Click();

    bool rueckschauAktiv() const { return ansicht_.rueckschauAktiv(); }
    bool bearbeitenAktiv() const { return ansicht_.bearbeitenAktiv(); }
    bool gridGeladen() const { return ansicht_.gridGeladen(); }
    const Erinnerungsliste &liste() const { return ansicht_.liste(); }
    QString statusText() const;
    // Background of a grid's heading row as shown.
    QColor kopfFarbe(const QTableView *grid) const;

    int tage() const;
    int sortModus() const { return AlsZahl(ansicht_.sortmodus()); }
    const Termintabelle &termine() const { return ansicht_.buch().termine(); }
    Zellwahl auswahl(Tabellenwahl tabelle = Tabellenwahl::Termine) const { return ansicht_.auswahl(tabelle); }
    int suchspalte() const { return ansicht_.suchspalte(); }

    // Hauptfenster
    QWidget *fenster() override { return this; }
    Hauptansicht &ansicht() override { return ansicht_; }
    void ansichtAendern(const std::function<Fensterergebnis<Fensterhinweise>()> &befehl) override;
    Nachrichten &nachrichten() override { return nachrichten_; }
    const Uhr &uhr() const override { return uhr_; }

    // While idle: the data file changed outside (file watcher, window
    // activation) shows the fresh table; a new day (checked once a minute)
    // rebuilds the reminder list, today's mark and the date "neu" fills in.
    void aussenPruefen();
    void tagPruefen();

  protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *objekt, QEvent *ereignis) override;

  private:
    // The menu commands show whether a log-in entry and a timer exist for
    // the working directory; never throws.
    void autostartAnzeigen();
    // Bold days of the shown month that have an entry.
    void kalenderMarkieren(int jahr, int monat);
    void kalenderMarkieren();
    void steuerelementeAnlegen();
    // Moves the shown window onto its screen where its place would put a
    // part of it off.
    void aufDenBildschirm();
    void datumFokussieren();
    void gitterEinrichten(QTableView *grid, TabellenModell *modell, const int (&breiten)[4]);
    void verbinden();
    // The keys a desktop user expects. Enter right after start stays "Ende",
    // which has the focus then.
    void tastenEinrichten();
    // Runs a handler through the general error handler, then shows the state.
    template <typename Handler> void ausfuehren(Handler &&handler);
    // Runs one command of the view state and shows the state, also when the
    // command throws; returns what the command returns.
    template <typename Befehl> decltype(auto) befehl(Befehl &&befehl);
    // The one place that sets the controls from the view state.
    void anzeigen(const Ansichtszustand &zustand);
    void anzeigen() { anzeigen(ansicht_.zustand()); }
    bool fragen(const std::string &frage, const QString &titel);
    // A release over a grid's cells or heading row, in the grid's heading
    // coordinates.
    void mausLos(QTableView *grid, QPoint p);

    // Tabellenbeobachter: the model brackets.
    void vorAenderung(Tabellenwahl tabelle) override;
    void nachAenderung(Tabellenwahl tabelle) override;
    void auswahlGeaendert(Tabellenwahl tabelle) override;
    QTableView *gitter(Tabellenwahl tabelle) const;
    TabellenModell *modell(Tabellenwahl tabelle) const;

    void setzeKopfFarbe(QTableView *grid, const QColor &farbe);
    void auswahlZeigen(Tabellenwahl tabelle);
    void auswahlUebernehmen(Tabellenwahl tabelle);
    void beobachterEinrichten();
    void dateiBeobachten();
    void nachlaufBeobachten();
    // What a command had to tell beyond the status line, a message box each.
    void hinweiseZeigen(const Fensterhinweise &hinweise);
    // As hinweiseZeigen; what the folders had to tell waits for the end of
    // the handler (ordnerMerken).
    void ergebnisZeigen(const Fensterergebnis<Fensterhinweise> &ergebnis);
    // What the folders had to tell during the handler that runs, told once
    // it is done and shown.
    void ordnerMerken(const Ordnerhinweis &hinweis) { ordnerhinweis_.folgen(hinweis); }
    void ordnerhinweisZeigen(const Ordnerhinweis &hinweis);
    TForm2 &serienfenster();

    const Uhr &uhr_;
    Nachrichten &nachrichten_;
    Startart start_;
    TForm2 *form2_ = nullptr;
    std::unique_ptr<TForm2> eigenesForm2_;
    QString starter_;
    Hauptansicht ansicht_;
    std::unique_ptr<Ui::Form1> ui_;

    bool vordergrundAngefordert_ = false;
    bool auswahlWirdGesetzt_ = false;
    // What the folders had to tell during the running handler (ordnerMerken).
    Ordnerhinweis ordnerhinweis_;
    // What the last anzeigen set, so the fields keep what the user typed.
    int felderStand_ = -1;
    Tag gezeigterTag_ = 0;
    QLabel *statuszeile_ = nullptr;
    QFileSystemWatcher *beobachter_ = nullptr;
    QTimer *beobachterPause_ = nullptr;
    QSocketNotifier *nachlaufMelder_ = nullptr;
    QTimer *tagesuhr_ = nullptr;
    TabellenModell *modell1_ = nullptr;
    TabellenModell *modell2_ = nullptr;
};

} // namespace rimbel
