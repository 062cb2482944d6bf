// The series window over a stand-in main window: real controls, driven by
// clicks and key strokes, with a fixed "today" and recorded message boxes.
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QTableView>

#include <QTemporaryDir>

#include "ansicht/hauptansicht.h"
#include "data/datumstext.h"
#include "data/fehler.h"
#include "data/tabelle.h"
#include "data/uhr.h"
#include "reminders/serie.h"
#include "tabrunde.h"
#include "ui/fehlerbehandlung.h"
#include "ui/hauptfenster.h"
#include "ui/nachrichten.h"
#include "ui/unit_zyklp.h"

using namespace rimbel;

namespace {

// One recorded box. The field order matters because both recorders fill it by position, text first
// and title second.
struct Meldung {
    QString text;
    QString titel;
};

// Records each box and returns at once, so a click that leads to a message doesn't block the test
// in a modal dialog. Hints and questions go into the same list, so a check on its size counts both
// kinds.
class Protokoll final : public Nachrichten {
  public:
    void hinweis(const QString &text, const QString &titel) override { meldungen.push_back({text, titel}); }
    bool frage(const QString &text, const QString &titel) override
    {
        meldungen.push_back({text, titel});
        return antwort;
    }
    std::vector<Meldung> meldungen;
    // The reply given to every question. A test that needs a refusal has to set it before the
    // click that asks.
    bool antwort = true;
};

// What the series window sees of the main window: the real view state over
// an appointment book whose file lives in a temporary directory.
class Stellvertreter final : public Hauptfenster {
  public:
    Stellvertreter()
    {
        // The series window builds its own title from this one; oeffnenSetztZurueck expects
        // exactly this text in front of the separator.
        fenster_.setWindowTitle(QStringLiteral("Rimbel 10 .: Probe :."));
        zeilenSetzen({});
    }

    QWidget *fenster() override { return &fenster_; }
    Hauptansicht &ansicht() override { return ansicht_; }
    void ansichtAendern(const std::function<Fensterergebnis<Fensterhinweise>()> &befehl) override
    {
        // A snapshot is taken only when the file's stamp differs after the command, so gespeichert
        // counts writes and not commands. The rows are copied from the table in memory once the
        // command has ended. If the command throws, the comparison is skipped and nothing is
        // recorded.
        const Dateistempel vorher = ansicht_.buch().stempel();
        befehl();
        if (!(ansicht_.buch().stempel() == vorher))
            gespeichert.push_back(Texte(termine_));
    }
    Nachrichten &nachrichten() override { return protokoll; }
    const Uhr &uhr() const override { return uhr_; }

    // The rows as the file holds them at start.
    void zeilenSetzen(const std::vector<Zeile> &zeilen)
    {
        // With tage_ at 12 the first line is "1;Zeilen;12;TageFrist". After opening, LabeledEdit4
        // is expected to show 12 as well.
        std::string inhalt = "1;Zeilen;" + std::to_string(tage_) + ";TageFrist\r\n";
        for (const Zeile &z : zeilen)
            inhalt += z[0] + ";" + z[1] + ";" + z[2] + ";" + z[3] + "\r\n";
        // The file is opened without text translation, so the "\r\n" endings reach the disk
        // unchanged on every platform. A failing QVERIFY here only leaves this helper; the calling
        // test runs on, already marked as failed.
        QFile datei(QString::fromStdString(ansicht_.buch().datei()));
        QVERIFY(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
        datei.write(inhalt.data(), static_cast<qint64>(inhalt.size()));
        // Closed before the view starts, so that all bytes are in the file when it is read.
        datei.close();
        ansicht_.starten(false);
        // Selects the last row, which is row 1 for the two rows of Vorher and -1 for an empty
        // table. Tests that expect row 0 after a series therefore see a real move of the
        // selection.
        ansicht_.auswahlSetzen(Tabellenwahl::Termine, termine_.anzahl() - 1, 0);
        sortModusSetzen(1);
        // Comes last so that nothing done during the set-up counts as a write in the test.
        gespeichert.clear();
    }

    // The direction of the next heading click (1 ascending, 2 descending),
    // as releases in the rows of the list set it.
    void sortModusSetzen(int modus)
    {
        // There is no direct setter, so mouse releases outside any row are repeated until the mode
        // matches. A mode the view never reaches would keep this loop running forever.
        while (AlsZahl(ansicht_.sortmodus()) != modus)
            ansicht_.mausLos(Tabellenwahl::Liste, std::nullopt);
    }

    // Every later write fails: the file's name is taken by a directory.
    void speichernScheitert()
    {
        // The file has to go first, since a directory can't be made under a name that is in use.
        // The directory stays empty, so a test can lift the failure again with a plain rmdir.
        QFile::remove(QString::fromStdString(ansicht_.buch().datei()));
        QVERIFY(QDir().mkdir(QString::fromStdString(ansicht_.buch().datei())));
    }

    // The declaration order of these members is also their order of construction. The directory
    // and the clock must exist before ansicht_, which takes both, and termine_ binds to a table
    // inside ansicht_. On destruction the order is reversed, so the directory is removed after
    // everything that uses a path in it.
    QTemporaryDir verzeichnis_;
    QWidget fenster_;
    FesteUhr uhr_{TagAusDatum(2003, 11, 15)};
    Hauptansicht ansicht_{uhr_, verzeichnis_.filePath(QStringLiteral("save.csv")).toStdString()};
    // A reference and not a copy: after each command the tests read the current rows through it.
    const Termintabelle &termine_ = ansicht_.buch().termine();
    Protokoll protokoll;
    // Declared after ansicht_ but still set in time, because zeilenSetzen first runs in the
    // constructor body, after all members are initialised.
    int tage_ = 12;
    // One entry per command that changed the file, each holding the whole table as it stood after
    // that command.
    std::vector<std::vector<Zeile>> gespeichert;
};

// Shared by the window title and the status text. Some of the texts that follow begin with a blank
// of their own, so the expected strings contain two blanks there; dropping one breaks the
// comparison.
const QString Trennzeichen = QStringLiteral("  .:. ");

// Sorted by information but not by date: Anna comes before Zahnarzt, while 24.12. is later than
// 01.12. A sort on the wrong column would therefore show up in the row order.
const std::vector<Zeile> Vorher = {
    {"24.12.2003", "*", "7", "Anna"},
    {"01.12.2003", "#", "3", "Zahnarzt"},
};

} // namespace

class TestForm2 : public QObject {
    Q_OBJECT

