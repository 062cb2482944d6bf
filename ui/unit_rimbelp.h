#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QMainWindow>
#include <QStringList>

#include "hauptfenster.h"
#include "terminbuch.h"
#include "vdirabgleich.h"
#include "zelltabelle.h"

class QAction;
class QCalendarWidget;
class QCheckBox;
class QDateEdit;
class QFileSystemWatcher;
class QTimer;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableView;

namespace rimbel {

struct Fundort;
class Nachrichten;
class SpinEdit;
class TabellenModell;
class TForm2;
class Uhr;

// The main window: the reminder view and the edit view of the appointment
// book. It shows the book and turns clicks into its commands; it owns the
// reminder list and the view state the commands share.
class TForm1 final : public QMainWindow, public Hauptfenster {
    Q_OBJECT
  public:
    // `argumente` as QCoreApplication::arguments(): the program name first.
    // Runs the start-up sequence; an error in it is shown and the window
    // keeps what the steps before had set.
    TForm1(const Uhr &uhr, Nachrichten &nachrichten, QStringList argumente, std::string datei = Dateiname,
           QWidget *parent = nullptr);
    ~TForm1() override;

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
    bool beendenAngefordert() const { return beendenAngefordert_; }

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
    // "Importieren …": birthdays from an address book, appointments from a
    // calendar, in one step; "Kalender exportieren …": every entry as iCalendar.
    void N3Click();
    void N4Click();

    bool rueckschauAktiv() const { return RueckschauAktiv; }
    bool bearbeitenAktiv() const { return BearbeitenAktiv; }
    bool gridGeladen() const { return GridGeladen; }
    const ZellTabelle &liste() const { return liste_; }
    QString statusText() const;
    // Background of a grid's heading row as shown.
    QColor kopfFarbe(const QTableView *grid) const;

    // Hauptfenster
    QWidget *fenster() override { return this; }
    int tage() const override;
    int sortModus() const override { return SortModus; }
    const Terminbuch &buch() const override { return buch_; }
    void buchAendern(const std::function<void(Terminbuch &)> &befehl) override;
    const ZellTabelle &termine() const { return buch_.termine(); }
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
    // The menu command shows whether an entry exists for the working
    // directory; never throws.
    void autostartAnzeigen();
    // Bold days of the shown month that have an entry.
    void kalenderMarkieren(int jahr, int monat);
    void kalenderMarkieren();
    void steuerelementeAnlegen();
    void gitterEinrichten(QTableView *grid, TabellenModell *modell, const std::vector<int> &breiten);
    void verbinden();
    template <typename Handler> void ausfuehren(Handler &&handler);

    void setzeStatus(std::string text);
    void GridLaden();
    void ListeZeigen();
    void StartlisteZeigen(bool autoRegel = true);
    void beobachterEinrichten();
    void dateiBeobachten();
    void GridSortieren(ZellTabelle &tabelle, int spalte);
    void erinnerungsansicht(bool mitRichtung);
    void richtungAnzeigen(bool rueckschau);
    void setzeKopfFarbe(QTableView *grid, const QColor &farbe);
    void beschriftungenAktiv(bool aktiv);
    void auswahlZeigen(QTableView *grid);
    void auswahlUebernehmen(QTableView *grid);
    void suchtrefferZeigen(const Fundort &treffer);
    // The entry fields and buttons after "ok" or "Esc".
    void eingabeSchliessen();

    const Uhr &uhr_;
    Nachrichten &nachrichten_;
    QStringList argumente_;
    std::string datei_;
    TForm2 *form2_ = nullptr;
    QString starter_;

    // The state the commands share.
    bool RueckschauAktiv = false;
    bool BearbeitenAktiv = false;
    bool GridGeladen = false;
    int SortModus = 0;
    Terminbuch buch_;
    // Keeps a remembered calendar folder in step after every step of the book.
    Vdirbegleiter kalenderordner_{buch_, uhr_};
    ZellTabelle liste_;
    std::string status_;

    bool beendenAngefordert_ = false;
    bool vordergrundAngefordert_ = false;
    bool auswahlWirdGesetzt_ = false;
    bool aussenMeldung_ = false;
    Tag angezeigterTag_ = 0;
    QFileSystemWatcher *beobachter_ = nullptr;
    QTimer *beobachterPause_ = nullptr;
    QTimer *tagesuhr_ = nullptr;

    TabellenModell *modell1_ = nullptr;
    TabellenModell *modell2_ = nullptr;

    QCalendarWidget *MonthCalendar1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *Button5 = nullptr;
    QPushButton *Button6 = nullptr;
    QPushButton *Button7 = nullptr;
    QPushButton *Button8 = nullptr;
    QPushButton *Button9 = nullptr;
    QPushButton *Button10 = nullptr;
    QLineEdit *LabeledEdit1 = nullptr;
    QLabel *LabeledEdit1Label = nullptr;
    SpinEdit *SpinEdit1 = nullptr;
    QTableView *StringGrid1 = nullptr;
    QTableView *StringGrid2 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusBar1Text = nullptr;
    QAction *N1 = nullptr;
    QAction *N2 = nullptr;
    QAction *N3 = nullptr;
    QAction *N4 = nullptr;
};

} // namespace rimbel