  private:
    // Declared before the form because the form is built on a reference to it, so it has to be
    // destroyed after the form.
    std::unique_ptr<Stellvertreter> haupt;
    std::unique_ptr<TForm2> form;

    // Looks a control up by object name and type at any depth below the form. A missing name ends
    // the whole run through qFatal, so callers never have to check for null. Actions are not
    // widgets and need the type given explicitly.
    template <typename T = QWidget> T *finde(const char *name)
    {
        T *w = form->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QLineEdit *edit(const char *name) { return finde<QLineEdit>(name); }
    QAbstractButton *knopf(const char *name) { return finde<QAbstractButton>(name); }

    void tippe(const char *name, const QString &text)
    {
        // Replaces the content by key events, so the form reacts as it does to a user. An empty
        // text leaves the field cleared. For "Müll" the M and both l are keys, and only the ü goes
        // through insert.
        QLineEdit *e = edit(name);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        // Qt Test types ASCII only; an umlaut goes in as the edit's own insert.
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(e, c.toLatin1());
            else
                e->insert(c);
        }
    }
    // The guard for the empty list is needed because QVERIFY2 may evaluate its description even
    // when the check passes, and front() on an empty vector is undefined.
    QString ersteMeldung() const
    {
        return haupt->protokoll.meldungen.empty() ? QString() : haupt->protokoll.meldungen.front().text;
    }
    void klicke(const char *name) { QTest::mouseClick(knopf(name), Qt::LeftButton); }

    // The user's way to a series: option, start, count, lead, information.
    void serieEingeben(const char *option, QDate beginn, const QString &intervall, const QString &anzahl,
                       const QString &frist, const QString &information)
    {
        // The third option is clicked first, whatever option is wanted, because that click enables
        // the interval field. The field stays enabled when the wanted option is chosen afterwards,
        // so an interval can be typed for all three.
        klicke("RadioButton3");
        tippe("LabeledEdit4", intervall);
        klicke(option);
        finde<QDateEdit>("DateTimePicker1")->setDate(beginn);
        // The information has to come before the count: LabeledEdit3 is disabled after opening and
        // becomes enabled once LabeledEdit1 holds text.
        tippe("LabeledEdit1", information);
        tippe("LabeledEdit3", anzahl);
        tippe("LabeledEdit2", frist);
    }

    // The state common to opening the window and to a finished series. LabeledEdit3 is left out
    // because the two differ there: opening disables it, while after a series it stays enabled.
    void pruefeZurueckgesetzt()
    {
        QCOMPARE(finde<QDateEdit>("DateTimePicker1")->date(), QDate(2003, 11, 15));
        QVERIFY(!knopf("Button2")->isEnabled());
        QVERIFY(knopf("RadioButton2")->isChecked());
        QVERIFY(!edit("LabeledEdit4")->isEnabled());
    }

  private slots:
    void init()
    {
        // Qt Test runs this before every test function and every data row, so no row sees
        // appointments or messages of another. The rows are written before the form is built on
        // the main window.
        haupt = std::make_unique<Stellvertreter>();
        haupt->zeilenSetzen(Vorher);
        form = std::make_unique<TForm2>(*haupt);
        haupt->fenster_.move(150, 100);
        // Oeffnen takes over the size of the main window. Giving that window the form's own size
        // here lets the layout tests measure the form at its designed size.
        haupt->fenster_.resize(form->size());
    }
    void cleanup()
    {
        // The form goes first, since it still refers to the main window.
        form.reset();
        haupt.reset();
    }

    void oeffnenSetztZurueck()
    {
        // The name is already in the first panel before the window is ever opened.
        QVERIFY(form->isHidden());
        QCOMPARE(form->panelText(0), QStringLiteral("Rimbel 10"));
        // Leave the window in some other state first.
        klicke("RadioButton3");
        tippe("LabeledEdit4", QStringLiteral("30"));
        tippe("LabeledEdit1", QStringLiteral("alt"));
        tippe("LabeledEdit2", QStringLiteral("4"));
        finde<QDateEdit>("DateTimePicker1")->setDate(QDate(2010, 1, 1));

        form->Oeffnen();

        QVERIFY(form->isVisible());
        QVERIFY(!form->isModal());
        QCOMPARE(form->windowTitle(),
                 QStringLiteral("Rimbel 10 .: Probe :.") + Trennzeichen + QStringLiteral(" Zyklen :."));
        // Opening resets some fields and keeps others: the date returns to the fixed today, the
        // information is emptied and the interval goes from 30 to 12, but the lead of 4 typed
        // above is still there.
        QCOMPARE(finde<QDateEdit>("DateTimePicker1")->date(), QDate(2003, 11, 15));
        QCOMPARE(edit("LabeledEdit1")->text(), QString());
        QCOMPARE(edit("LabeledEdit4")->text(), QStringLiteral("12"));
        QCOMPARE(edit("LabeledEdit2")->text(), QStringLiteral("4"));
        QVERIFY(!edit("LabeledEdit3")->isEnabled());
        QVERIFY(!edit("LabeledEdit4")->isEnabled());
        QVERIFY(!knopf("Button2")->isEnabled());
        QVERIFY(knopf("RadioButton2")->isChecked());
        QCOMPARE(form->panelText(1), Trennzeichen + QStringLiteral(" zyklische Terminfolge entsteht"));
        QCOMPARE(form->panelText(0), QStringLiteral("Rimbel 10"));
    }

    void ersterFokusAufZurueck()
    {
        form->Oeffnen();
        // Asks the form for its focus widget and not the application, so the check doesn't depend
        // on the window being active.
        QCOMPARE(form->focusWidget(), finde("Button1"));
    }

    void liegtUeberDemHauptfenster()
    {
        haupt->fenster_.move(321, 87);
        // The extra 10 by 6 pixels make the size differ from the form's own; without them the size
        // check would pass even if opening ignored the main window.
        haupt->fenster_.resize(form->size() + QSize(10, 6));
        form->Oeffnen();
        QCOMPARE(form->pos(), QPoint(321, 87));
        QCOMPARE(form->size(), haupt->fenster_.size());
    }

    void freischalten()
    {
        form->Oeffnen();
        klicke("RadioButton3");
        QVERIFY(edit("LabeledEdit4")->isEnabled());
        // No handler on the other options: the interval stays enabled.
        klicke("RadioButton1");
        QVERIFY(edit("LabeledEdit4")->isEnabled());

        QVERIFY(!knopf("Button2")->isEnabled());
        // A single character in the information field is enough to enable both the button and the
        // count field.
        QTest::keyClicks(edit("LabeledEdit1"), QStringLiteral("T"));
        QVERIFY(knopf("Button2")->isEnabled());
        QVERIFY(edit("LabeledEdit3")->isEnabled());
        // A disabled "übernehmen" makes nothing.
        form->Oeffnen();
        // The second opening has emptied the information and disabled the button again, so this
        // click must have no effect.
        klicke("Button2");
        QVERIFY(haupt->gespeichert.empty());
    }

    void serienZeilen_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QDate>("beginn");
        QTest::addColumn<QString>("intervall");
        QTest::addColumn<QString>("anzahl");
        QTest::addColumn<QString>("frist");
        QTest::addColumn<QString>("information");
        QTest::addColumn<int>("sortModus");
        QTest::addColumn<QStringList>("erwartet"); // whole table after the run, "date|kind|lead|information"

        const QString anna = QStringLiteral("24.12.2003|*|7|Anna");
        const QString zahnarzt = QStringLiteral("01.12.2003|#|3|Zahnarzt");
        // The interval "1.5" would be refused with RadioButton3, as ablehnungen shows. It passes
        // here because the monthly option doesn't use that field. The third date also crosses the
        // year end, from 15.12.2003 to 15.01.2004.
        QTest::newRow("monatlich") << "RadioButton2" << QDate(2003, 11, 15) << "1.5"
                                   << "3"
                                   << "7"
                                   << "Miete" << 1
                                   << QStringList{anna, "15.11.2003|m|7|Miete [zykl.]",
                                                  "15.12.2003|m|7|Miete [zykl.]",
                                                  "15.01.2004|m|7|Miete [zykl.]", zahnarzt};
        // The semicolon separates the fields of a row in the file, so the table is expected to
        // hold a comma in its place. The dates step by seven days: 15, 22 and 29 November.
        QTest::newRow("woechentlich, Intervall unbeachtet")
            << "RadioButton1" << QDate(2003, 11, 15) << "x"
            << "3"
            << "2"
            << "Chor; Probe" << 1
            << QStringList{anna, "15.11.2003|w|2|Chor, Probe [zykl.]", "22.11.2003|w|2|Chor, Probe [zykl.]",
                           "29.11.2003|w|2|Chor, Probe [zykl.]", zahnarzt};
        QTest::newRow("jeden Tag") << "RadioButton3" << QDate(2003, 12, 30) << "1"
                                   << "3"
                                   << "0"
                                   << "Urlaub" << 1
                                   << QStringList{anna, "30.12.2003|z|0|Urlaub [zykl.]",
                                                  "31.12.2003|z|0|Urlaub [zykl.]",
                                                  "01.01.2004|z|0|Urlaub [zykl.]", zahnarzt};
        // A step of 14 days leads from the 15th to the 29th. Descending order puts Zahnarzt first
        // and Anna last, but the two rows with equal information keep their date order and are not
        // reversed.
        QTest::newRow("absteigend") << "RadioButton3" << QDate(2003, 11, 15) << "14"
                                    << "2"
                                    << "7"
                                    << "Müll" << 2
                                    << QStringList{zahnarzt, "15.11.2003|z|7|Müll [zykl.]",
                                                   "29.11.2003|z|7|Müll [zykl.]", anna};
        // Every date is counted from the start and not from the one before. 31 January gives 29
        // February in the leap year 2024 and then 31 March again; stepping from 29 February would
        // give 29 March. "Abschluss" sorts before "Anna" because b comes before n.
        QTest::newRow("Monatsende") << "RadioButton2" << QDate(2024, 1, 31) << ""
                                    << "3"
                                    << "1"
                                    << "Abschluss" << 1
                                    << QStringList{"31.01.2024|m|1|Abschluss [zykl.]",
                                                   "29.02.2024|m|1|Abschluss [zykl.]",
                                                   "31.03.2024|m|1|Abschluss [zykl.]", anna, zahnarzt};
    }

    void serienZeilen()
    {
        QFETCH(QString, option);
        QFETCH(QDate, beginn);
        QFETCH(QString, intervall);
        QFETCH(QString, anzahl);
        QFETCH(QString, frist);
        QFETCH(QString, information);
        QFETCH(int, sortModus);
        QFETCH(QStringList, erwartet);

        // The direction has to be set in the main window before the series is made, because the
        // sort that follows the insertion uses it.
        haupt->sortModusSetzen(sortModus);
        form->Oeffnen();
        // The byte array from toLatin1 is a temporary that lives until the end of this statement,
        // which covers the whole call. Its pointer must not be stored for later use.
        serieEingeben(option.toLatin1().constData(), beginn, intervall, anzahl, frist, information);
        klicke("Button2");

        QVERIFY2(haupt->protokoll.meldungen.empty(), qPrintable(ersteMeldung()));
        QStringList tabelle;
        for (const Termineintrag &e : haupt->termine_) {
            const Zeile &z = e.texte();
            tabelle << QString::fromStdString(z[0] + "|" + z[1] + "|" + z[2] + "|" + z[3]);
        }
        QCOMPARE(tabelle, erwartet);
        // The parentheses around the expected value keep the comma inside the braces from being
        // read by the macro as a separator between arguments.
        QCOMPARE(haupt->termine_.sortierung(), (Sortierung{Spalte::Information, sortModus != 2}));
        // The selection was on row 1 before the series, so row 0 shows that it was set anew.
        QCOMPARE(haupt->ansicht_.auswahl(Tabellenwahl::Termine).zeile, 0);
        // Written once, after the sort.
        QCOMPARE(haupt->gespeichert.size(), std::size_t(1));
        QVERIFY(haupt->gespeichert.front() == Texte(haupt->termine_));

        pruefeZurueckgesetzt();
        // After a series the interval shows 7 whatever was typed, even for the rows with 14 or
        // "x". After opening it shows 12 instead.
        QCOMPARE(edit("LabeledEdit4")->text(), QStringLiteral("7"));
        QCOMPARE(form->panelText(1), Trennzeichen + QStringLiteral("neue zyklische Terminfolge gesichert"));
        // The three text fields keep what the user typed, so "Chor; Probe" still has its semicolon
        // here although the table holds a comma.
        QCOMPARE(edit("LabeledEdit1")->text(), information);
        QCOMPARE(edit("LabeledEdit2")->text(), frist);
        QCOMPARE(edit("LabeledEdit3")->text(), anzahl);
        QVERIFY(edit("LabeledEdit3")->isEnabled());
        QVERIFY(form->isVisible());
    }

    void ablehnungen_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("intervall");
        QTest::addColumn<QString>("anzahl");
        QTest::addColumn<QString>("frist");
        QTest::addColumn<QString>("information");
        // The expected title tells the two kinds of refusal apart: a hint carries "Hinweis", while
        // a count or an interval that is no whole number is reported under the general error
        // title.
        QTest::addColumn<QString>("titel");
        QTest::addColumn<QString>("text"); // the message contains this

        const QString hinweis = QStringLiteral("Hinweis");
        // Lead and information are both empty, and the missing information is reported. "Frist
        // leer" has the same empty lead but some information, and there the lead is reported. This
        // fixes the order of the two checks.
        QTest::newRow("Angaben fehlen") << "RadioButton2"
                                        << "7"
                                        << "3"
                                        << ""
                                        << "" << hinweis << "Es fehlen Angaben";
        // Blanks are enough to enable the button but don't count as information when the series is
        // made.
        QTest::newRow("Information nur Leerzeichen") << "RadioButton2"
                                                     << "7"
                                                     << "3"
                                                     << "7"
                                                     << "   " << hinweis << "Es fehlen Angaben";
        QTest::newRow("Anzahl keine Zahl")
            << "RadioButton2"
            << "7"
            << "x"
            << "7"
            << "Miete" << Fehlertitel() << "Zyklenanzahl: 'x' ist keine gültige ganze Zahl.";
        QTest::newRow("Anzahl leer") << "RadioButton1"
                                     << "7"
                                     << ""
                                     << "7"
                                     << "Miete" << Fehlertitel() << "''";
        QTest::newRow("Intervall keine ganze Zahl")
            << "RadioButton3"
            << "1.5"
            << "3"
            << "7"
            << "Miete" << Fehlertitel() << "Tage: '1.5' ist keine gültige ganze Zahl.";
        QTest::newRow("Frist keine ganze Zahl")
            << "RadioButton2"
            << "7"
            << "3"
            << "7.5"
            << "Miete" << hinweis << "Die Erinnerungsfrist muss eine ganze Zahl sein.";
        QTest::newRow("Frist leer") << "RadioButton2"
                                    << "7"
                                    << "3"
                                    << ""
                                    << "Miete" << hinweis
                                    << "Die Erinnerungsfrist muss eine ganze Zahl sein.";
        // A semicolon in the lead would add a field to the row in the file. Unlike in the
        // information it is refused and not replaced.
        QTest::newRow("Frist mit Semikolon")
            << "RadioButton2"
            << "7"
            << "3"
            << "7;8"
            << "Miete" << hinweis << "Die Erinnerungsfrist muss eine ganze Zahl sein.";
        QTest::newRow("zu viele Zyklen") << "RadioButton2"
                                         << "7"
                                         << "10001"
                                         << "7"
                                         << "Miete" << hinweis << "Die Zyklenanzahl 10001 ist zu groß";
        // 2000000000 still fits a 32-bit integer, so the number itself is accepted and the failure
        // comes from the date. The count of 2 matters, because the first appointment falls on the
        // start date and only the second needs the step.
        QTest::newRow("über das Jahr 9999") << "RadioButton3"
                                            << "2000000000"
                                            << "2"
                                            << "7"
                                            << "Miete" << hinweis << "über den Kalender hinaus";
    }

    void ablehnungen()
    {
        QFETCH(QString, option);
        QFETCH(QString, intervall);
        QFETCH(QString, anzahl);
        QFETCH(QString, frist);
        QFETCH(QString, information);
        QFETCH(QString, titel);
        QFETCH(QString, text);

        form->Oeffnen();
        // An empty information would leave the count field disabled, so an "x" is typed first and
        // deleted again below. The button stays enabled after the deletion, which is what lets the
        // click reach the check for missing information.
        serieEingeben(option.toLatin1().constData(), QDate(2003, 11, 20), intervall, anzahl, frist,
                      information.isEmpty() ? QStringLiteral("x") : information);
        if (information.isEmpty())
            tippe("LabeledEdit1", QString());
        QVERIFY(knopf("Button2")->isEnabled());
        // Copied just before the click, so the comparison below covers only what the refused
        // series might have changed.
        const std::vector<Zeile> vorher = Texte(haupt->termine_);
        klicke("Button2");

        QCOMPARE(haupt->protokoll.meldungen.size(), std::size_t(1));
        QCOMPARE(haupt->protokoll.meldungen.front().titel, titel);
        QVERIFY2(haupt->protokoll.meldungen.front().text.contains(text),
                 qPrintable(haupt->protokoll.meldungen.front().text));
        QVERIFY(haupt->gespeichert.empty());
        QVERIFY(Texte(haupt->termine_) == vorher);
        QVERIFY(haupt->gespeichert.empty());
        // Nothing was reset: the user corrects and tries again.
        QVERIFY(knopf("Button2")->isEnabled());
        // The start date is the 20th and not the fixed today, the 15th, so a reset of the date
        // would be noticed.
        QCOMPARE(finde<QDateEdit>("DateTimePicker1")->date(), QDate(2003, 11, 20));
        QCOMPARE(form->panelText(1), Trennzeichen + QStringLiteral(" zyklische Terminfolge entsteht"));
    }

    // Return in a field makes the series once "übernehmen" is enabled;
    // Escape goes back to the main window.
    void enterUndEscape()
    {
        form->Oeffnen();
        // Focus and key handling need an active window, so the test waits until the window system
        // has activated it.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        edit("LabeledEdit2")->setFocus(Qt::TabFocusReason);
        // The information is still empty and the button disabled, so Return must neither write
        // anything nor close the window.
        QTest::keyClick(edit("LabeledEdit2"), Qt::Key_Return);
        QVERIFY(haupt->gespeichert.empty());
        QVERIFY(form->isVisible());
        tippe("LabeledEdit1", QStringLiteral("Chor"));
        QTest::keyClick(edit("LabeledEdit1"), Qt::Key_Return);
        QCOMPARE(haupt->gespeichert.size(), std::size_t(1));
        // Neither count nor lead is typed here. The three appointments added to the two existing
        // ones come from the values the fields hold by themselves.
        QCOMPARE(haupt->termine_.anzahl(), 5);
        QVERIFY(form->isVisible());
        // Sent to whatever control has the focus after the series, because Escape has to work from
        // there and not just from one field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(form->isHidden());
    }

    void anzahlNullSortiertSpeichertUndSetztZurueck_data()
    {
        QTest::addColumn<QString>("anzahl");
        // Neither zero nor a negative count is refused. No appointment is added, yet the table is
        // sorted, written once and the form reset, just as after a real series.
        QTest::newRow("0") << "0";
        QTest::newRow("-4") << "-4";
    }

    void anzahlNullSortiertSpeichertUndSetztZurueck()
    {
        QFETCH(QString, anzahl);
        form->Oeffnen();
        serieEingeben("RadioButton3", QDate(2003, 11, 20), QStringLiteral("3"), anzahl, QStringLiteral("7"),
                      QStringLiteral("Miete"));
        klicke("Button2");

        QVERIFY(haupt->protokoll.meldungen.empty());
        QCOMPARE(haupt->termine_.anzahl(), 2);
        QCOMPARE(Zelle(haupt->termine_[0], Spalte::Information), std::string("Anna"));
        QCOMPARE(Zelle(haupt->termine_[1], Spalte::Information), std::string("Zahnarzt"));
        QCOMPARE(haupt->termine_.sortierung(), (Sortierung{Spalte::Information, true}));
        QCOMPARE(haupt->ansicht_.auswahl(Tabellenwahl::Termine).zeile, 0);
        // The rows are the same as before, so the content can't show the write; the changed stamp
        // of the file does.
        QCOMPARE(haupt->gespeichert.size(), std::size_t(1));
        pruefeZurueckgesetzt();
        QCOMPARE(form->panelText(1), Trennzeichen + QStringLiteral("neue zyklische Terminfolge gesichert"));
    }

    // The general error handler shows the file error; the window is not
    // reset, so the user sees the series was not saved.
    void speicherfehlerWirdGezeigt()
    {
        haupt->speichernScheitert();
        form->Oeffnen();
        // The interval is empty, which the monthly option accepts, so the failing file is the one
        // cause left for a message.
        serieEingeben("RadioButton2", QDate(2003, 11, 20), QString(), QStringLiteral("2"),
                      QStringLiteral("7"), QStringLiteral("Miete"));
        klicke("Button2");

        QCOMPARE(haupt->protokoll.meldungen.size(), std::size_t(1));
        QCOMPARE(haupt->protokoll.meldungen.front().titel, Fehlertitel());
        QVERIFY(haupt->protokoll.meldungen.front().text.contains(QStringLiteral("save.csv")));
        // Nothing was added: a second try after the cause is gone adds the
        // series once.
        QCOMPARE(haupt->termine_.anzahl(), 2);
        QCOMPARE(form->panelText(1), Trennzeichen + QStringLiteral(" zyklische Terminfolge entsteht"));
        QVERIFY(knopf("Button2")->isEnabled());
        // Clears the way for the file again. The second click uses the values still in the fields
        // and gives 2 + 2 = 4 rows; had the failed try left its rows behind, there would be 6.
        QVERIFY(QDir().rmdir(QString::fromStdString(haupt->ansicht_.buch().datei())));
        klicke("Button2");
        QCOMPARE(haupt->termine_.anzahl(), 4);
    }

    void verbergen_data()
    {
        QTest::addColumn<QString>("weg");
        QTest::newRow("zurück-Knopf") << "Button1";
        QTest::newRow("Menü zurück") << "zurck1";
        QTest::newRow("Schließen") << "close";
        QTest::newRow("Enter auf zurück") << "Enter";
    }

    void verbergen()
    {
        QFETCH(QString, weg);
        // A QPointer becomes null when its object is deleted. It shows that each of the four ways
        // only hides the window, which must survive because it is opened again below and is owned
        // by the unique_ptr.
        QPointer<TForm2> zeiger(form.get());
        form->Oeffnen();
        QVERIFY(form->isVisible());
        if (weg == QLatin1String("Button1"))
            klicke("Button1");
        else if (weg == QLatin1String("zurck1"))
            finde<QAction>("zurck1")->trigger();
        else if (weg == QLatin1String("close"))
            QVERIFY(form->close());
        else
            QTest::keyClick(finde("Button1"), Qt::Key_Return);
        QVERIFY(form->isHidden());
        QVERIFY(!zeiger.isNull());
        QVERIFY(haupt->protokoll.meldungen.empty());
        // And it opens again, reset.
        form->Oeffnen();
        QVERIFY(form->isVisible());
    }

    void menueZurueckIstImMenue()
    {
        auto *menue = form->findChild<QMenuBar *>();
        QVERIFY(menue);
        // The action has to sit directly in the menu bar and not in a submenu, since only the
        // bar's own actions are searched.
        QVERIFY(menue->actions().contains(finde<QAction>("zurck1")));
        QCOMPARE(finde<QAction>("zurck1")->text(), QStringLiteral("&zurück"));
    }

    void tabReihenfolge()
    {
        const QStringList erwartet = {"Button1",         "RadioButton1", "RadioButton2", "RadioButton3",
                                      "LabeledEdit4",    "LabeledEdit2", "LabeledEdit3", "LabeledEdit1",
                                      "DateTimePicker1", "Button2"};
        QStringList kette;
        QWidget *w = finde("Button1");
        // The options are all in the chain; which of them is a stop follows
        // the choice (tabStoppsFolgenDerWahl).
        for (int i = 0; i < 40 && kette.size() < erwartet.size(); ++i) {
            // Keeps named controls of this window that accept Tab, and every option. Parts that
            // hand their focus on to another widget are left out. Disabled controls stay in,
            // because disabling doesn't change the focus policy.
            if ((w->focusPolicy() & Qt::TabFocus || qobject_cast<QRadioButton *>(w)) &&
                w->window() == form.get() && !w->focusProxy() && !w->objectName().isEmpty())
                kette << w->objectName();
            w = w->nextInFocusChain();
        }
        QCOMPARE(kette, erwartet);
        for (const char *text : {"RichEdit1", "RichEdit2", "Credits"})
            QCOMPARE(finde(text)->focusPolicy(), Qt::NoFocus);
    }

    // One Tab moves one control; of the three options only the chosen one is
    // a stop, and the arrow keys move the choice among them.
    void tabStoppsFolgenDerWahl_data()
    {
        QTest::addColumn<bool>("zyklisch");
        QTest::addColumn<QStringList>("stopps");
        // LabeledEdit4, LabeledEdit3 and Button2 are missing here because they are disabled after
        // opening, and Tab skips disabled controls.
        QTest::newRow("nach dem Oeffnen")
            << false
            << QStringList{"Button1", "RadioButton2", "LabeledEdit2", "LabeledEdit1", "DateTimePicker1"};
        // The typed information enables LabeledEdit3 and Button2 and the third option enables
        // LabeledEdit4, so the five stops become eight.
        QTest::newRow("Information getippt, zyklisch gewaehlt")
            << true << QStringList{"Button1",      "RadioButton3", "LabeledEdit4",    "LabeledEdit2",
                                   "LabeledEdit3", "LabeledEdit1", "DateTimePicker1", "Button2"};
    }
    void tabStoppsFolgenDerWahl()
    {
        QFETCH(bool, zyklisch);
        QFETCH(QStringList, stopps);
        form->Oeffnen();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(QApplication::focusWidget(), finde("Button1"));
        if (zyklisch) {
            tippe("LabeledEdit1", QStringLiteral("Sport"));
            // Typing sends the keys straight to the field without moving the focus there, so the
            // focus is put on Button1 explicitly to give the Tab a known start.
            finde("Button1")->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), finde("RadioButton2"));
            // The arrow moves focus and choice together. Choosing by key must enable the interval
            // just as a click does, which the next two checks confirm.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QVERIFY(knopf("RadioButton3")->isChecked());
            QVERIFY(edit("LabeledEdit4")->isEnabled());
            finde("Button1")->setFocus(Qt::TabFocusReason);
        }
        TabRundePruefen(form->centralWidget(), stopps);
        // Reset by the program: the stop goes back to "monatlich".
        form->Oeffnen();
        finde("Button1")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), finde("RadioButton2"));
    }

    // In the date picker the left and right arrows choose day, month or year
    // and up and down change it; Tab leaves it from any of them.
    void datumMitPfeiltasten()
    {
        form->Oeffnen();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        auto *datum = finde<QDateEdit>("DateTimePicker1");
        // The date field is entered by Tab from the field before it, so that the day is the chosen
        // part when the arrow keys start.
        finde("LabeledEdit1")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(datum->hasFocus());
        QCOMPARE(datum->date(), QDate(2003, 11, 15));
        // Left and right leave the date unchanged, so the up or down that follows shows which part
        // is chosen. The third right stays on the year: the next up leads from 2002 to 2003. Of
        // the three lefts the first two go to month and day and the last stays there, so down
        // changes the 16th to the 15th.
        const struct {
            Qt::Key taste;
            QDate danach;
        } schritte[] = {
            {Qt::Key_Up, {2003, 11, 16}},    {Qt::Key_Right, {2003, 11, 16}}, {Qt::Key_Up, {2003, 12, 16}},
            {Qt::Key_Right, {2003, 12, 16}}, {Qt::Key_Down, {2002, 12, 16}},  {Qt::Key_Right, {2002, 12, 16}},
            {Qt::Key_Up, {2003, 12, 16}},    {Qt::Key_Left, {2003, 12, 16}},  {Qt::Key_Left, {2003, 12, 16}},
            {Qt::Key_Left, {2003, 12, 16}},  {Qt::Key_Down, {2003, 12, 15}},
        };
        for (const auto &s : schritte) {
            QTest::keyClick(QApplication::focusWidget(), s.taste);
            QCOMPARE(datum->date(), s.danach);
        }
        // Moves from day to month, so that Tab is tried from a middle part, where it might
        // otherwise just go on to the next one. It lands on Button1 because Button2 is disabled
        // without information and the chain starts over.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), finde("Button1"));
    }

    // The drop-down calendar opened with the mouse shows each weekday heading
    // whole: the view cuts a text to "..." when it does not fit between the
    // margins it keeps.
    void kalenderZeigtGanzeWochentage()
    {
        form->Oeffnen();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        auto *datum = finde<QDateEdit>("DateTimePicker1");
        // With a calendar the date field is drawn like an editable combo box. Filling the same
        // style option gives the place of the arrow in the current style, so the click needs no
        // fixed coordinates.
        QStyleOptionComboBox opt;
        opt.initFrom(datum);
        opt.editable = true;
        opt.subControls = QStyle::SC_All;
        const QRect pfeil =
            datum->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, datum);
        QTest::mouseClick(datum, Qt::LeftButton, {}, pfeil.center());
        QCalendarWidget *kalender = datum->calendarWidget();
        // The calendar may appear only after some events have been handled, so this check is
        // repeated until it succeeds or times out.
        QTRY_VERIFY(kalender->isVisible());
        // This is the name Qt gives the inner table of its calendar. The check below reports it if
        // a Qt version names the table differently.
        auto *ansicht = kalender->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(ansicht);
        // The margin is kept on both sides, each one pixel wider than the style's focus frame
        // margin. With a frame margin of 2 this makes 2 * (2 + 1) = 6 pixels.
        const int rand =
            2 * (ansicht->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ansicht) + 1);
        for (int spalte = 0; spalte < 7; ++spalte) {
            // Row 0 of the calendar's model holds the weekday headings; the days begin below it.
            const QModelIndex kopf = ansicht->model()->index(0, spalte);
            const QString text = kopf.data().toString();
            QCOMPARE(text.size(), 3); // "Mo." and so on
            // The heading's font is taken from the model because it can differ from the view's,
            // and a bolder one needs more width.
            const QFont schrift = kopf.data(Qt::FontRole).value<QFont>();
            QVERIFY2(QFontMetrics(schrift).horizontalAdvance(text) + rand <= ansicht->columnWidth(spalte),
                     qPrintable(text));
        }
        // The calendar is a window of its own and would otherwise stay open over the tests that
        // follow.
        kalender->window()->hide();
    }

    void steuerelementeAmPlatz_data()
    {
        QTest::addColumn<QString>("name");
        // Position and size relative to the parent, as geometry() reports them. Controls in
        // different parents therefore don't share an origin.
        QTest::addColumn<QRect>("ort");
        QTest::newRow("RadioButton1") << "RadioButton1" << QRect(16, 12, 103, 17);
        QTest::newRow("RadioButton2") << "RadioButton2" << QRect(16, 36, 89, 17);
        QTest::newRow("RadioButton3") << "RadioButton3" << QRect(16, 60, 113, 17);
        QTest::newRow("LabeledEdit4") << "LabeledEdit4" << QRect(130, 56, 32, 24);
        QTest::newRow("LabeledEdit2") << "LabeledEdit2" << QRect(43, 87, 32, 24);
        QTest::newRow("LabeledEdit3") << "LabeledEdit3" << QRect(162, 87, 32, 24);
        QTest::newRow("LabeledEdit1") << "LabeledEdit1" << QRect(16, 132, 177, 24);
        QTest::newRow("Button2") << "Button2" << QRect(16, 163, 90, 25);
        QTest::newRow("Button1") << "Button1" << QRect(112, 163, 82, 25);
        QTest::newRow("DateTimePicker1") << "DateTimePicker1" << QRect(208, 24, 216, 24);
        QTest::newRow("GroupBox3") << "GroupBox3" << QRect(207, 56, 217, 132);
        QTest::newRow("RichEdit1") << "RichEdit1" << QRect(13, 23, 179, 98);
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(9, 196, 416, 87);
        QTest::newRow("RichEdit2") << "RichEdit2" << QRect(25, 15, 383, 67);
        QTest::newRow("GroupBox2") << "GroupBox2" << QRect(9, 282, 416, 44);
    }

    void steuerelementeAmPlatz()
    {
        QFETCH(QString, name);
        QFETCH(QRect, ort);
        // The window isn't opened here, so every position must already be fixed when the form is
        // built.
        QCOMPARE(finde(name.toLatin1().constData())->geometry(), ort);
    }

    void fensterUndStatusleiste()
    {
        form->Oeffnen();
        QCOMPARE(form->centralWidget()->size(), QSize(437, 330));
        auto *leiste = finde<QStatusBar>("StatusBar1");
        QCOMPARE(leiste->height(), 21);
        QCOMPARE(leiste->width(), 437);
        QCOMPARE(finde<QLabel>("Panel0")->width(), 80);
        QVERIFY(finde<QLabel>("Panel0")->alignment() & Qt::AlignHCenter);
        // 330 for the content and 21 for the status bar make 351. The height of the menu bar
        // depends on font and style, so it is asked for and not written down.
        QCOMPARE(form->size(), QSize(437, form->menuBar()->height() + 351));
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(form->windowFlags() & Qt::WindowMinimizeButtonHint));
    }

    // Fonts here are not the ones the layout was drawn for: every caption and
    // every line of the help texts must still fit its control.
    void nichtsAbgeschnitten()
    {
        form->Oeffnen();
        // Set this to look at the window: the picture in docs/ is made so.
        if (const QString pfad = qEnvironmentVariable("RIMBEL_SERIENFENSTER_BILD"); !pfad.isEmpty())
            QVERIFY(form->grab().save(pfad));
        for (QWidget *w : form->findChildren<QWidget *>()) {
            // Controls hidden on purpose are skipped. Visibility is asked relative to the form, so
            // the answer doesn't depend on the form itself being on screen.
            if (!w->isVisibleTo(form.get()))
                continue;
            if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty()) {
                const QFontMetrics fm(label->font());
                // The width is measured line by line, because the longest line decides and the
                // text as one string would come out too wide.
                const QStringList zeilen = label->text().split(QLatin1Char('\n'));
                int breite = 0;
                for (const QString &z : zeilen)
                    breite = std::max(breite, fm.horizontalAdvance(z));
                QVERIFY2(breite <= label->contentsRect().width(), qPrintable(label->objectName()));
                // All lines together must fit the height, with one pixel allowed. For example,
                // three lines of 15 pixels need a content height of at least 44.
                QVERIFY2(zeilen.size() * fm.lineSpacing() <= label->contentsRect().height() + 1,
                         qPrintable(label->objectName()));
                QVERIFY2(label->parentWidget()->rect().contains(label->geometry()),
                         qPrintable(label->objectName()));
            } else if (auto *knopf = qobject_cast<QPushButton *>(w)) {
                // The style's padding may shrink; the text and the frame may not.
                QVERIFY2(QFontMetrics(knopf->font()).horizontalAdvance(knopf->text()) + 4 <= knopf->width(),
                         qPrintable(knopf->objectName()));
                QVERIFY2(QFontMetrics(knopf->font()).height() <= knopf->height(),
                         qPrintable(knopf->objectName()));
            } else if (auto *knopf = qobject_cast<QAbstractButton *>(w)) {
                // Options and other buttons also need room for their indicator, so the full size
                // hint counts here. Push buttons are buttons of this class too and must be caught
                // by the branch before, where the padding may shrink.
                QVERIFY2(knopf->sizeHint().width() <= knopf->width(), qPrintable(knopf->objectName()));
                QVERIFY2(QFontMetrics(knopf->font()).height() <= knopf->height(),
                         qPrintable(knopf->objectName()));
            } else if (auto *box = qobject_cast<QGroupBox *>(w)) {
                // The 16 pixels leave room for the frame on both sides of the title.
                QVERIFY2(QFontMetrics(box->font()).horizontalAdvance(box->title()) + 16 <= box->width(),
                         qPrintable(box->objectName()));
            }
        }
    }
};

// Makes a main function with a QApplication, which the widgets need. The generated moc file has to
// be included after it because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(TestForm2)
#include "test_form2.moc"
