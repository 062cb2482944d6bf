// The main window, driven like a user would: clicks, releases over the grids,
// keys. Offscreen, a fixed today, scripted message answers, and a temporary
// working directory with its own save.csv.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <deque>
#include <functional>
#include <memory>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QtTest>

#include "abgleich/adressbuch.h"
#include "abgleich/vdirabgleich.h"
#include "data/datumstext.h"
#include "data/uhr.h"
#include "system/autostart.h"
#include "system/installation.h"
#include "system/zeitplan.h"
#include "tabrunde.h"
#include "ui/nachrichten.h"
#include "ui/unit_rimbelp.h"
#include "ui/unit_zyklp.h"

#include "ui/datumsfeld.h"
#include "ui/gemeinsam.h"

using namespace rimbel;

namespace {

// Records every message box and answers questions from a queue (OK when the
// queue is empty).
class TestNachrichten final : public Nachrichten {
  public:
    // One recorded box. `frage` is true for a question and for both file dialogs, false for a
    // plain hint, so a test can tell whether the program asked or just told. The file dialogs
    // leave `text` empty and are known by their title alone.
    struct Meldung {
        QString text;
        QString titel;
        bool frage;
    };
    // Hints are put on record and need no answer, so they leave the queue of answers untouched. A
    // test that expects a hint followed by a question queues one answer, not two.
    void hinweis(const QString &text, const QString &titel) override
    {
        meldungen.push_back({text, titel, false});
    }
    bool frage(const QString &text, const QString &titel) override
    {
        // Recorded before the answer is looked up, so a question that is cancelled counts in
        // `meldungen` just like one that is confirmed.
        meldungen.push_back({text, titel, true});
        if (antworten.empty())
            return true;
        // Answers are used up in the order they were queued. After `antworten = {false}` the first
        // question is cancelled, and a second one in the same test would find the queue empty and
        // get OK.
        const bool a = antworten.front();
        antworten.pop_front();
        return a;
    }
    // The file dialogs answer with `datei` (empty: cancelled).
    QString dateiZumOeffnen(const QString &titel, const QString &) override
    {
        // The dialog leaves an entry even when it is cancelled. After an import, `meldungen`
        // therefore holds the dialog first and the result message behind it, which is why the
        // import test looks at `back()`.
        meldungen.push_back({QString(), titel, true});
        return datei;
    }
    QString dateiZumSpeichern(const QString &titel, const QString &, const QString &) override
    {
        meldungen.push_back({QString(), titel, true});
        return datei;
    }
    // In the order shown. Tests clear it by hand before the step they want to judge, as messages
    // from opening the window would otherwise be counted with it.
    std::vector<Meldung> meldungen;
    std::deque<bool> antworten;
    // Stays set until a test changes it, so one value serves several dialogs in a row. It starts
    // empty, which means a file dialog nobody prepared is cancelled.
    QString datei;
};

// The fixed today on which the literal dates in this class rest: 17.03. is two days ahead of it,
// 14.03. is yesterday. Moving it means working out again those dates, the ages such as 64 for
// 1960, and the marked calendar days.
const Tag Heute = TagAusDatum(2024, 3, 15); // a Friday
QString D(int tageVonHeute)
{
    // Day arithmetic on the fixed today, written as the file and the tables write a date: D(0) is
    // "15.03.2024", D(3) is "18.03.2024", D(-5) is "10.03.2024".
    return QString::fromStdString(DatumText(Heute + tageVonHeute));
}

// A birthday line's information: name and age fill 40 characters.
QString Geb(const QString &name, int alter)
{
    // The age stands flush right at column 40. For "Oma" and 64 the age text "(64 Jahre)" has 10
    // characters, so 40 - 3 - 10 = 27 blanks go between. A name that leaves no room gets no blanks
    // and makes the line longer than 40.
    const QString alterText = QStringLiteral("(%1 Jahre)").arg(alter);
    return name + QString(40 - name.size() - alterText.size(), QLatin1Char(' ')) + alterText;
}

// One line per row, cells joined by '|'.
template <class Eintrag> QStringList Zeilen(const Tabelle<Eintrag> &t)
{
    // Reads the table behind the window, not the grid that shows it, so a comparison says what the
    // program holds. What the grid shows is checked separately through its model.
    QStringList z;
    for (const Eintrag &e : t) {
        QStringList zellen;
        // The number of columns comes from the table: an appointment gives "date|kind|lead
        // time|information", a line of the reminder list "date|information". Tests later cut the
        // information out with `section('|', 3)` and so rely on this order.
        for (int s = 0; s < Spaltenzahl(t); ++s)
            zellen << QString::fromStdString(Zelle(e, s));
        z << zellen.join('|');
    }
    return z;
}

QStringList Koepfe(const QTableView *grid)
{
    // The texts include the sort mark, such as "Datum +" or "Frist -", so comparing the headings
    // also checks which column is sorted and in which direction.
    QStringList k;
    for (int s = 0; s < grid->model()->columnCount(); ++s)
        k << grid->model()->headerData(s, Qt::Horizontal).toString();
    return k;
}

// A file as the program writes it: header, then one line per entry, CR LF.
QByteArray Datei(int tage, const QStringList &zeilen)
{
    // The first number counts the lines of the file with the header itself, so seven entries give
    // 8 and an empty table gives "1;Zeilen;7;TageFrist". `tage` is the days setting of the window,
    // not the lead time of an entry.
    QByteArray b =
        QByteArray::number(zeilen.size() + 1) + ";Zeilen;" + QByteArray::number(tage) + ";TageFrist\r\n";
    for (const QString &z : zeilen)
        b += z.toUtf8() + "\r\n";
    return b;
}

// Releases with the seteuid trick only work as root; elsewhere the directory
// mode alone refuses the write.
class OhneRechte {
  public:
    // Root may write whatever the directory mode says, so the test's read-only directory would not
    // stop a save. Only the effective user is changed; the real user stays root, which is what
    // allows the way back in the destructor.
    OhneRechte()
    {
        if (geteuid() == 0)
            gewechselt_ = seteuid(65534) == 0;
    }
    // Bound to a scope so that the rights are back before the test changes the directory mode
    // again. Only a switch that took place is undone; for an ordinary user both constructor and
    // destructor do nothing.
    ~OhneRechte()
    {
        if (gewechselt_)
            QVERIFY(seteuid(0) == 0);
    }

  private:
    bool gewechselt_ = false;
};

// Relative luminance and contrast ratio as accessibility guidelines count them.
double Leuchtdichte(const QColor &farbe)
{
    // Takes one colour channel from 0 to 1 out of its gamma curve: a straight line for very dark
    // values, a power curve above. The three results are weighted by how bright the eye sees them,
    // green most and blue least, and the weights add up to 1.
    auto linear = [](double k) { return k <= 0.03928 ? k / 12.92 : std::pow((k + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(farbe.redF()) + 0.7152 * linear(farbe.greenF()) + 0.0722 * linear(farbe.blueF());
}
double Kontrast(const QColor &a, const QColor &b)
{
    // The brighter colour goes on top whatever the order of the arguments, so the result is at
    // least 1. Black on white gives (1 + 0.05) / (0 + 0.05) = 21, a colour on itself gives 1.
    const double la = Leuchtdichte(a), lb = Leuchtdichte(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A desktop palette of the dark kind, set for the whole application.
QPalette DunklePalette()
{
    // Qt derives the remaining roles and the disabled group from this one button colour. The loop
    // then fixes the roles that matter for text, for the active and the inactive window alike, so
    // a window without the focus is dark too.
    QPalette p(QColor(53, 53, 53));
    for (const auto gruppe : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(gruppe, QPalette::Window, QColor(45, 45, 45));
        p.setColor(gruppe, QPalette::WindowText, QColor(230, 230, 230));
        p.setColor(gruppe, QPalette::Base, QColor(30, 30, 30));
        p.setColor(gruppe, QPalette::Text, QColor(230, 230, 230));
        p.setColor(gruppe, QPalette::ButtonText, QColor(230, 230, 230));
        p.setColor(gruppe, QPalette::Highlight, QColor(42, 130, 218));
    }
    return p;
}

// What the window system would show, measured on a picture of `wurzel`:
// every text a widget below it draws (captions, buttons, field contents,
// table cells and headings, the calendar's days and weekdays) against the
// ground it is drawn on. The ground is the colour most of the text's area
// has, the text the colour furthest from it; each finding below 4.5:1 is
// added to `schwach`.
void BildPruefen(QWidget *wurzel, const QString &ansicht, QStringList &schwach)
{
    // One picture serves all measurements of this call. RGB32 has no transparency, so equal
    // colours on screen are equal pixel values and can be counted.
    const QImage bild = wurzel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto flaeche = [&](const QString &wo, const QWidget *w, const QRect &r) {
        // Moves the rectangle from the widget's own coordinates to those of the picture and cuts
        // off what lies outside it. What remains with less than 3 pixels in a direction is
        // skipped, as too little of the text would be in it to measure.
        const QRect imBild = QRect(w->mapTo(wurzel, r.topLeft()), r.size()).intersected(bild.rect());
        if (imBild.width() < 3 || imBild.height() < 3)
            return;
        // Counts how often each colour occurs in the area. Text covers less of its rectangle than
        // the ground around it, so the most frequent colour is taken as the ground.
        QHash<QRgb, int> haeufigkeit;
        for (int y = imBild.top(); y <= imBild.bottom(); ++y)
            for (int x = imBild.left(); x <= imBild.right(); ++x)
                ++haeufigkeit[bild.pixel(x, y)];
        QRgb grund = 0;
        int meist = -1;
        for (auto it = haeufigkeit.cbegin(); it != haeufigkeit.cend(); ++it)
            if (it.value() > meist) {
                meist = it.value();
                grund = it.key();
            }
        // Smoothed letters bring in many shades between text and ground; the shade with the
        // highest contrast is the one nearest to the real text colour. If the area has one colour
        // only, the value stays 1 and the text is reported as 1.00:1, so a text that is not drawn
        // at all is found too.
        double bester = 1;
        QRgb schrift = grund;
        for (auto it = haeufigkeit.cbegin(); it != haeufigkeit.cend(); ++it)
            if (const double k = Kontrast(QColor(it.key()), QColor(grund)); k > bester) {
                bester = k;
                schrift = it.key();
            }
        if (bester < 4.5)
            schwach << QStringLiteral("Bild %1 %2: %3 auf %4 (%5:1)")
                           .arg(ansicht, wo, QColor(schrift).name(), QColor(grund).name())
                           .arg(bester, 0, 'f', 2);
    };
    // Measures each cell of a table by itself, since cells can differ in colour. The name in the
    // report is widget, row and column, both counted from 0, as in "StringGrid1 [2,3]".
    auto zellen = [&](const QString &wo, const QAbstractItemView *sicht) {
        const QAbstractItemModel *m = sicht->model();
        const QRect sichtbar = sicht->viewport()->rect();
        for (int z = 0; z < m->rowCount(); ++z)
            for (int sp = 0; sp < m->columnCount(); ++sp) {
                const QModelIndex i = m->index(z, sp);
                // Cut to what the viewport shows: rows scrolled out of sight are not in the
                // picture, and a row half visible is measured on its visible half.
                const QRect r = sicht->visualRect(i).intersected(sichtbar);
                // A cell without text has just its ground colour and would count as 1:1, a false
                // finding, so it is left out.
                if (!r.isEmpty() && !i.data().toString().trimmed().isEmpty())
                    flaeche(QStringLiteral("%1 [%2,%3]").arg(wo).arg(z).arg(sp), sicht->viewport(), r);
            }
    };
    // Visibility is asked relative to `wurzel`, so this also works for a window that was not shown
    // itself, such as the drop-down calendar. Disabled controls are left out: their pale colours
    // are intended and have a test of their own, `gesperrtSiehtGesperrtAus`.
    for (QWidget *w : wurzel->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(wurzel) || !w->isEnabled())
            continue;
        const QString wo =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        // The kinds are tried in turn and the first match decides what is measured. Buttons are
        // shrunk by 4 and fields by 3 pixels on each side to keep the frame out of the colour
        // count. The text field inside a spin box is skipped, as the spin box around it is
        // measured as a whole.
        if (const auto *l = qobject_cast<QLabel *>(w); l && !l->text().trimmed().isEmpty())
            flaeche(wo, l, l->contentsRect());
        else if (const auto *k = qobject_cast<QAbstractButton *>(w); k && !k->text().trimmed().isEmpty())
            flaeche(wo, k, k->rect().adjusted(4, 4, -4, -4));
        else if (const auto *e = qobject_cast<QLineEdit *>(w);
                 e && !e->text().trimmed().isEmpty() && !qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            flaeche(wo, e, e->rect().adjusted(3, 3, -3, -3));
        else if (qobject_cast<QAbstractSpinBox *>(w))
            flaeche(wo, w, w->rect().adjusted(3, 3, -3, -3));
        else if (const auto *t = qobject_cast<QTableView *>(w)) {
            zellen(wo, t);
            // The headings are drawn by the header's own viewport, not by that of the cells, so
            // they need a mapping of their own. Sections of width 0 are hidden columns and have
            // nothing to measure.
            const QHeaderView *kopf = t->horizontalHeader();
            if (kopf->isVisibleTo(wurzel))
                for (int sp = 0; sp < kopf->count(); ++sp)
                    if (kopf->sectionSize(sp) > 0)
                        flaeche(QStringLiteral("%1 Kopf %2").arg(wo).arg(sp), kopf->viewport(),
                                QRect(kopf->sectionViewportPosition(sp), 0, kopf->sectionSize(sp),
                                      kopf->height()));
        }
    }
}

} // namespace

// Each test function, and each data row of one, runs between `init` and `cleanup` in a temporary
// directory that is also the working directory. The usual course is: write save.csv, open the
// window, drive it through its controls, then compare the table, the file, the status line and the
// recorded messages. Clock and messages are members that the window goes on using, so a test can
// move the day or queue answers after the window is open.
class TestForm1 : public QObject {
    Q_OBJECT

  private:
    // Destroying the object deletes the directory with everything in it, so it is held by pointer
    // and renewed for each run.
    std::unique_ptr<QTemporaryDir> verzeichnis_;
    // Where the process stood before the test. `cleanup` goes back there before the temporary
    // directory is deleted under its feet.
    QString altesVerzeichnis_;
    // The open window reads this same clock: moving it with `setze` and calling `tagPruefen` is
    // how a test crosses midnight.
    FesteUhr uhr_{Heute};
    // Handed to each window that `oeffne` makes. A second window in one test writes into the same
    // record, so its messages add to those of the first.
    TestNachrichten nachrichten_;

    void schreibe(const QByteArray &inhalt)
    {
        // Writes straight over the file in the working directory. The handle is closed when the
        // function returns, so the content is on disk by then. Called before `oeffne` it is the
        // file the window loads; called later it plays another program that saves.
        QFile f(QStringLiteral("save.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(inhalt);
    }
    // save.csv with one entry, mirrored into the calendar folder "kalender",
    // which the directory then remembers; its absolute path.
    QString kalenderordnerMitZahnarzt()
    {
        // The steps depend on each other: the appointment must be in save.csv before `laden` reads
        // it, and the folder must exist before the mirror writes into it. A window opened after
        // this finds the folder already set.
        schreibe(Datei(7, {D(1) + ";#;7;Zahnarzt"}));
        const QString ordner = QDir::current().absoluteFilePath(QStringLiteral("kalender"));
        if (!QDir().mkdir(ordner)) {
            // The QVERIFY macros return without a value and cannot be used in a function that
            // gives one back, so the failure is reported by hand and the path returned all the
            // same.
            QTest::qFail("Der Ordner kalender lässt sich nicht anlegen.", __FILE__, __LINE__);
            return ordner;
        }
        // A book of its own, apart from any window, does the mirroring, and it is gone when the
        // function returns. What the window later knows about the folder it can have only from
        // disk.
        Terminbuch buch;
        buch.laden(Heute);
        Spiegeln(buch, ordner.toStdString(), Heute, 0);
        return ordner;
    }
    static QByteArray lies(const QString &name = QStringLiteral("save.csv"))
    {
        // A file that is missing gives the same empty result as an empty one. Tests that must tell
        // these apart ask QFile::exists as well.
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::unique_ptr<TForm1> oeffne(Startart start = Startart::Normal)
    {
        // The window reads save.csv and builds its list in the constructor, so the file and the
        // surroundings must be ready before this call. Messages about a refused file are on record
        // when it returns.
        auto form = std::make_unique<TForm1>(uhr_, nachrichten_, start);
        form->show();
        // A window that is not exposed in time gives a warning, not a failure: many tests need no
        // more than its state and can go on without it.
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("window not exposed");
        return form;
    }
    template <typename T> static T *finde(QWidget *form, const char *name)
    {
        // Searches by object name through the whole tree of children, and the type must fit as
        // well. A missing control ends the program at once, so callers can use the pointer without
        // asking; a plain failure could not stop the caller here.
        T *w = form->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("control %s missing", name);
        return w;
    }
    static QTableView *grid(QWidget *form, int nummer)
    {
        // Number 1 is the table of appointments in the edit view, number 2 the reminder list. Both
        // lie at the same place and just one of them is shown.
        return finde<QTableView>(form, nummer == 1 ? "StringGrid1" : "StringGrid2");
    }
    static QString status(QWidget *form) { return finde<QLabel>(form, "StatusBar1Text")->text(); }
    static QAction *n2(QWidget *form)
    {
        // The menu command that starts the program at log-in. Actions are no widgets, so `finde`
        // cannot look them up.
        auto *a = form->findChild<QAction *>(QStringLiteral("N2"));
        if (!a)
            qFatal("N2 missing");
        return a;
    }
    // The log-in entry and the timer belong to a directory, and this is the one the window under
    // test runs in, in the form their functions take.
    static std::string hier() { return QDir::currentPath().toStdString(); }
    // The days of the shown month the calendar marks bold; marks outside it
    // are reported as "yyyy-mm-dd" so a stale mark shows.
    static QStringList fetteTage(QWidget *form)
    {
        // The calendar keeps its formats in a map ordered by date, so the days come out ascending
        // without sorting. With March 2024 shown, a mark on the 28th is "28", while one left over
        // on 3 April would be "2024-04-03" and break the comparison.
        auto *kalender = finde<QCalendarWidget>(form, "MonthCalendar1");
        QStringList tage;
        const auto formate = kalender->dateTextFormat();
        for (auto it = formate.begin(); it != formate.end(); ++it) {
            if (it.value().fontWeight() != QFont::Bold)
                continue;
            const QDate d = it.key();
            tage << (d.year() == kalender->yearShown() && d.month() == kalender->monthShown()
                         ? QString::number(d.day())
                         : d.toString(Qt::ISODate));
        }
        return tage;
    }

    // Press at one point and release at another, both relative to the
    // grid's cells (heading row included), as the handlers count them. Both
    // go where the window system sends them: the widget under the press
    // point (the heading's or the cells' viewport), which keeps the mouse
    // until the release.
    static void ziehen(QTableView *g, QPoint druck, QPoint los, Qt::MouseButton knopf = Qt::LeftButton)
    {
        // The point (0, 0) of a test is the top-left corner of the heading row. The header's own
        // position adds the frame of the grid, so the numbers in the data rows need not know about
        // it.
        const QPoint ursprung = g->horizontalHeader()->pos();
        // Finds the widget really hit: above y = 20 the viewport of the headings, below it that of
        // the cells. A test that sent its events to a fixed widget would also pass if clicks there
        // never arrived.
        QWidget *ziel = g->childAt(druck + ursprung);
        QVERIFY2(ziel, "nothing under the press point");
        // Both points are translated for the pressed widget, also when the release lies outside
        // it. A press at (30, 60) is in the cells, and the release at (30, -30) then reaches the
        // same viewport with y = -50, as it does when the mouse is dragged out with the button
        // held.
        auto abbilden = [&](QPoint p) { return ziel->mapFrom(g, p + ursprung); };
        QTest::mousePress(ziel, knopf, {}, abbilden(druck));
        QTest::mouseRelease(ziel, knopf, {}, abbilden(los));
    }
    // Press and release at the same point, counted from the heading row's corner like `ziehen`: y
    // from 0 to 19 hits a heading, y from 20 on a data row.
    static void klick(QTableView *g, int x, int y) { ziehen(g, {x, y}, {x, y}); }
    // Key by key, umlauts included (QTest::keyClicks knows ASCII only).
    static void tippe(QWidget *w, const QString &text)
    {
        // Each character arrives as a key event of its own, so the field reports a change after
        // each one. For the search field this means one search per letter, as with a real user.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Clicks a data row (1 = first), scrolling it into view first.
    static void waehle(QTableView *g, int zeile)
    {
        // The row is 1-based like the numbers in the test data, the model counts from 0. The
        // rectangle is asked for after scrolling, since before that it can lie outside the
        // viewport. The click is also a release over the grid and so moves the sort direction on,
        // which tests that sort afterwards have to count in.
        const QModelIndex index = g->model()->index(zeile - 1, 0);
        g->scrollTo(index);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(index).center());
    }

    // The reminder view as it is after start-up, whatever the file held:
    // what is shown, enabled and written on each control.
    static void erinnerungsansichtPruefen(TForm1 *form)
    {
        // Used for a normal start and for a refused file, to show that both lead to the same
        // controls. It expects the clock at the fixed today. A check that fails leaves this
        // function only, and the calling test goes on.
        QWidget *f = form;
        QVERIFY(!form->bearbeitenAktiv());
        QVERIFY(!form->rueckschauAktiv());
        QVERIFY(grid(f, 1)->isHidden());
        QVERIFY(grid(f, 2)->isVisible());
        QVERIFY(finde<QLabel>(f, "Label6")->isVisible());
        QVERIFY(finde<QLabel>(f, "Label7")->isHidden());
        // Grouped by what the view does with them: hidden are the commands of the edit view,
        // enabled the ones that work here, and disabled but visible the entry fields, which would
        // have no entry to belong to.
        for (const char *n : {"Button2", "Button3", "Button4", "Button5", "Button9"})
            QVERIFY2(finde<QPushButton>(f, n)->isHidden(), n);
        for (const char *n : {"Button1", "Button6", "Button8", "SpinEdit1"})
            QVERIFY2(finde<QWidget>(f, n)->isEnabled(), n);
        for (const char *n : {"Button7", "Button10", "DateTimePicker1", "Edit1", "Edit2", "CheckBox1"})
            QVERIFY2(!finde<QWidget>(f, n)->isEnabled(), n);
        QCOMPARE(finde<QPushButton>(f, "Button1")->text(), QStringLiteral("Ende"));
        QCOMPARE(finde<QPushButton>(f, "Button6")->text(), QStringLiteral("Vorschau"));
        QCOMPARE(finde<QPushButton>(f, "Button7")->text(), QStringLiteral("weiter suchen"));
        QCOMPARE(finde<QPushButton>(f, "Button8")->text(), QStringLiteral("T. bearbeiten"));
        QCOMPARE(finde<QPushButton>(f, "Button10")->text(), QStringLiteral("alte T. del"));
        QCOMPARE(finde<QLabel>(f, "Label4")->text(), QStringLiteral("Tage voraus"));
        // Green stands for looking ahead, which is the direction after each start; looking back
        // paints the same label red.
        QCOMPARE(finde<QLabel>(f, "Label4")->palette().color(QPalette::WindowText), QColor(0, 120, 0));
        QCOMPARE(finde<QLabel>(f, "Label6")->text(), QStringLiteral("Terminerinnerung"));
        QCOMPARE(finde<QDateEdit>(f, "DateTimePicker1")->date(), QDate(2024, 3, 15));
        QCOMPARE(finde<QCalendarWidget>(f, "MonthCalendar1")->selectedDate(), QDate(2024, 3, 15));
        QVERIFY(finde<QLineEdit>(f, "Edit1")->text().isEmpty());
        QVERIFY(finde<QLineEdit>(f, "Edit2")->text().isEmpty());
        QVERIFY(finde<QLineEdit>(f, "LabeledEdit1")->text().isEmpty());
        // The captions of the entry fields are pale while no entry is open and turn black with
        // "neu". Both must have the same pale colour, whatever shade that is, as long as it is not
        // black.
        const QColor inaktiv = finde<QLabel>(f, "Label2")->palette().color(QPalette::WindowText);
        QCOMPARE(finde<QLabel>(f, "Label3")->palette().color(QPalette::WindowText), inaktiv);
        QVERIFY(inaktiv != QColor(Qt::black));
        QCOMPARE(form->kopfFarbe(grid(f, 2)), QColor(192, 220, 192));
        // Only the second heading is compared here. The first one carries the sort mark as well
        // and is checked where the list itself is examined.
        QCOMPARE(Koepfe(grid(f, 2)).value(1), QStringLiteral("Information"));
        QVERIFY(!status(f).isEmpty());
    }

    // Seven entries around the fixed today.
    QStringList beispiel() const
    {
        // Chosen to separate the rules. At the start only Oma (2 days ahead, lead 7) and Zahnarzt
        // (1 day, lead 7) are listed: Meeting is 5 days ahead with a lead of 2, and Heute has a
        // lead of 0. Gestern and Onkel fall on the same day, once as an appointment and once as a
        // birthday. The order is neither by date nor by name, so a sort shows.
        return {D(1) + "|#|7|Zahnarzt",   D(5) + "|#|2|Meeting", "17.03.1960|*|7|Oma",
                D(-5) + "|#|7|Vergangen", D(0) + "|#|0|Heute",   D(-1) + "|#|3|Gestern",
                "14.03.1980|*|3|Onkel"};
    }
    // save.csv with one appointment, and an empty contacts folder beside it
    // (its path; empty when it could not be made).
    QString mitKontaktordner()
    {
        schreibe(Datei(7, {D(1) + ";#;7;Zahnarzt"}));
        // An empty path tells the caller that the folder could not be made; callers check it at
        // once, since QVERIFY cannot be used in a function with a result.
        if (!QDir().mkdir(QStringLiteral("kontakte")))
            return {};
        return QDir::current().absoluteFilePath(QStringLiteral("kontakte"));
    }
    // The birthday 1960-03-17 must appear in the table as "17.03.1960|*|7|Anna Berg", two days
    // after the fixed today and so within the days listed.
    static constexpr const char *AnnasKarte =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna\r\nFN:Anna Berg\r\nBDAY:1960-03-17\r\nEND:VCARD\r\n";

    // As a sync writes a contact: a new file renamed into place.
    static void kontaktAblegen(const QString &ordner, const QString &name, const QByteArray &inhalt)
    {
        // The temporary name starts with a dot and does not end in ".vcf", so the unfinished file
        // is not one of the contacts. The rename within one folder happens in one step, and a
        // watcher sees the contact complete. QFile::rename does not replace an existing file, so
        // each name can be used once per folder.
        QFile neu(ordner + QStringLiteral("/.") + name + QStringLiteral(".tmp"));
        QVERIFY(neu.open(QIODevice::WriteOnly));
        neu.write(inhalt);
        neu.close();
        QVERIFY(QFile::rename(neu.fileName(), ordner + QLatin1Char('/') + name));
    }

    // Turns rows as `Zeilen` gives them into rows as the file has them. One list can so be the
    // content of the file and the expected table. The list is taken by value and the caller's
    // stays as it was.
    static QStringList mitSemikolon(QStringList zeilen)
    {
        for (QString &z : zeilen)
            z.replace('|', ';');
        return zeilen;
    }

  private slots:
    // Runs before each test function and each data row, so none of them sees files, messages or a
    // date left by the one before.
    void init()
    {
        // A failed creation must stop the test here: without a directory of its own the tests
        // would write their save.csv into whatever directory the process was started in.
        verzeichnis_ = std::make_unique<QTemporaryDir>();
        QVERIFY(verzeichnis_->isValid());
        altesVerzeichnis_ = QDir::currentPath();
        // The window reads and writes save.csv relative to the working directory, so this change
        // is what leads it to the test's own file.
        QVERIFY(QDir::setCurrent(verzeichnis_->path()));
        // Start-at-log-in entries go here, never into the real configuration.
        QVERIFY(
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(verzeichnis_->filePath(QStringLiteral("konfig")))));
        // A fresh object drops the messages, the queued answers and the chosen file at once.
        nachrichten_ = TestNachrichten();
        // The clock outlives a single test, and some tests move it on by days.
        uhr_.setze(Heute);
    }
    void cleanup()
    {
        // First out of the directory, then delete it; the other way round the process would stand
        // in a directory that no longer exists and the next `currentPath` would have nothing to
        // name.
        QDir::setCurrent(altesVerzeichnis_);
        verzeichnis_.reset();
    }

    void fensterUndSteuerelemente_data()
    {
        // One row per control: its place in the central area, its caption, its font size in pixels
        // and whether it is bold. An empty caption means the text is not compared, as for fields
        // and grids that have none of their own.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("lage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixel");
        QTest::addColumn<bool>("fett");
        auto zeile = [](const char *n, QRect r, const QString &t, int px, bool f) {
            // The control's name is also the name of the row, so a failure names the control at
            // once.
            QTest::newRow(n) << QString::fromLatin1(n) << r << t << px << f;
        };
        zeile("MonthCalendar1", {8, 8, 200, 153}, {}, 11, false);
        zeile("DateTimePicker1", {214, 8, 216, 24}, {}, 13, true);
        zeile("CheckBox1", {214, 36, 85, 25}, "Geburtstag", 11, true);
        zeile("Label2", {326, 41, 75, 26}, "Erinnerungs- frist (Tage)", 11, true);
        zeile("Edit1", {399, 44, 28, 21}, {}, 11, true);
        zeile("Label3", {214, 60, 84, 13}, "Termin / Name", 11, true);
        zeile("Edit2", {214, 76, 216, 21}, {}, 11, true);
        zeile("Label6", {226, 102, 189, 25}, "Terminerinnerung", 21, false);
        zeile("Label7", {272, 104, 114, 26}, "unbekanntes Geb.-jahr: dd.mm.1900 eintragen", 8, false);
        zeile("Button3", {214, 106, 50, 22}, "neu", 13, true);
        zeile("Button9", {267, 106, 59, 22}, "ändern", 13, true);
        zeile("Button4", {330, 106, 59, 22}, "löschen", 13, true);
        zeile("Button2", {395, 106, 34, 22}, "ok", 13, true);
        zeile("Button5", {395, 141, 34, 22}, "Esc", 13, true);
        zeile("LabeledEdit1", {214, 143, 93, 21}, {}, 11, false);
        zeile("Button7", {313, 143, 77, 20}, "weiter suchen", 11, false);
        zeile("Button6", {7, 170, 80, 22}, "Vorschau", 11, true);
        zeile("SpinEdit1", {90, 170, 40, 22}, {}, 11, true);
        zeile("Label4", {131, 175, 70, 13}, "Tage voraus", 11, true);
        zeile("Button8", {214, 170, 91, 22}, "T. bearbeiten", 11, true);
        zeile("Button10", {313, 170, 77, 22}, "alte T. del", 11, true);
        zeile("Button1", {395, 170, 34, 22}, "Ende", 11, true);
        zeile("StringGrid1", {6, 197, 425, 129}, {}, 13, false);
        zeile("StringGrid2", {6, 197, 425, 129}, {}, 13, true);
    }
    void fensterUndSteuerelemente()
    {
        QFETCH(QString, name);
        QFETCH(QRect, lage);
        QFETCH(QString, text);
        QFETCH(int, pixel);
        QFETCH(bool, fett);
        auto form = oeffne();
        // Looked up as a plain widget, since the rows mix labels, buttons, fields and grids. The
        // caption is then read as the property "text", which labels, buttons and check boxes
        // share.
        auto *w = finde<QWidget>(form.get(), name.toLatin1().constData());
        QCOMPARE(w->geometry(), lage);
        QCOMPARE(w->font().pixelSize(), pixel);
        QCOMPARE(w->font().bold(), fett);
        if (!text.isEmpty())
            QCOMPARE(w->property("text").toString(), text);

        // Nothing may be cut off with the fonts this machine has.
        const QFontMetrics fm(w->font());
        if (auto *label = qobject_cast<QLabel *>(w)) {
            const int flags = label->wordWrap() ? int(Qt::TextWordWrap) : 0;
            // The rectangle is as wide as the label and far higher than needed, so a wrapped text
            // is limited by its width alone and the height that comes back is what it takes.
            // "Erinnerungs- frist (Tage)" breaks at its blank and must fit into 75 by 26 pixels
            // with both lines.
            const QRect noetig = fm.boundingRect(QRect(0, 0, lage.width(), 1000), flags, text);
            QVERIFY2(
                noetig.width() <= lage.width() && noetig.height() <= lage.height(),
                qPrintable(
                    QStringLiteral("%1 braucht %2x%3").arg(name).arg(noetig.width()).arg(noetig.height())));
        } else if (qobject_cast<QPushButton *>(w)) {
            // The 4 pixels leave room for the button's edge on both sides.
            QVERIFY2(fm.horizontalAdvance(text) + 4 <= lage.width(), qPrintable(name));
        } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
            // The space for the caption is what the style leaves beside the box itself, so the
            // style is asked for it instead of comparing with the full width of 85.
            QStyleOptionButton opt;
            opt.initFrom(box);
            opt.text = box->text();
            const QRect inhalt = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, box);
            QVERIFY2(fm.horizontalAdvance(text) <= inhalt.width(),
                     qPrintable(QString::number(inhalt.width())));
        }
    }

    void fensterrahmen()
    {
        auto form = oeffne();
        QCOMPARE(form->windowTitle(), QStringLiteral("Rimbel 10 .: tobelmik .:. 8/02 - 05/03 :."));
        QCOMPARE(form->pos(), QPoint(150, 100));
        // Client area under the menu bar.
        QCOMPARE(form->centralWidget()->width(), 437);
        QCOMPARE(form->centralWidget()->height() + form->statusBar()->height(), 351);
        QCOMPARE(form->statusBar()->height(), 19);
        QCOMPARE(form->height(), form->menuBar()->height() + 351);
        // Equal smallest and largest size mean that the window cannot be resized, which the fixed
        // positions of the controls depend on.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
        auto *n1 = form->findChild<QAction *>(QStringLiteral("N1"));
        QVERIFY(n1);
        QCOMPARE(n1->text(), QStringLiteral("&zyklische Termine + Info"));
        QVERIFY(form->menuBar()->actions().contains(n1));
        auto *suchwort = finde<QLabel>(form.get(), "LabeledEdit1Label");
        QCOMPARE(suchwort->text(), QStringLiteral("Suchwort"));
        // QRect::bottom() names the last row that belongs to the label. With the field starting at
        // 143, the label ends at 141 and row 142 stays free between the two.
        QCOMPARE(suchwort->geometry().bottom() + 2, 143);
        QCOMPARE(finde<QPushButton>(form.get(), "Button7")->toolTip(), QStringLiteral("weiter suchen"));
        QCOMPARE(finde<QLabel>(form.get(), "Label6")->palette().color(QPalette::WindowText),
                 QColor(0, 0, 128));
    }

    // Row heights and column edges the heading click rules count on.
    void gitterMasse()
    {
        auto form = oeffne();
        // The heading row is as high as a data row, 20 pixels. The sort rules rest on that: a
        // release at y = 19 is still in the heading, one at y = 20 in the first data row.
        for (int nummer : {1, 2}) {
            QTableView *g = grid(form.get(), nummer);
            QCOMPARE(g->horizontalHeader()->height(), 20);
            QCOMPARE(g->verticalHeader()->defaultSectionSize(), 20);
            QVERIFY(g->verticalHeader()->isHidden());
            QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
        }
        QTableView *g1 = grid(form.get(), 1);
        // The first pixel of each following column. The sort tests use both sides of these edges:
        // x = 82 is still "Datum", 83 is "G/T", 116 still "G/T", 117 "Frist".
        QCOMPARE(g1->horizontalHeader()->sectionPosition(1), 83);
        QCOMPARE(g1->horizontalHeader()->sectionPosition(2), 117);
        QCOMPARE(g1->horizontalHeader()->sectionPosition(3), 156);
        QCOMPARE(g1->selectionBehavior(), QAbstractItemView::SelectRows);
        QTableView *g2 = grid(form.get(), 2);
        // The list's first column is 86 pixels wide, three more than in the appointment table, so
        // the two grids need separate edges for a click.
        QCOMPARE(g2->horizontalHeader()->sectionPosition(1), 86);
        QCOMPARE(g2->selectionBehavior(), QAbstractItemView::SelectItems);
        // The headings in the grid's own face: bold Verdana 13 for the list.
        const QFont kopf = g2->horizontalHeader()->font();
        QCOMPARE(kopf.pixelSize(), 13);
        QVERIFY(kopf.bold());
        QCOMPARE(kopf.families().value(0), QStringLiteral("Verdana"));
    }

    void startzustandErinnerungsansicht()
    {
        // The sample goes in with semicolons, as the file has them, and the list comes out with
        // bars, as `Zeilen` writes it.
        schreibe(Datei(7, mitSemikolon(beispiel())));
        auto form = oeffne();
        QVERIFY(nachrichten_.meldungen.empty());
        QVERIFY(form->gridGeladen());
        QVERIFY(!form->rueckschauAktiv());
        QVERIFY(!form->bearbeitenAktiv());
        // 0 means that nobody has sorted yet. The first release over a grid makes it 1, ascending,
        // the next one 2, descending.
        QCOMPARE(form->sortModus(), 0);
        QVERIFY(!form->beendenAngefordert());

        QWidget *f = form.get();
        erinnerungsansichtPruefen(form.get());
        // The days setting comes from the header line of the file. The list at the start does not
        // use it yet but goes by the lead time of each entry.
        QCOMPARE(finde<QSpinBox>(f, "SpinEdit1")->value(), 7);

        // The start-up list: each entry by its own lead time, sorted by date;
        // birthdays by their birth dates.
        QCOMPARE(Zeilen(form->liste()), QStringList({"17.03.1960|" + Geb("Oma", 64), D(1) + "|Zahnarzt"}));
        QCOMPARE(Koepfe(grid(f, 2)), QStringList({"Datum +", "Information"}));
        QCOMPARE(status(f), QStringLiteral("  .:. 7 Termine geladen, davon 2 angezeigt"));
        QCOMPARE(form->statusText(), status(f));

        // Heading colours: what is drawn, not just what was asked for.
        QCOMPARE(form->kopfFarbe(grid(f, 2)), QColor(192, 220, 192));
        QCOMPARE(form->kopfFarbe(grid(f, 1)), QColor(166, 202, 240));
        // The picture of the heading row proves that the colour reaches the screen. The point (60,
        // 3) lies inside the first heading, which is 86 pixels wide, near its upper edge.
        const QImage bild = grid(f, 2)->horizontalHeader()->grab().toImage();
        QCOMPARE(QColor(bild.pixel(60, 3)), QColor(192, 220, 192));
    }

    // One Tab (or Shift+Tab) moves to the next control that can take the
    // focus in this view, one stop per control: the date picker's fields and
    // the grid's cells are not stops of their own.
    void tabReihenfolge_data()
    {
        // `knoepfe` are the buttons pressed to reach the view, in that order; `stopps` is the
        // round of Tab stops expected there, beginning with the one that gets the focus first.
        QTest::addColumn<QStringList>("knoepfe");
        QTest::addColumn<QStringList>("stopps");
        QTest::newRow("Erinnerungsansicht")
            << QStringList{}
            << QStringList{"Button1", "Button8", "SpinEdit1", "Button6", "MonthCalendar1", "LabeledEdit1"};
        QTest::newRow("Bearbeiten") << QStringList{"Button8"}
                                    << QStringList{"Button8",      "Button3",     "Button9",
                                                   "Button4",      "StringGrid1", "MonthCalendar1",
                                                   "LabeledEdit1", "Button10"};
        QTest::newRow("neu") << QStringList{"Button8", "Button3"}
                             << QStringList{"Button8",         "Button3",        "Button2",      "Button5",
                                            "DateTimePicker1", "CheckBox1",      "Edit1",        "Edit2",
                                            "StringGrid1",     "MonthCalendar1", "LabeledEdit1", "Button10"};
    }
    void tabReihenfolge()
    {
        QFETCH(QStringList, knoepfe);
        QFETCH(QStringList, stopps);
        schreibe(Datei(7, mitSemikolon(beispiel())));
        auto form = oeffne();
        // Without an active window there is no focus widget, and the Tab keys would go nowhere.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QWidget *f = form.get();
        // Nothing takes the focus by name: it starts on the first stop.
        QCOMPARE(QApplication::focusWidget(), finde<QWidget>(f, "Button1"));
        for (const QString &k : knoepfe)
            QTest::mouseClick(finde<QPushButton>(f, k.toLatin1().constData()), Qt::LeftButton);
        // Clicking the buttons has moved the focus, so it is put on the first expected stop before
        // the round begins.
        finde<QWidget>(f, stopps.front().toLatin1().constData())->setFocus(Qt::TabFocusReason);
        TabRundePruefen(form->centralWidget(), stopps);
    }

    // Every menu and menu command of both windows has its underlined letter,
    // none twice within one menu; Alt and the letter open the menu also from
    // the search field, where it would otherwise be typed.
    void menuesMitTastatur()
    {
        schreibe(Datei(7, mitSemikolon(beispiel())));
        auto form = oeffne();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QWidget *f = form.get();
        // Built on the main window but not opened: its menu exists from the constructor on, which
        // is enough to read the captions.
        TForm2 serie(*form);
        QStringList fehler;
        // A std::function and not a plain lambda, because it calls itself for submenus. Faults are
        // gathered in `fehler` instead of ending the test, so one run names them together.
        std::function<void(const QString &, const QList<QAction *> &)> pruefe =
            [&](const QString &wo, const QList<QAction *> &aktionen) {
                // Made anew for each menu, since the same letter may well be used in two different
                // menus.
                QSet<QChar> vergeben;
                for (QAction *a : aktionen) {
                    if (a->isSeparator())
                        continue;
                    const QString text = a->text();
                    const qsizetype stelle = text.indexOf(QLatin1Char('&'));
                    // Refused are a missing "&", one at the very end, and one before a character
                    // that cannot be a shortcut, such as a blank or a second "&".
                    if (stelle < 0 || stelle + 1 >= text.size() || !text[stelle + 1].isLetterOrNumber()) {
                        fehler << wo + QStringLiteral(": \"") + text + QStringLiteral("\" ohne Kürzel");
                        continue;
                    }
                    // Compared in lower case, as Alt with a letter does not care about its case:
                    // "&Importieren" and "&i..." in one menu would clash.
                    const QChar buchstabe = text[stelle + 1].toLower();
                    if (vergeben.contains(buchstabe))
                        fehler << wo + QStringLiteral(": ") + buchstabe + QStringLiteral(" doppelt");
                    vergeben.insert(buchstabe);
                    if (a->menu())
                        pruefe(wo + QLatin1Char('/') + text, a->menu()->actions());
                }
            };
        pruefe(QStringLiteral("Hauptfenster"), form->menuBar()->actions());
        pruefe(QStringLiteral("Serienfenster"), serie.menuBar()->actions());
        QVERIFY2(fehler.isEmpty(), qPrintable(fehler.join(QLatin1Char('\n'))));

        auto *suche = finde<QLineEdit>(f, "LabeledEdit1");
        suche->setFocus();
        // The T comes from the caption "Aus&tausch". The search field has the focus, so the empty
        // field afterwards shows that the letter went to the menu and was not typed, which would
        // also have started a search.
        QTest::keyClick(suche, Qt::Key_T, Qt::AltModifier);
        auto *austausch = f->findChild<QMenu *>(QStringLiteral("N5"));
        QTRY_VERIFY(austausch->isVisible());
        QCOMPARE(suche->text(), QString());
        // An open menu holds keyboard and mouse, so it is closed before the windows are taken
        // down.
        austausch->close();
    }

    // "neu" and "ändern" by keyboard put it into the date: the entry is typed
    // at once, and the Tab order from there stays the form's.
    void neuUndAendernFuehrenInsDatum_data()
    {
        QTest::addColumn<QString>("knopf");
        QTest::newRow("neu") << "Button3";
        QTest::newRow("ändern") << "Button9";
    }
    void neuUndAendernFuehrenInsDatum()
    {
        // The same course for both buttons. "ändern" needs a chosen row, so the first row is
        // clicked in either case; "neu" does not mind it.
        QFETCH(QString, knopf);
        schreibe(Datei(7, mitSemikolon(beispiel())));
        auto form = oeffne();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QWidget *f = form.get();
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        QTableView *termine = grid(f, 1);
        QTest::mouseClick(termine->viewport(), Qt::LeftButton, {},
                          termine->visualRect(termine->model()->index(0, 0)).center());
        auto *k = finde<QPushButton>(f, knopf.toLatin1().constData());
        // The button is pressed with the space bar and not with the mouse, since it is the
        // keyboard user who has to land in the date field.
        k->setFocus(Qt::TabFocusReason);
        QTest::keyClick(k, Qt::Key_Space);
        auto *datum = finde<Datumsfeld>(f, "DateTimePicker1");
        QVERIFY(datum->hasFocus());
        // Sent to whatever holds the focus, which may be a part inside the date field. The next
        // stop must be the check box, the same neighbour as in the "neu" row of `tabReihenfolge`.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), finde<QWidget>(f, "CheckBox1"));
    }

    void enterOderLeertasteNachStartSpeichertUndBeendet_data()
    {
        // Both keys press the button that has the focus, and after the start that is "Ende". No
        // control is focused by hand here, as that would hide a wrong first focus.
        QTest::addColumn<int>("taste");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Leertaste") << int(Qt::Key_Space);
    }
    void enterOderLeertasteNachStartSpeichertUndBeendet()
    {
        QFETCH(int, taste);
        // Days setting out of range in the file: clamped, and written back so.
        schreibe(Datei(99, {D(3) + ";#;7;Arzt"}));
        auto form = oeffne();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(finde<QSpinBox>(form.get(), "SpinEdit1")->value(), 45);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(taste));
        QVERIFY(!form->isVisible());
        QCOMPARE(lies(), Datei(45, {D(3) + ";#;7;Arzt"}));
        QVERIFY(nachrichten_.meldungen.empty());
    }

    void ohneDateiErsterTermin()
    {
        // Without a file the window starts with one entry made up by the program, six days ahead
        // with a lead of seven. It is listed by that lead although the days setting is 5.
        auto form = oeffne();
        QCOMPARE(Zeilen(form->termine()), QStringList({D(6) + "|#|7|erster Termin"}));
        QCOMPARE(Zeilen(form->liste()), QStringList({D(6) + "|erster Termin"}));
        QCOMPARE(status(form.get()), QStringLiteral("  .:. 1 Termine geladen, davon 1 angezeigt"));
        QCOMPARE(finde<QSpinBox>(form.get(), "SpinEdit1")->value(), 5);
        // Closing any other way than "Ende" writes nothing.
        form->close();
        QVERIFY(!QFile::exists(QStringLiteral("save.csv")));
    }

    void endeSchreibtAuchUnveraendert()
    {
        // The text put in must come out byte for byte: the same order of rows, the same header, CR
        // LF at the line ends.
        const QByteArray inhalt = Datei(7, mitSemikolon(beispiel()));
        schreibe(inhalt);
        auto form = oeffne();
        // The days setting alone writes nothing.
        QTest::keyClick(finde<QSpinBox>(form.get(), "SpinEdit1"), Qt::Key_Up);
        form->close();
        QCOMPARE(lies(), inhalt);

        // A second window, since the first one is closed and carries a changed days setting. This
        // one loads the untouched file, and "Ende" must write the same bytes again.
        auto zweite = oeffne();
        QTest::mouseClick(finde<QPushButton>(zweite.get(), "Button1"), Qt::LeftButton);
        QVERIFY(!zweite->isVisible());
        QCOMPARE(lies(), inhalt);
    }

    // A screen reader names every control that takes the focus or a click,
    // in both windows, from a label that is its buddy or a name of its own.
    void jedesSteuerelementHatEinenNamen()
    {
        auto form = oeffne();
        TForm2 serie(*form);
        // The main window has to know the series window before the latter is used, as in the
        // running program.
        form->setzeSerienfenster(&serie);
        serie.Oeffnen();
        // The drop-down calendars too, which exist once they were opened.
        for (QWidget *fenster : {static_cast<QWidget *>(form.get()), static_cast<QWidget *>(&serie)})
            fenster->findChild<Datumsfeld *>(QStringLiteral("DateTimePicker1"))->kalender();
        for (QWidget *fenster : {static_cast<QWidget *>(form.get()), static_cast<QWidget *>(&serie)}) {
            QStringList ohneNamen;
            for (QWidget *w : fenster->findChildren<QWidget *>()) {
                // A focus proxy's target is named, the inner edit of a spin box
                // is part of it.
                if (w->focusProxy() || qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                    continue;
                // The arrows and titles of a calendar take no focus but can be clicked, so they
                // are picked out by Qt's own object names, which begin with "qt_calendar".
                const bool bedienbar = w->focusPolicy() != Qt::NoFocus ||
                                       (qobject_cast<QAbstractButton *>(w) &&
                                        w->objectName().startsWith(QLatin1String("qt_calendar")));
                // The viewport of a scroll area is part of the view around it, and that view is
                // the one that carries the name.
                if (!bedienbar || w->objectName() == QLatin1String("qt_scrollarea_viewport"))
                    continue;
                QAccessibleInterface *schnitt = QAccessible::queryAccessibleInterface(w);
                QVERIFY(schnitt);
                if (schnitt->text(QAccessible::Name).trimmed().isEmpty())
                    ohneNamen << w->objectName() + QLatin1Char(':') + w->metaObject()->className();
            }
            QVERIFY2(ohneNamen.isEmpty(), qPrintable(ohneNamen.join(QStringLiteral(", "))));
        }
        // One name is compared in full: "Edit2" has none of its own in the form and takes that of
        // the label in front of it, whose caption is "Termin / Name".
        QAccessibleInterface *suche =
            QAccessible::queryAccessibleInterface(finde<QWidget>(form.get(), "Edit2"));
        QCOMPARE(suche->text(QAccessible::Name), QStringLiteral("Termin / Name"));
    }

    // A disabled control is drawn in the style's disabled colours, not in
    // the black its caption has when it is enabled.
    void gesperrtSiehtGesperrtAus()
    {
        auto form = oeffne();
        QWidget *f = form.get();
        // The light palette of the program is the measure, not that of the desktop, as the windows
        // keep the light one whatever the desktop uses.
        const QPalette hell = HellePalette();
        // First makes sure that the control is disabled, as its colours would prove nothing
        // otherwise. The comparison with black catches a colour set for one state that was spread
        // over the disabled state too.
        auto gesperrt = [&](const char *name, QPalette::ColorRole rolle) {
            QWidget *w = finde<QWidget>(f, name);
            QVERIFY2(!w->isEnabled(), name);
            QCOMPARE(w->palette().color(QPalette::Disabled, rolle), hell.color(QPalette::Disabled, rolle));
            QVERIFY2(w->palette().color(QPalette::Disabled, rolle) != QColor(Qt::black), name);
        };
        gesperrt("CheckBox1", QPalette::WindowText);
        // The edit view disables "Ende" and the direction button, so their disabled colours can be
        // looked at here.
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        gesperrt("Button1", QPalette::ButtonText);
        gesperrt("Button6", QPalette::ButtonText);
        // "neu" colours the check box black, "Esc" disables it again.
        QTest::mouseClick(finde<QPushButton>(f, "Button3"), Qt::LeftButton);
        QCOMPARE(finde<QWidget>(f, "CheckBox1")->palette().color(QPalette::Active, QPalette::WindowText),
                 QColor(Qt::black));
        QTest::mouseClick(finde<QPushButton>(f, "Button5"), Qt::LeftButton);
        gesperrt("CheckBox1", QPalette::WindowText);
    }

    // Under a light or a dark desktop palette the windows keep the light one
    // their colours were chosen for, and every text shown keeps 4.5:1 to
    // what it is drawn on, in each view and direction.
    //
    // "Desktop" is the platform's own palette: light offscreen, and the dark
    // GTK theme where ctest runs this under Xvfb with the gtk3 platform theme
    // (test_form1_gtk3). "je Klasse" gives the classes of widgets dark
    // palettes of their own, as such a theme does.
    void lesbarUnterJederPalette_data()
    {
        QTest::addColumn<bool>("dunkel");
        QTest::addColumn<bool>("jeKlasse");
        QTest::newRow("Desktop") << false << false;
        QTest::newRow("dunkel") << true << false;
        QTest::newRow("dunkel je Klasse") << true << true;
    }
    void lesbarUnterJederPalette()
    {
        // The palette is switched before the windows are made, as on a desktop that is dark from
        // the beginning. After that each view is judged twice, by the colours the widgets claim to
        // use and by a picture of what they draw.
        QFETCH(bool, dunkel);
        QFETCH(bool, jeKlasse);
        if (qEnvironmentVariable("GTK_THEME").endsWith(QStringLiteral(":dark")))
            // Otherwise the run under the gtk3 theme would prove nothing.
            QVERIFY2(QApplication::palette().color(QPalette::Window).lightness() < 100,
                     "Das dunkle GTK-Thema wurde nicht geladen (qt6-gtk-platformtheme)");
        // The application palette and those of the widget classes are global to the process and
        // would reach the tests that follow, so they are noted here and put back by the guard
        // below.
        const QPalette vorher = QApplication::palette();
        const char *const klassen[] = {"QAbstractItemView", "QHeaderView", "QLineEdit",
                                       "QAbstractSpinBox",  "QLabel",      "QAbstractButton",
                                       "QCalendarWidget",   "QMenuBar",    "QStatusBar",
                                       "QTableView",        "QToolButton", "QComboBox"};
        QList<QPalette> klassenVorher;
        for (const char *klasse : klassen)
            klassenVorher << QApplication::palette(klasse);
        if (dunkel)
            QApplication::setPalette(DunklePalette());
        if (jeKlasse)
            for (const char *klasse : klassen)
                QApplication::setPalette(DunklePalette(), klasse);
        // A guard and not plain code at the end, because a failing QVERIFY returns from the middle
        // of the function.
        auto zurueck = qScopeGuard([&] {
            QApplication::setPalette(vorher);
            if (jeKlasse)
                for (qsizetype i = 0; i < klassenVorher.size(); ++i)
                    QApplication::setPalette(klassenVorher[i], klassen[i]);
        });
        schreibe(Datei(7, mitSemikolon(beispiel())));
        auto form = oeffne();
        TForm2 serie(*form);
        serie.Oeffnen();
        QWidget *f = form.get();
        QStringList schwach;
        // Compares two colours by calculation and notes the pair when it falls below 4.5:1. The
        // findings are gathered and reported at the end, so one run shows the weak places of all
        // views.
        auto pruefe = [&](const QString &wo, const QColor &schrift, const QColor &grund) {
            if (Kontrast(schrift, grund) < 4.5)
                schwach << QStringLiteral("%1 %2 auf %3 (%4:1)")
                               .arg(wo, schrift.name(), grund.name())
                               .arg(Kontrast(schrift, grund), 0, 'f', 2);
        };
        // Goes by the palette roles: which role paints the text and which one the ground depends
        // on the kind of widget. Widgets of another window, such as a drop-down calendar, are left
        // out, since they are children but not part of this view.
        auto alleTexte = [&](QWidget *fenster, const QString &ansicht) {
            for (QWidget *w : fenster->findChildren<QWidget *>()) {
                if (!w->isVisibleTo(fenster) || !w->isEnabled() || w->window() != fenster)
                    continue;
                const QPalette &p = w->palette();
                const QString wo = ansicht + QLatin1Char(' ') + w->objectName();
                auto farbe = [&](QPalette::ColorRole rolle) { return p.color(QPalette::Active, rolle); };
                if (qobject_cast<QPushButton *>(w))
                    pruefe(wo, farbe(QPalette::ButtonText), farbe(QPalette::Button));
                else if (qobject_cast<QLabel *>(w) || qobject_cast<QCheckBox *>(w) ||
                         qobject_cast<QRadioButton *>(w) || qobject_cast<QGroupBox *>(w))
                    pruefe(wo, farbe(QPalette::WindowText), farbe(QPalette::Window));
                else if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
                         qobject_cast<QTableView *>(w))
                    pruefe(wo, farbe(QPalette::Text), farbe(QPalette::Base));
                // Tables have a second pair of colours for the chosen cells, which a picture shows
                // for the current selection at most, so it is checked from the palette in addition
                // to the normal text.
                if (qobject_cast<QAbstractItemView *>(w))
                    pruefe(wo + QStringLiteral(" Auswahl"), farbe(QPalette::HighlightedText),
                           farbe(QPalette::Highlight));
            }
        };
        // The heading colours of both grids are checked against black in each view, also for the
        // grid that is hidden, since they change with the direction.
        auto ansichten = [&](const QString &ansicht) {
            alleTexte(f, ansicht);
            BildPruefen(f, ansicht, schwach);
            for (int nummer : {1, 2})
                pruefe(ansicht + QStringLiteral(" Kopf %1").arg(nummer), Qt::black,
                       form->kopfFarbe(grid(f, nummer)));
        };
        ansichten(QStringLiteral("Vorschau"));
        // Each click leads on from the view before: looking back first, then the edit view, then
        // an open entry with its fields enabled.
        QTest::mouseClick(finde<QPushButton>(f, "Button6"), Qt::LeftButton);
        ansichten(QStringLiteral("Rückschau"));
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        QTest::mouseClick(finde<QPushButton>(f, "Button3"), Qt::LeftButton);
        ansichten(QStringLiteral("neu"));
        alleTexte(&serie, QStringLiteral("Serie"));
        BildPruefen(&serie, QStringLiteral("Serie"), schwach);
        {
            // The drop-down calendar as it opens.
            auto *feld = finde<Datumsfeld>(f, "DateTimePicker1");
            // The calendar sits in a window of its own that was not shown here. Without
            // `adjustSize` it would have no proper size and its picture would not show it as it
            // opens.
            QWidget *aufklapp = feld->kalender()->window();
            aufklapp->adjustSize();
            BildPruefen(aufklapp, QStringLiteral("Aufklappkalender"), schwach);
        }

        // The calendars: blue days and grey neighbouring days on the month
        // area, the title on sky blue.
        for (QCalendarWidget *kalender :
             {finde<QCalendarWidget>(f, "MonthCalendar1"),
              finde<Datumsfeld>(f, "DateTimePicker1")->kalender(),
              serie.findChild<Datumsfeld *>(QStringLiteral("DateTimePicker1"))->kalender()}) {
            const QPalette &p = kalender->palette();
            const QColor grund = p.color(QPalette::Active, QPalette::Base);
            const QString wo = kalender->window()->objectName() + QLatin1Char('/') + kalender->objectName();
            // The colour of the days comes from the weekday format. Where none is set, its brush
            // is empty and its colour says nothing, and the days are drawn in the palette's text
            // colour instead.
            QColor tage = kalender->weekdayTextFormat(Qt::Monday).foreground().color();
            if (kalender->weekdayTextFormat(Qt::Monday).foreground().style() == Qt::NoBrush)
                tage = p.color(QPalette::Active, QPalette::Text);
            pruefe(wo + QStringLiteral(" Tage"), tage, grund);
            pruefe(wo + QStringLiteral(" Nachbarmonat"), p.color(QPalette::Disabled, QPalette::Text), grund);
            pruefe(wo + QStringLiteral(" Auswahl"), p.color(QPalette::Active, QPalette::HighlightedText),
                   p.color(QPalette::Active, QPalette::Highlight));
            // Qt's own name for the bar with month and year. It draws with the highlight role, so
            // its palette has to set that role apart from the selection in the month area.
            auto *titel = kalender->findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar"));
            QVERIFY(titel);
            QCOMPARE(titel->palette().color(QPalette::Active, QPalette::Highlight), Farbe::Himmelblau);
            pruefe(wo + QStringLiteral(" Titel"),
                   titel->palette().color(QPalette::Active, QPalette::HighlightedText), Farbe::Himmelblau);
        }
        // One line per weak pair, so the message shows the full list and not just the first find.
        QVERIFY2(schwach.isEmpty(), qPrintable(schwach.join(QStringLiteral("\n"))));

        // Set this to a directory to get the pictures in docs/: the window on
        // the desktop's own window colour.
        if (const QString ordner = qEnvironmentVariable("RIMBEL_PALETTEN_BILD");
            !ordner.isEmpty() && !jeKlasse) {
            // The open entry is dropped with "Esc" and the edit view left again, so the picture
            // shows the window as it is after the start.
            QTest::mouseClick(finde<QPushButton>(f, "Button5"), Qt::LeftButton);
            QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
            const QPixmap fenster = f->grab();
            // The frame around the window is 20 pixels to the left, right and below, and 40 above
            // for the caption.
            QPixmap bild(fenster.width() + 40, fenster.height() + 60);
            const QPalette desktop = QApplication::palette();
            bild.fill(desktop.color(QPalette::Window));
            QPainter maler(&bild);
            maler.setPen(desktop.color(QPalette::WindowText));
            maler.drawText(QRect(20, 0, fenster.width(), 40), Qt::AlignVCenter,
                           dunkel ? QStringLiteral("Desktop-Palette dunkel")
                                  : QStringLiteral("Desktop-Palette hell"));
            maler.drawPixmap(20, 40, fenster);
            maler.end();
            QVERIFY(bild.save(ordner + (dunkel ? "/palette-dunkel.png" : "/palette-hell.png")));
        }
    }

    void autoStart_data()
    {
        // `faellig` decides how far off the single entry is: 2 days with a lead of 7 is due, 20
        // days is not. The window may end on its own just for the log-in start with nothing due.
        QTest::addColumn<Startart>("start");
        QTest::addColumn<bool>("faellig");
        QTest::addColumn<bool>("beenden");
        QTest::newRow("-auto, nichts faellig") << Startart::Anmeldung << false << true;
        QTest::newRow("-auto, etwas faellig") << Startart::Anmeldung << true << false;
        QTest::newRow("ohne Argument") << Startart::Normal << false << false;
    }
    void autoStart()
    {
        QFETCH(Startart, start);
        QFETCH(bool, faellig);
        QFETCH(bool, beenden);
        schreibe(Datei(7, {D(faellig ? 2 : 20) + ";#;7;Termin"}));
        // Built without showing it: whether to end is known once the constructor is through, so
        // the caller can leave before a window flashes up.
        TForm1 form(uhr_, nachrichten_, start);
        QCOMPARE(form.beendenAngefordert(), beenden);
        if (!faellig)
            QCOMPARE(form.statusText(),
                     QStringLiteral("  .:. 1 Termine geladen, darunter kein aktueller Termin"));
    }

    // A list with nothing in it still shows one empty row, numbered 1, under
    // its marked heading; the appointments of an empty file show none.
    void leereListeZeigtEineLeereZeile()
    {
        schreibe(Datei(7, {D(20) + ";#;7;Termin"}));
        auto form = oeffne();
        QWidget *f = form.get();
        // The entry is 20 days off with a lead of 7, so the list is empty. The model still reports
        // one row with blank cells, while `liste()` stays truly empty; code that counts rows of
        // the grid must not take that row for an entry.
        const QAbstractItemModel *liste = grid(f, 2)->model();
        QCOMPARE(liste->rowCount(), 1);
        QCOMPARE(liste->index(0, 0).data().toString(), QString());
        QCOMPARE(liste->index(0, 1).data().toString(), QString());
        QCOMPARE(liste->headerData(0, Qt::Vertical).toInt(), 1);
        QCOMPARE(liste->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Datum +"));
        QVERIFY(form->liste().leer());

        // The first window stays open but is not used again; the new file is for the second one,
        // which loads it in its constructor. There the header alone is left, and the appointment
        // table shows no row while the list keeps its blank one.
        schreibe(Datei(7, {}));
        auto leer = oeffne();
        QCOMPARE(grid(leer.get(), 1)->model()->rowCount(), 0);
        QCOMPARE(grid(leer.get(), 2)->model()->rowCount(), 1);
    }

    // A file that is refused (unreadable header, a row the lists cannot
    // read) leaves the whole reminder view over an empty table; the message
    // names file and line, and "Ende" writes nothing over the file.
    void abgelehnteDateiZeigtErinnerungsansicht_data()
    {
        QTest::addColumn<QByteArray>("inhalt");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("Kopfzeile") << QByteArray("x;Zeilen;7;TageFrist\r\n24.12.2023;#;7;Weihnachten\r\n")
                                   << QStringLiteral("'x'");
        QTest::newRow("Datum") << Datei(7, {D(1) + ";#;7;Gut", "31.02.2024;#;7;Kaputt"})
                               << QStringLiteral("save.csv, Zeile 3: '31.02.2024' ist kein gültiges Datum.");
        // Blank lines count as lines of the file.
        QTest::newRow("Frist nach Leerzeile")
            << QByteArray("3;Zeilen;7;TageFrist\r\n\r\n" + D(1).toUtf8() + ";#;sieben;Arzt\r\n")
            << QStringLiteral("save.csv, Zeile 3: 'sieben' ist keine gültige ganze Zahl.");
    }
    void abgelehnteDateiZeigtErinnerungsansicht()
    {
        QFETCH(QByteArray, inhalt);
        QFETCH(QString, meldung);
        schreibe(inhalt);
        auto form = oeffne();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QWidget *f = form.get();
        // One message, even when more could be said about the file, and it is shown during the
        // start.
        QCOMPARE(nachrichten_.meldungen.size(), size_t(1));
        QVERIFY2(nachrichten_.meldungen[0].text.contains(meldung),
                 qPrintable(nachrichten_.meldungen[0].text));
        // Marks that the table does not stand for the file. That is what keeps "Ende" from writing
        // an empty table over data that just could not be read.
        QVERIFY(!form->gridGeladen());
        erinnerungsansichtPruefen(form.get());
        QCOMPARE(Zeilen(form->termine()), QStringList());
        // The list may show its one blank row or none, so each row that is there must be blank.
        for (const QString &z : Zeilen(form->liste()))
            QCOMPARE(z, QStringLiteral("|"));
        QCOMPARE(status(f), QStringLiteral("  .:. save.csv wurde nicht geladen"));
        QCOMPARE(QApplication::focusWidget(), finde<QWidget>(f, "Button1"));

        nachrichten_.meldungen.clear();
        QTest::mouseClick(finde<QPushButton>(f, "Button1"), Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QVERIFY(nachrichten_.meldungen.empty());
        // The bytes are compared with what was put there, and there must be no copy either: ending
        // alone is no reason to touch a refused file.
        QCOMPARE(lies(), inhalt);
        QVERIFY(!QFile::exists(QStringLiteral("save.csv.bak")));
    }

    // The first change after a refused load asks; "Abbrechen" keeps the file,
    // "OK" keeps a copy and starts a new file with the change.
    void ersteAenderungNachKaputterDateiFragt()
    {
        // The header cannot be read, so the program has no table to add to. The entry made here is
        // the first thing that would be written, and the moment to ask about the old content.
        const QByteArray kaputt = "x;Zeilen;7;TageFrist\r\n24.12.2023;#;7;Weihnachten\r\n";
        schreibe(kaputt);
        auto form = oeffne();
        QWidget *f = form.get();
        form->Button8Click();
        form->Button3Click();
        finde<QLineEdit>(f, "Edit2")->setText(QStringLiteral("Neu"));
        nachrichten_.meldungen.clear();
        // The first try is cancelled. The file must be untouched and "ok" still shown, so the
        // typed entry can be tried again without entering it a second time.
        nachrichten_.antworten = {false};
        QTest::mouseClick(finde<QPushButton>(f, "Button2"), Qt::LeftButton);
        QCOMPARE(nachrichten_.meldungen.size(), size_t(1));
        QCOMPARE(nachrichten_.meldungen[0].titel, QStringLiteral("Frage"));
        QVERIFY(nachrichten_.meldungen[0].frage);
        QCOMPARE(lies(), kaputt);
        QVERIFY(finde<QWidget>(f, "Button2")->isVisible());

        // The second try is confirmed with the entry still open. The refused file must be found
        // byte for byte under the name with ".bak", and the new file holds the one new entry.
        nachrichten_.antworten = {true};
        QTest::mouseClick(finde<QPushButton>(f, "Button2"), Qt::LeftButton);
        QCOMPARE(lies(QStringLiteral("save.csv.bak")), kaputt);
        QCOMPARE(lies(), Datei(7, {D(0) + ";#;7;Neu"}));
        QVERIFY(finde<QWidget>(f, "Button2")->isHidden());
    }

    // A directory or a named pipe where the data file belongs: a clear
    // message at start and at "Ende", no hang, and the thing stays as it was.
    void keineRegulaereDatei_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::addColumn<QString>("art");
        QTest::newRow("Verzeichnis") << false << QStringLiteral("Verzeichnis");
        QTest::newRow("FIFO") << true << QStringLiteral("(FIFO)");
    }
    void keineRegulaereDatei()
    {
        QFETCH(bool, pipe);
        QFETCH(QString, art);
        // Opening a named pipe for reading waits until somebody writes to it, so a program that
        // simply opened the file would hang here. The type has to be looked at first.
        if (pipe)
            QCOMPARE(::mkfifo("save.csv", 0600), 0);
        else
            QVERIFY(QDir().mkdir(QStringLiteral("save.csv")));

        auto form = oeffne();
        QCOMPARE(nachrichten_.meldungen.size(), size_t(1));
        const QString meldung = nachrichten_.meldungen[0].text;
        // The message has to say both that this is no regular file and what it is instead, so the
        // user can tell a directory from a pipe.
        QVERIFY2(meldung.contains(QStringLiteral("keine reguläre Datei")) && meldung.contains(art),
                 qPrintable(meldung));

        // What could not be read is not written over: "Ende" just ends.
        nachrichten_.meldungen.clear();
        QTest::mouseClick(finde<QPushButton>(form.get(), "Button1"), Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QVERIFY(nachrichten_.meldungen.empty());
        const QFileInfo danach(QStringLiteral("save.csv"));
        // A pipe exists without being a regular file, which is how it is told apart from a file
        // that was written in its place.
        QVERIFY(pipe ? !danach.isFile() && danach.exists() : danach.isDir());
    }

    void fehlgeschlagenesSpeichernLaesstFensterOffen()
    {
        const QByteArray inhalt = Datei(7, {D(1) + ";#;7;Arzt"});
        schreibe(inhalt);
        auto form = oeffne();
        // The data file itself stays writable; it is the directory that refuses. That is enough to
        // make the save fail, and as the owner or root would still get through, the rights are
        // dropped in addition.
        QVERIFY(QFile::setPermissions(verzeichnis_->path(), QFile::ReadOwner | QFile::ExeOwner));
        {
            // Held in a block of its own, so the rights return before the mode of the directory is
            // changed back below.
            OhneRechte ohne;
            QTest::mouseClick(finde<QPushButton>(form.get(), "Button1"), Qt::LeftButton);
        }
        QVERIFY(QFile::setPermissions(verzeichnis_->path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The window is the only place that still has the data once a save has failed, so "Ende"
        // must not close it.
        QVERIFY(form->isVisible());
        QCOMPARE(nachrichten_.meldungen.size(), size_t(1));
        QVERIFY2(nachrichten_.meldungen[0].text.contains(QStringLiteral("save.csv")),
                 qPrintable(nachrichten_.meldungen[0].text));
        QCOMPARE(lies(), inhalt);
    }

    void richtungUmschalten()
    {
        schreibe(Datei(7, mitSemikolon(beispiel())));
        auto form = oeffne();
        QWidget *f = form.get();
        // The button names the direction that is shown, not the one a click leads to: it reads
        // "Vorschau" while looking ahead.
        auto *knopf = finde<QPushButton>(f, "Button6");
        auto *label4 = finde<QLabel>(f, "Label4");

        QTest::mouseClick(knopf, Qt::LeftButton);
        QVERIFY(form->rueckschauAktiv());
        QCOMPARE(knopf->text(), QStringLiteral("Rückschau"));
        QCOMPARE(label4->text(), QStringLiteral("Tage zurück"));
        QCOMPARE(label4->palette().color(QPalette::WindowText), QColor(200, 0, 0));
        QCOMPARE(form->kopfFarbe(grid(f, 2)), QColor(255, 128, 128));
        // Looking back 7 days: appointments of yesterday back to 8 days ago,
        // birthdays of today back to 7 days ago.
        QCOMPARE(Zeilen(form->liste()),
                 QStringList({"14.03.1980|" + Geb("Onkel", 44), D(-5) + "|Vergangen", D(-1) + "|Gestern"}));
        QCOMPARE(status(f), QStringLiteral("  .:. 7 Termine geladen, davon 3 angezeigt"));

        QTest::mouseClick(knopf, Qt::LeftButton);
        QVERIFY(!form->rueckschauAktiv());
        QCOMPARE(knopf->text(), QStringLiteral("Vorschau"));
        QCOMPARE(label4->text(), QStringLiteral("Tage voraus"));
        QCOMPARE(label4->palette().color(QPalette::WindowText), QColor(0, 120, 0));
        QCOMPARE(form->kopfFarbe(grid(f, 2)), QColor(192, 220, 192));
        // Four rows instead of the two at the start. After a switch the days setting of 7 counts
        // for all entries, so Meeting with its own lead of 2 and Heute with 0 are in as well.
        const QStringList voraus = Zeilen(form->liste());
        QCOMPARE(voraus, QStringList({"17.03.1960|" + Geb("Oma", 64), D(0) + "|Heute", D(1) + "|Zahnarzt",
                                      D(5) + "|Meeting"}));
        // There and back once more must give the same list, so no state is left over from looking
        // back.
        QTest::mouseClick(knopf, Qt::LeftButton);
        QTest::mouseClick(knopf, Qt::LeftButton);
        QCOMPARE(Zeilen(form->liste()), voraus);
    }

    void tageNurMitPfeilen()
    {
        schreibe(Datei(4, mitSemikolon(beispiel())));
        auto form = oeffne();
        auto *spin = finde<QSpinBox>(form.get(), "SpinEdit1");
        QCOMPARE(spin->value(), 4);
        // The start-up list goes by the lead times and holds Oma and Zahnarzt. The first step with
        // an arrow key rebuilds it by the days setting.
        QCOMPARE(Zeilen(form->liste()).size(), 2); // start-up list
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), 5);
        // D = 5 looks ahead: the meeting 5 days ahead is in (5.5 <= 6).
        QVERIFY(Zeilen(form->liste()).contains(D(5) + "|Meeting"));
        QTest::keyClick(spin, Qt::Key_Down);
        QTest::keyClick(spin, Qt::Key_Down);
        QCOMPARE(spin->value(), 3);
        // With 3 days the meeting 5 days ahead is out of reach, so the field drives the list in
        // both directions.
        QVERIFY(!Zeilen(form->liste()).contains(D(5) + "|Meeting"));

        // Typing, pasting, cutting, page steps and the wheel change nothing.
        QTest::keyClicks(spin, QStringLiteral("12"));
        QTest::keyClick(spin, Qt::Key_Backspace);
        QTest::keyClick(spin, Qt::Key_PageUp);
        QGuiApplication::clipboard()->setText(QStringLiteral("20"));
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(spin, Qt::Key_X, Qt::ControlModifier);
        // One notch of the wheel is 120 units. Over a usual spin box it would change the value by
        // a step, which could happen unnoticed while scrolling.
        QWheelEvent rad(QPointF(5, 5), spin->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::NoButton, {},
                        Qt::NoScrollPhase, false);
        QApplication::sendEvent(spin, &rad);
        // Checked after the whole series: one input that slipped through would show in the number
        // or, if it was half typed, in the text.
        QCOMPARE(spin->value(), 3);
        QCOMPARE(spin->text(), QStringLiteral("3"));
    }

    // A change of the days setting sorts ascending again; a step past the
    // range is no change and leaves the direction alone.
    void tageSetzenSortrichtungZurueck()
    {
        // 44 is one below the highest value, so the first key is a real change and the next one
        // runs against the end of the range.
        schreibe(Datei(44, mitSemikolon(beispiel())));
        auto form = oeffne();
        auto *spin = finde<QSpinBox>(form.get(), "SpinEdit1");
        QTableView *g2 = grid(form.get(), 2);
        klick(g2, 10, 5); // ascending
        klick(g2, 10, 5); // descending
        QCOMPARE(Koepfe(g2).first(), QStringLiteral("Datum -"));
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), 45);
        // The change resets the direction along with the list, and the heading shows ascending
        // again. The next release over the grid therefore sorts ascending, not descending.
        QCOMPARE(form->sortModus(), 0);
        QCOMPARE(Koepfe(g2).first(), QStringLiteral("Datum +"));
        klick(g2, 10, 5);
        klick(g2, 10, 5);
        QCOMPARE(Koepfe(g2).first(), QStringLiteral("Datum -"));
        const QStringList vorher = Zeilen(form->liste());
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), 45);
        // 2 is descending. The key at the end of the range has changed no value, so the direction,
        // the heading and the order of the rows stay as the user set them.
        QCOMPARE(form->sortModus(), 2);
        QCOMPARE(Koepfe(g2).first(), QStringLiteral("Datum -"));
        QCOMPARE(Zeilen(form->liste()), vorher);
    }

    void bearbeitenAnsichtUndZurueck()
    {
        schreibe(Datei(7, mitSemikolon(beispiel())));
        auto form = oeffne();
        QWidget *f = form.get();
        // Starting from looking back shows that leaving the edit view does not return to the
        // direction from before but to looking ahead.
        QTest::mouseClick(finde<QPushButton>(f, "Button6"), Qt::LeftButton); // look back
        auto *b8 = finde<QPushButton>(f, "Button8");
        QTest::mouseClick(b8, Qt::LeftButton);
        QVERIFY(form->bearbeitenAktiv());
        QCOMPARE(b8->text(), QStringLiteral("bearb. Ende"));
        QCOMPARE(status(f), QStringLiteral("  .:. Termine barbeiten ist aktiv"));
        QVERIFY(grid(f, 1)->isVisible());
        QVERIFY(grid(f, 2)->isHidden());
        QVERIFY(finde<QLabel>(f, "Label6")->isHidden());
        for (const char *n : {"Button3", "Button4", "Button9"})
            QVERIFY2(finde<QWidget>(f, n)->isVisible(), n);
        for (const char *n : {"Button2", "Button5"})
            QVERIFY2(finde<QWidget>(f, n)->isHidden(), n);
        for (const char *n :
             {"Button1", "Button6", "SpinEdit1", "Edit1", "Edit2", "DateTimePicker1", "CheckBox1", "Button7"})
            QVERIFY2(!finde<QWidget>(f, n)->isEnabled(), n);
        // "ändern" and the purge work on the table and need no open entry, so they are the ones
        // that stay enabled here.
        QVERIFY(finde<QWidget>(f, "Button9")->isEnabled());
        QVERIFY(finde<QWidget>(f, "Button10")->isEnabled());
        QVERIFY(finde<QLabel>(f, "Label4")->palette().color(QPalette::WindowText) != QColor(200, 0, 0));
        // The edit view shows all seven entries of the file, without regard to date or lead time,
        // and the headings carry no sort mark until one is clicked.
        QCOMPARE(grid(f, 1)->model()->rowCount(), 7);
        QCOMPARE(Koepfe(grid(f, 1)), QStringList({"Datum", "G/T", "Frist", "Information"}));

        QTest::mouseClick(b8, Qt::LeftButton);
        QVERIFY(!form->bearbeitenAktiv());
        // Back in the reminder view always looking ahead.
        QVERIFY(!form->rueckschauAktiv());
        QCOMPARE(finde<QPushButton>(f, "Button6")->text(), QStringLiteral("Vorschau"));
        QCOMPARE(finde<QLabel>(f, "Label4")->palette().color(QPalette::WindowText), QColor(0, 120, 0));
        QCOMPARE(form->kopfFarbe(grid(f, 2)), QColor(192, 220, 192));
        QCOMPARE(b8->text(), QStringLiteral("T. bearbeiten"));
        QVERIFY(finde<QWidget>(f, "Button1")->isEnabled());
        QVERIFY(grid(f, 2)->isVisible());
        QVERIFY(grid(f, 1)->isHidden());
        // On return the list is built by the days setting of 7, as after a switch of direction, so
        // it has four rows and not the two of the start.
        QVERIFY(Zeilen(form->liste()).contains(D(5) + "|Meeting"));
        QCOMPARE(status(f), QStringLiteral("  .:. 7 Termine geladen, davon 4 angezeigt"));
    }

    // Releases over the appointment table, (x, y) from its top-left cell
    // corner; "-" releases press on the heading and let go elsewhere.
    void kopfSortierungTermine_data()
    {
        // `drucke` and `loslassen` are pairs of points; `infos` is the information column from top
        // to bottom afterwards. The direction belongs to the table and not to a column, so "G/T"
        // followed by "Frist" sorts the second one descending.
        QTest::addColumn<QList<QPoint>>("drucke");
        QTest::addColumn<QList<QPoint>>("loslassen");
        QTest::addColumn<QStringList>("koepfe");
        QTest::addColumn<QStringList>("infos");
        // The order of the file. Entries with equal keys keep the order they had before the sort:
        // by lead time descending, Zahnarzt, Oma and Vergangen all have 7 and stay in this order.
        const QStringList alle{"Zahnarzt", "Meeting", "Oma", "Vergangen", "Heute", "Gestern", "Onkel"};
        QTest::newRow("Frist zweimal: auf, dann ab")
            << QList<QPoint>{{130, 10}, {130, 10}} << QList<QPoint>{{130, 10}, {130, 10}}
            << QStringList{"Datum", "G/T", "Frist -", "Information"}
            << QStringList{"Zahnarzt", "Oma", "Vergangen", "Gestern", "Onkel", "Meeting", "Heute"};
        QTest::newRow("Kopf, Datenzeile, Kopf: zweimal aufsteigend")
            << QList<QPoint>{{130, 10}, {130, 50}, {130, 10}}
            << QList<QPoint>{{130, 10}, {130, 50}, {130, 10}}
            << QStringList{"Datum", "G/T", "Frist +", "Information"}
            << QStringList{"Heute", "Meeting", "Gestern", "Onkel", "Zahnarzt", "Oma", "Vergangen"};
        QTest::newRow("nur Datenzeile: keine Sortierung")
            << QList<QPoint>{{10, 25}} << QList<QPoint>{{10, 25}}
            << QStringList{"Datum", "G/T", "Frist", "Information"} << alle;
        QTest::newRow("Spaltengrenzen 82/83: Datum")
            << QList<QPoint>{{82, 0}} << QList<QPoint>{{82, 0}}
            << QStringList{"Datum +", "G/T", "Frist", "Information"}
            << QStringList{"Oma", "Onkel", "Vergangen", "Gestern", "Heute", "Zahnarzt", "Meeting"};
        QTest::newRow("Spaltengrenzen 83: G/T")
            << QList<QPoint>{{83, 19}} << QList<QPoint>{{83, 19}}
            << QStringList{"Datum", "G/T +", "Frist", "Information"}
            << QStringList{"Zahnarzt", "Meeting", "Vergangen", "Heute", "Gestern", "Oma", "Onkel"};
        QTest::newRow("116: G/T, 117: Frist")
            << QList<QPoint>{{116, 5}, {117, 5}} << QList<QPoint>{{116, 5}, {117, 5}}
            << QStringList{"Datum", "G/T", "Frist -", "Information"}
            << QStringList{"Zahnarzt", "Vergangen", "Oma", "Gestern", "Onkel", "Meeting", "Heute"};
        QTest::newRow("156: Information")
            << QList<QPoint>{{156, 5}} << QList<QPoint>{{156, 5}}
            << QStringList{"Datum", "G/T", "Frist", "Information +"}
            << QStringList{"Gestern", "Heute", "Meeting", "Oma", "Onkel", "Vergangen", "Zahnarzt"};
        QTest::newRow("links neben dem Gitter losgelassen: Information")
            << QList<QPoint>{{30, 5}} << QList<QPoint>{{-40, 5}}
            << QStringList{"Datum", "G/T", "Frist", "Information +"}
            << QStringList{"Gestern", "Heute", "Meeting", "Oma", "Onkel", "Vergangen", "Zahnarzt"};
        QTest::newRow("ueber dem Gitter losgelassen zaehlt als Kopf")
            << QList<QPoint>{{30, 60}} << QList<QPoint>{{30, -30}}
            << QStringList{"Datum +", "G/T", "Frist", "Information"}
            << QStringList{"Oma", "Onkel", "Vergangen", "Gestern", "Heute", "Zahnarzt", "Meeting"};
    }
    void kopfSortierungTermine()
    {
        QFETCH(QList<QPoint>, drucke);
        QFETCH(QList<QPoint>, loslassen);
        QFETCH(QStringList, koepfe);
        QFETCH(QStringList, infos);
        schreibe(Datei(7, mitSemikolon(beispiel())));
        auto form = oeffne();
        QTest::mouseClick(finde<QPushButton>(form.get(), "Button8"), Qt::LeftButton);
        QTableView *g = grid(form.get(), 1);
        // Watches the model during each sort and reports when its signals and its contents do not
        // fit together, which a comparison of the end result would miss.
        QAbstractItemModelTester pruefer(g->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (qsizetype i = 0; i < drucke.size(); ++i)
            ziehen(g, drucke[i], loslassen[i]);
        QCOMPARE(Koepfe(g), koepfe);
        QStringList ist;
        // Everything from the fourth field on, so the information comes out whole even if it
        // should contain a bar.
        for (const QString &z : Zeilen(form->termine()))
            ist << z.section('|', 3);
        QCOMPARE(ist, infos);
        // A sort puts the selection on the first row, in the program's own record and in the grid.
        // Where only a data row was clicked nothing was sorted, and the selection is the clicked
        // row.
        if (koepfe.join("").contains('+') || koepfe.join("").contains('-')) {
            QCOMPARE(form->auswahl().zeile, 0);
            QCOMPARE(g->currentIndex().row(), 0);
        }
    }

    // A click in the middle of each heading, where the heading row shows it,
    // sorts by that column, ascending first.
    void kopfKlickJedeSpalte_data()
    {
        QTest::addColumn<int>("nummer");
        QTest::addColumn<int>("spalte");
        // Four columns for the appointments, two for the list; the rows are named after them, so a
        // failure tells which heading did not react.
        for (int s = 0; s < 4; ++s)
            QTest::addRow("Termine, Spalte %d", s) << 1 << s;
        for (int s = 0; s < 2; ++s)
            QTest::addRow("Liste, Spalte %d", s) << 2 << s;
    }
    void kopfKlickJedeSpalte()
    {
        QFETCH(int, nummer);
        QFETCH(int, spalte);
        schreibe(Datei(7, mitSemikolon(beispiel())));
        auto form = oeffne();
        if (nummer == 1)
            QTest::mouseClick(finde<QPushButton>(form.get(), "Button8"), Qt::LeftButton);
        QTableView *g = grid(form.get(), nummer);
        QHeaderView *kopf = g->horizontalHeader();
        // The place is taken from the header as it is laid out now, not from the fixed edges. This
        // catches a heading that is drawn elsewhere than the click rules suppose.
        klick(g, kopf->sectionViewportPosition(spalte) + kopf->sectionSize(spalte) / 2, kopf->height() / 2);
        const QStringList koepfe = Koepfe(g);
        // Checks both that the clicked column has the mark and that no other one kept or got it.
        for (int s = 0; s < koepfe.size(); ++s)
            QCOMPARE(koepfe[s].endsWith(QStringLiteral(" +")), s == spalte);
    }

    void kopfSortierungListe_data()
    {
        // The list sorts on each release, also on one over its rows: at y = 20 it goes by date
        // whatever the column, while the appointment table leaves its order alone there.
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QStringList>("koepfe");
        QTest::newRow("x 85: Datum") << 85 << 10 << QStringList{"Datum +", "Information"};
        QTest::newRow("x 86: Information") << 86 << 10 << QStringList{"Datum", "Information +"};
        QTest::newRow("y 19: noch Kopf") << 200 << 19 << QStringList{"Datum", "Information +"};
        QTest::newRow("y 20: Datenzeile") << 200 << 20 << QStringList{"Datum +", "Information"};
    }
    void kopfSortierungListe()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QStringList, koepfe);
        schreibe(Datei(7, {D(1) + ";#;7;Zahnarzt", D(2) + ";#;7;Arzt", "17.03.1960;*;7;Oma"}));
        auto form = oeffne();
        QTableView *g = grid(form.get(), 2);
        klick(g, x, y);
        QCOMPARE(form->sortModus(), 1);
        QCOMPARE(Koepfe(g), koepfe);
        const QStringList nachDatum{"17.03.1960|" + Geb("Oma", 64), D(1) + "|Zahnarzt", D(2) + "|Arzt"};
        // By information Arzt comes first, then Oma, then Zahnarzt, which are the entries 2, 0 and
        // 1 of the order by date.
        if (koepfe.last().endsWith('+'))
            QCOMPARE(Zeilen(form->liste()), QStringList({nachDatum[2], nachDatum[0], nachDatum[1]}));
        else
            QCOMPARE(Zeilen(form->liste()), nachDatum);
        // A right-button release toggles too.
        ziehen(g, {x, y}, {x, y}, Qt::RightButton);
        QCOMPARE(form->sortModus(), 2);
    }

    // ------------------------------------------------------------ editing

    void neuUndOk_data()
    {
        // The semicolon separates the fields of the file, so one typed into the information is
        // stored as a comma. Otherwise "Arzt; 10 Uhr" would be read back as two fields.
        QTest::addColumn<bool>("geburtstag");
        QTest::addColumn<QString>("eingabe");
        QTest::addColumn<QString>("gespeichert");
        QTest::newRow("Termin mit Semikolon") << false << "Arzt; 10 Uhr"
                                              << "Arzt, 10 Uhr";
        QTest::newRow("Geburtstag") << true << "Berta"
                                    << "Berta";
    }
    void neuUndOk()
    {
        QFETCH(bool, geburtstag);
        QFETCH(QString, eingabe);
        QFETCH(QString, gespeichert);
        schreibe(Datei(7, mitSemikolon(beispiel())));
        auto form = oeffne();
        QWidget *f = form.get();
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        QTest::mouseClick(finde<QPushButton>(f, "Button3"), Qt::LeftButton);

        QCOMPARE(status(f), QStringLiteral("  .:. neuer Termin entsteht"));
        for (const char *n : {"Button2", "Button5", "Label7"})
            QVERIFY2(finde<QWidget>(f, n)->isVisible(), n);
        for (const char *n : {"Button4", "Button9"})
            QVERIFY2(finde<QWidget>(f, n)->isHidden(), n);
        for (const char *n : {"CheckBox1", "Edit1", "Edit2", "DateTimePicker1"})
            QVERIFY2(finde<QWidget>(f, n)->isEnabled(), n);
        auto *check = finde<QCheckBox>(f, "CheckBox1");
        QVERIFY(!check->isChecked());
        // A new entry begins with a lead of 7 days and as an ordinary appointment, whatever row
        // was chosen before.
        QCOMPARE(finde<QLineEdit>(f, "Edit1")->text(), QStringLiteral("7"));
        QCOMPARE(finde<QLabel>(f, "Label2")->palette().color(QPalette::WindowText), QColor(Qt::black));

        finde<QDateEdit>(f, "DateTimePicker1")->setDate(QDate(2024, 3, 18));
        // Clicked at the left edge, where the box itself is. The middle of the control can lie
        // behind the end of the caption, where a click does not count.
        if (geburtstag)
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
        QTest::keyClicks(finde<QLineEdit>(f, "Edit2"), eingabe);
        QTest::mouseClick(finde<QPushButton>(f, "Button2"), Qt::LeftButton);

        QVERIFY(nachrichten_.meldungen.empty());
        // The field shows what was stored, with the comma, so the user sees the change that was
        // made.
        QCOMPARE(finde<QLineEdit>(f, "Edit2")->text(), gespeichert);
        QCOMPARE(status(f), QStringLiteral("  .:. neuer Termin gesichert, jetzt insgesamt 8"));
        const QString neu = "18.03.2024|" + QString(geburtstag ? "*" : "#") + "|7|" + gespeichert;
        QStringList erwartet = beispiel() << neu;
        // Storing sorts the table by information, so the expected rows are sorted the same way.
        // The texts are all different here, so a plain sort gives one definite order.
        std::sort(erwartet.begin(), erwartet.end(),
                  [](const QString &a, const QString &b) { return a.section('|', 3) < b.section('|', 3); });
        QCOMPARE(Zeilen(form->termine()), erwartet);
        // The file has the sorted order too, which means that the save comes after the sort. The
        // next start shows the table as it was left.
        QCOMPARE(lies(), Datei(7, mitSemikolon(erwartet)));
        QCOMPARE(Koepfe(grid(f, 1)).last(), QStringLiteral("Information +"));
        // After the sort the first row is chosen, not the entry just stored.
        QCOMPARE(form->auswahl().zeile, 0);
        QCOMPARE(grid(f, 1)->currentIndex().row(), 0);
        QCOMPARE(form->sortModus(), 1);
        for (const char *n : {"Button3", "Button4", "Button9"})
            QVERIFY2(finde<QWidget>(f, n)->isVisible(), n);
        for (const char *n : {"Button2", "Button5", "Label7"})
            QVERIFY2(finde<QWidget>(f, n)->isHidden(), n);
        QVERIFY(finde<QWidget>(f, "Edit2")->isEnabled());
    }

    // Empty information is checked first; then a lead time that is no whole
    // number. Either way nothing is stored and the entry stays open.
    void okVerweigert_data()
    {
        QTest::addColumn<QString>("frist");
        QTest::addColumn<QString>("information");
        QTest::addColumn<QString>("meldung");
        // The row "beides falsch" settles the order of the checks: with both fields wrong the
        // message about the missing information comes.
        const QString fehlt = QStringLiteral("Es fehlen Angaben");
        const QString zahl = QStringLiteral("Die Erinnerungsfrist muss eine ganze Zahl sein.");
        QTest::newRow("Information leer") << "7"
                                          << "" << fehlt;
        QTest::newRow("beides falsch") << "x"
                                       << "" << fehlt;
        QTest::newRow("Frist leer") << ""
                                    << "Arzt" << zahl;
        QTest::newRow("Frist Text") << "sieben"
                                    << "Arzt" << zahl;
        QTest::newRow("Frist mit Semikolon") << "7;1"
                                             << "Arzt" << zahl;
        QTest::newRow("Frist Komma") << "1,5"
                                     << "Arzt" << zahl;
    }
    void okVerweigert()
    {
        QFETCH(QString, frist);
        QFETCH(QString, information);
        QFETCH(QString, meldung);
        const QByteArray inhalt = Datei(7, mitSemikolon(beispiel()));
        schreibe(inhalt);
        auto form = oeffne();
        QWidget *f = form.get();
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        QTest::mouseClick(finde<QPushButton>(f, "Button3"), Qt::LeftButton);
        // The field holds the suggested 7, so it is emptied first; the empty row of the data would
        // otherwise test the 7.
        finde<QLineEdit>(f, "Edit1")->clear();
        QTest::keyClicks(finde<QLineEdit>(f, "Edit1"), frist);
        QTest::keyClicks(finde<QLineEdit>(f, "Edit2"), information);
        QTest::mouseClick(finde<QPushButton>(f, "Button2"), Qt::LeftButton);
        QCOMPARE(nachrichten_.meldungen.size(), size_t(1));
        QCOMPARE(nachrichten_.meldungen[0].text, meldung);
        QCOMPARE(nachrichten_.meldungen[0].titel, QStringLiteral("Hinweis"));
        QVERIFY(!nachrichten_.meldungen[0].frage);
        // Nothing was added in memory and, by the next check, nothing on disk. The typed text
        // stays in the field, so the user can mend it and press "ok" again.
        QCOMPARE(Zeilen(form->termine()), beispiel());
        QCOMPARE(lies(), inhalt);
        QCOMPARE(status(f), QStringLiteral("  .:. neuer Termin entsteht"));
        QVERIFY(finde<QWidget>(f, "Button2")->isVisible());
        QCOMPARE(finde<QLineEdit>(f, "Edit1")->text(), frist);
    }

    void gueltigeFristWieGetipptGespeichert()
    {
        schreibe(Datei(7, {D(1) + ";#;7;Zahnarzt"}));
        auto form = oeffne();
        QWidget *f = form.get();
        form->Button8Click();
        form->Button3Click();
        // A sign and blanks around the number are accepted. The text is stored as typed and not
        // rewritten as "3", so the file keeps what the user entered.
        finde<QLineEdit>(f, "Edit1")->setText(QStringLiteral(" +3 "));
        finde<QLineEdit>(f, "Edit2")->setText(QStringLiteral("Arzt"));
        form->Button2Click();
        QCOMPARE(Zeilen(form->termine()), QStringList({D(0) + "|#| +3 |Arzt", D(1) + "|#|7|Zahnarzt"}));
    }

    void aendernUndOk()
    {
        schreibe(Datei(7, mitSemikolon(beispiel())));
        auto form = oeffne();
        QWidget *f = form.get();
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        // Row 3 is index 2 in the program's own count. A birthday is chosen so that the check box
        // and a date far from today have to be carried into the fields.
        waehle(grid(f, 1), 3); // Oma, a birthday
        QCOMPARE(form->auswahl().zeile, 2);
        QTest::mouseClick(finde<QPushButton>(f, "Button9"), Qt::LeftButton);
        QCOMPARE(status(f), QStringLiteral("  .:. aktuellen Termin ändern"));
        QCOMPARE(finde<QDateEdit>(f, "DateTimePicker1")->date(), QDate(1960, 3, 17));
        QVERIFY(finde<QCheckBox>(f, "CheckBox1")->isChecked());
        QCOMPARE(finde<QLineEdit>(f, "Edit1")->text(), QStringLiteral("7"));
        QCOMPARE(finde<QLineEdit>(f, "Edit2")->text(), QStringLiteral("Oma"));
        // Unlike with "neu", the button "ändern" itself stays visible while the entry is open.
        for (const char *n : {"Button3", "Button4"})
            QVERIFY2(finde<QWidget>(f, n)->isHidden(), n);
        for (const char *n : {"Button2", "Button5", "Button9"})
            QVERIFY2(finde<QWidget>(f, n)->isVisible(), n);
        for (const char *n : {"CheckBox1", "Edit1", "Edit2", "DateTimePicker1"})
            QVERIFY2(finde<QWidget>(f, n)->isEnabled(), n);

        finde<QLineEdit>(f, "Edit2")->setText(QStringLiteral("Oma Erna"));
        QTest::mouseClick(finde<QPushButton>(f, "Button2"), Qt::LeftButton);
        QCOMPARE(status(f), QStringLiteral("  .:. geänderter Termin gesichert"));
        QStringList erwartet = beispiel();
        // The changed row takes the place of the old one, so the number of rows stays at seven.
        // The sort that follows puts it behind Meeting and before Onkel.
        erwartet[2] = "17.03.1960|*|7|Oma Erna";
        std::sort(erwartet.begin(), erwartet.end(),
                  [](const QString &a, const QString &b) { return a.section('|', 3) < b.section('|', 3); });
        QCOMPARE(Zeilen(form->termine()), erwartet);
        QCOMPARE(lies(), Datei(7, mitSemikolon(erwartet)));
    }

    void aussenGespeichertesFalschesDatumWirdNichtUebernommen()
    {
        // Another program saves a date that does not exist while the window
        // is open: the table keeps what it had, the status line says where
        // to mend the file, and nothing is written over it.
        schreibe(Datei(7, {D(1) + ";#;7;Gut"}));
        auto form = oeffne();
        QWidget *f = form.get();
        form->Button8Click();
        const QByteArray kaputt = Datei(7, {"31.02.2024;#;7;Gut"});
        schreibe(kaputt);
        // Called directly instead of waiting for the file watcher, so the check happens now and
        // the test does not depend on its timing.
        form->aussenPruefen();
        QVERIFY2(status(f).contains(QStringLiteral("Zeile 2")), qPrintable(status(f)));
        QVERIFY2(status(f).contains(QStringLiteral("31.02.2024")), qPrintable(status(f)));
        QCOMPARE(Zeilen(form->termine()).size(), 1);
        QVERIFY(!Zeilen(form->termine())[0].contains(QStringLiteral("31.02.2024")));
        // The file keeps the other program's text, wrong date included, for the user to mend.
        // Writing the old table back would destroy it.
        QCOMPARE(lies(), kaputt);
    }

    // "ok" follows what "neu" or "ändern" opened, whatever the status line
    // says by then: the row "ändern" picked is changed wherever a sort or a
    // search moved the selection, and "neu" adds.
    void okFolgtDemGewaehltenEintrag_data()
    {
        // `ablauf` names what happens between opening the entry and "ok". The expected rows differ
        // in order between the cases because the sort by information is stable and starts from the
        // order each case left behind.
        QTest::addColumn<QString>("ablauf");
        QTest::addColumn<QStringList>("erwartet");
        // Expected rows in table order before the closing sort by information.
        QTest::newRow("ändern, Kopfsortierung, ok")
            << "sortieren"
            << QStringList{D(1) + "|#|7|Zahnarzt", "17.03.1960|*|7|Oma",   D(-5) + "|#|7|Vergangen",
                           D(-1) + "|#|3|Gestern", "14.03.1980|*|3|Onkel", D(5) + "|#|2|Meeting",
                           D(0) + "|#|0|Oma"};
        QTest::newRow("ändern, Suchtreffer, ok")
            << "suchen"
            << QStringList{D(1) + "|#|7|Zahnarzt",   D(5) + "|#|2|Meeting", "17.03.1960|*|7|Oma",
                           D(-5) + "|#|7|Vergangen", D(0) + "|#|0|Oma",     D(-1) + "|#|3|Gestern",
                           "14.03.1980|*|3|Onkel"};
        QTest::newRow("neu, Bereinigung, ok")
            << "bereinigen"
            << QStringList{D(1) + "|#|7|Zahnarzt", D(5) + "|#|2|Meeting",  "17.03.1960|*|7|Oma",
                           D(0) + "|#|0|Heute",    "14.03.1980|*|3|Onkel", D(0) + "|#|7|Neu"};
        QTest::newRow("neu, Suche ohne Treffer, ok")
            << "nichtgefunden"
            << QStringList{D(1) + "|#|7|Zahnarzt",   D(5) + "|#|2|Meeting", "17.03.1960|*|7|Oma",
                           D(-5) + "|#|7|Vergangen", D(0) + "|#|0|Heute",   D(-1) + "|#|3|Gestern",
                           "14.03.1980|*|3|Onkel",   D(0) + "|#|7|Neu"};
    }
    void okFolgtDemGewaehltenEintrag()
    {
        QFETCH(QString, ablauf);
        QFETCH(QStringList, erwartet);
        schreibe(Datei(7, mitSemikolon(beispiel())));
        auto form = oeffne();
        QWidget *f = form.get();
        form->Button8Click();
        if (ablauf == "bereinigen" || ablauf == "nichtgefunden") {
            // Row 6 is Gestern, one of the two entries the purge removes. The chosen row is thus
            // gone by the time "ok" comes, which must not matter for "neu".
            waehle(grid(f, 1), 6);
            form->Button3Click();
            finde<QLineEdit>(f, "Edit2")->setText(QStringLiteral("Neu"));
            if (ablauf == "bereinigen") {
                form->Button10Click(); // removes Vergangen and Gestern
                // Five rows are left, and index 4 is the last of them, now Onkel.
                QCOMPARE(form->auswahl().zeile, 4);
            } else {
                // The search finds nothing and says so, which also puts other text on the way of
                // "ok"; the entry must still be added as new.
                finde<QLineEdit>(f, "LabeledEdit1")->setText(QStringLiteral("gibt es nicht"));
            }
        } else {
            waehle(grid(f, 1), 5); // Heute
            form->Button9Click();
            // The entry is given the same information as the birthday on purpose. The search for
            // "Oma" then stops at the birthday in index 2, and a program that changed the selected
            // row would overwrite that one.
            finde<QLineEdit>(f, "Edit2")->setText(QStringLiteral("Oma"));
            if (ablauf == "sortieren") {
                klick(grid(f, 1), 130, 5); // the row click made it 1: Frist descending
            } else {
                finde<QLineEdit>(f, "LabeledEdit1")->setText(QStringLiteral("Oma"));
                QCOMPARE(form->auswahl().zeile, 2);
            }
        }
        form->Button2Click();
        // A stable sort is needed because two entries now read "Oma", and their order among
        // themselves has to match the one in the table.
        std::stable_sort(erwartet.begin(), erwartet.end(), [](const QString &a, const QString &b) {
            return a.section('|', 3) < b.section('|', 3);
        });
        QCOMPARE(Zeilen(form->termine()), erwartet);
        QCOMPARE(lies(), Datei(7, mitSemikolon(erwartet)));
    }

    // Another program saves while the window is idle: the table shows the
    // fresh rows, the entry being typed stays, and "ok" adds to the fresh ones.
    void aussenGespeichertWirdGezeigt()
    {
        schreibe(Datei(7, {D(1) + ";#;7;Zahnarzt"}));
        auto form = oeffne();
        QWidget *f = form.get();
        form->Button8Click();
        form->Button3Click();
        finde<QLineEdit>(f, "Edit2")->setText(QStringLiteral("getippt"));
        // The extra line end at the bottom is what a spreadsheet may leave behind. It must not
        // count as a third entry.
        schreibe(Datei(7, {D(1) + ";#;7;Zahnarzt", D(2) + ";#;7;Tabelle"}) + "\r\n");
        // The file is noticed by the window itself, so the test waits up to 5 seconds while events
        // go on running.
        QTRY_COMPARE_WITH_TIMEOUT(grid(f, 1)->model()->rowCount(), 2, 5000);
        QCOMPARE(status(f), QStringLiteral("  .:. save.csv wurde außerhalb geändert und neu geladen"));
        QCOMPARE(finde<QLineEdit>(f, "Edit2")->text(), QStringLiteral("getippt"));
        QTest::mouseClick(finde<QPushButton>(f, "Button2"), Qt::LeftButton);
        // Three rows show that "ok" added to the table read anew. Adding to the old one and saving
        // it would have lost the row "Tabelle".
        QCOMPARE(Zeilen(form->termine()),
                 QStringList({D(2) + "|#|7|Tabelle", D(1) + "|#|7|Zahnarzt", D(0) + "|#|7|getippt"}));
    }

    // A calendar folder the directory remembers: an entry stored with "ok"
    // goes into it as a file of its own; a file another program puts there
    // while the window is idle appears in the table.
    void kalenderordnerFolgtDemFenster()
    {
        const QString ordner = kalenderordnerMitZahnarzt();
        // Collects the titles from the calendar files in the folder: the text behind "SUMMARY:" up
        // to the end of its line. The names of the files say nothing about the order, so the
        // titles are sorted; "Ü" comes after "Z" by its character code.
        const auto kalenderTexte = [&] {
            QStringList texte;
            for (const QString &name : QDir(ordner).entryList({QStringLiteral("*.ics")}, QDir::Files)) {
                const QString ics = QString::fromUtf8(lies(ordner + '/' + name));
                texte << ics.section(QStringLiteral("SUMMARY:"), 1).section('\r', 0, 0);
            }
            texte.sort();
            return texte;
        };
        QCOMPARE(kalenderTexte(), QStringList{QStringLiteral("Zahnarzt")});

        auto form = oeffne();
        QWidget *f = form.get();
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        QTest::mouseClick(finde<QPushButton>(f, "Button3"), Qt::LeftButton);
        // Typed key by key because of the umlaut, which also has to survive the way into the
        // calendar file.
        tippe(finde<QLineEdit>(f, "Edit2"), QStringLiteral("Übung"));
        QTest::mouseClick(finde<QPushButton>(f, "Button2"), Qt::LeftButton);
        QCOMPARE(kalenderTexte(), QStringList({QStringLiteral("Zahnarzt"), QStringLiteral("Übung")}));
        QVERIFY(nachrichten_.meldungen.empty());

        QFile telefon(ordner + QStringLiteral("/telefon.ics"));
        QVERIFY(telefon.open(QIODevice::WriteOnly));
        // One event as a telephone would write it, on 18.03.2024 and without a reminder. In the
        // table it becomes an ordinary appointment with a lead of 7.
        telefon.write(
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\nBEGIN:VEVENT\r\nUID:telefon\r\n"
            "DTSTAMP:20240301T090000Z\r\nDTSTART;VALUE=DATE:20240318\r\nSUMMARY:vom Telefon\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n");
        telefon.close();
        QTRY_COMPARE_WITH_TIMEOUT(grid(f, 1)->model()->rowCount(), 3, 5000);
        QVERIFY(Zeilen(form->termine()).contains(D(3) + "|#|7|vom Telefon"));
        // The entry is not just shown: it is written into save.csv as well, so it is there at the
        // next start.
        QVERIFY(lies().contains("vom Telefon"));
    }

    // A mirror that fails is told by the command whose step ran it, once
    // that command is done, and by no later command; the series window's
    // "übernehmen" tells it at once, not with the main window's next command.
    void kalenderordnerFehlerKommtMitSeinemBefehl()
    {
        const QString ordner = kalenderordnerMitZahnarzt();
        // The folder becomes a file before the window opens: no watcher
        // reports it in between.
        QVERIFY(QDir(ordner).removeRecursively());
        {
            QFile ersatz(ordner);
            QVERIFY(ersatz.open(QIODevice::WriteOnly));
            ersatz.write("kein Ordner");
        }
        // Expects exactly one message and then clears the record. Each later check therefore
        // begins at zero and would see a message that comes a second time or too late.
        const auto einHinweis = [&](const QString &wo) {
            QVERIFY2(nachrichten_.meldungen.size() == 1, qPrintable(wo));
            QCOMPARE(nachrichten_.meldungen[0].titel, QStringLiteral("Hinweis"));
            QVERIFY2(nachrichten_.meldungen[0].text.startsWith(
                         QStringLiteral("Der Kalenderordner wurde nicht abgeglichen: ")),
                     qPrintable(wo + QStringLiteral(": ") + nachrichten_.meldungen[0].text));
            nachrichten_.meldungen.clear();
        };

        auto form = oeffne();
        QWidget *f = form.get();
        // Opening the window may already have reported the folder; only the messages of the
        // commands below are to be judged.
        nachrichten_.meldungen.clear();
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        QTest::mouseClick(finde<QPushButton>(f, "Button3"), Qt::LeftButton);
        tippe(finde<QLineEdit>(f, "Edit2"), QStringLiteral("Probe"));
        QVERIFY(nachrichten_.meldungen.empty());
        QTest::mouseClick(finde<QPushButton>(f, "Button2"), Qt::LeftButton);
        einHinweis(QStringLiteral("ok"));
        // The failed mirror does not undo the save: the entry is in save.csv although the calendar
        // folder could not follow.
        QVERIFY(lies().contains("Probe"));
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        QVERIFY(nachrichten_.meldungen.empty());

        // The series window works on the main window's table, so its "übernehmen" runs the same
        // mirror and must report the failure itself.
        TForm2 serie(*form);
        form->setzeSerienfenster(&serie);
        serie.Oeffnen();
        tippe(serie.findChild<QLineEdit *>(QStringLiteral("LabeledEdit1")), QStringLiteral("Serie"));
        tippe(serie.findChild<QLineEdit *>(QStringLiteral("LabeledEdit3")), QStringLiteral("2"));
        QTest::mouseClick(serie.findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
        einHinweis(QStringLiteral("Serie"));
        QVERIFY(lies().contains("Serie"));
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        QVERIFY(nachrichten_.meldungen.empty());
    }

    // At an -auto start the folder's events count: one due today that only
    // the folder has keeps the window open.
    void autoStartSiehtDenKalenderordner()
    {
        // Taken alone this entry, 30 days off with a lead of 7, would let a log-in start end at
        // once. What keeps the window open can only be the event in the folder.
        schreibe(Datei(7, {D(30) + ";#;7;noch lange nicht"}));
        QVERIFY(QDir().mkdir(QStringLiteral("kalender")));
        const QString ordner = QDir::current().absoluteFilePath(QStringLiteral("kalender"));
        {
            // Mirrors once so that the directory knows the folder. The event of today is put there
            // afterwards, so save.csv does not have it when the window starts.
            Terminbuch buch;
            buch.laden(Heute);
            Spiegeln(buch, ordner.toStdString(), Heute, 0);
        }
        QFile heute(ordner + QStringLiteral("/heute.ics"));
        QVERIFY(heute.open(QIODevice::WriteOnly));
        heute.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\nBEGIN:VEVENT\r\nUID:heute\r\n"
                    "DTSTAMP:20240301T090000Z\r\nDTSTART;VALUE=DATE:20240315\r\nSUMMARY:Zahnarzt heute\r\n"
                    "END:VEVENT\r\nEND:VCALENDAR\r\n");
        heute.close();
        auto form = oeffne(Startart::Anmeldung);
        // The folder must have been read before the decision to end is made, so the event counts
        // although save.csv did not hold it.
        QVERIFY(!form->beendenAngefordert());
        QCOMPARE(Zeilen(form->liste()), QStringList{D(0) + "|Zahnarzt heute"});
    }

    // The address book a directory follows: read at the start, named in
    // "Austausch", a chosen row from it says so on the status line, and a
    // contact added while the window is open comes in by itself.
    void adressbuchImFenster()
    {
        const QString ordner = mitKontaktordner();
        QVERIFY(!ordner.isEmpty());
        {
            // Reading the still empty folder once makes the directory follow it. The contact is
            // added after that, so the window has to read it at its own start.
            Terminbuch buch;
            buch.laden(Heute);
            AdressbuchEinlesen(buch, ordner.toStdString(), Heute);
        }
        const auto ablegen = [&](const QString &name, const QByteArray &inhalt) {
            kontaktAblegen(ordner, name, inhalt);
        };
        ablegen(QStringLiteral("anna.vcf"), AnnasKarte);
        auto form = oeffne();
        QWidget *f = form.get();
        // A contact's birthday comes in as a birthday entry with a lead of 7.
        const QString anna = QStringLiteral("17.03.1960|*|7|Anna Berg");
        QVERIFY(Zeilen(form->termine()).contains(anna));

        auto *n9 = f->findChild<QAction *>(QStringLiteral("N9"));
        QVERIFY(n9 && n9->isVisible());
        QCOMPARE(n9->text(), QStringLiteral("&Adressbuch: ") + ordner + QStringLiteral(" …"));
        nachrichten_.meldungen.clear();
        // With a folder set, the command explains first which one it is and what happens to a
        // birthday deleted here. The file dialog's queue is not involved, so exactly one message
        // is expected.
        n9->trigger();
        QCOMPARE(nachrichten_.meldungen.size(), 1);
        QCOMPARE(nachrichten_.meldungen.back().titel, QStringLiteral("Adressbuch"));
        QVERIFY(nachrichten_.meldungen.back().text.contains(ordner));
        QVERIFY(nachrichten_.meldungen.back().text.contains(
            QStringLiteral("bleibt weg, bis sich sein Kontakt ändert")));

        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        QTableView *termine = grid(f, 1);
        const QStringList zeilen = Zeilen(form->termine());
        // Plus 1 because `waehle` counts rows from 1. The rows are looked up by content, since
        // their order depends on what the import did.
        const int annaZeile = static_cast<int>(zeilen.indexOf(anna)) + 1;
        const int zahnarztZeile =
            static_cast<int>(zeilen.indexOf(D(1) + QStringLiteral("|#|7|Zahnarzt"))) + 1;
        // An ordinary row first, to have a status line to compare with. Leaving the contact's row
        // must bring back this very text.
        waehle(termine, zahnarztZeile);
        const QString vorher = status(f);
        waehle(termine, annaZeile);
        QCOMPARE(status(f),
                 QStringLiteral("  .:. Geburtstag aus dem Adressbuch (anna.vcf); hier geändert wird er "
                                "ein eigener Eintrag"));
        // Another row: the line says again what it said.
        waehle(termine, zahnarztZeile);
        QCOMPARE(status(f), vorher);

        // A birthday without a year. It is stored with 1900, the year the form's own hint names
        // for an unknown year of birth.
        ablegen(QStringLiteral("bernd.vcf"),
                "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:bernd\r\nFN:Bernd\r\nBDAY:--0320\r\nEND:VCARD\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(Zeilen(form->termine()).contains(QStringLiteral("20.03.1900|*|7|Bernd")),
                                 5000);
        QVERIFY(lies().contains("20.03.1900;*;7;Bernd"));
        QCOMPARE(status(f), QStringLiteral("  .:. Geburtstage aus dem Adressbuch übernommen"));
    }

    // An address book followed from the terminal while the window is open
    // (rimbel --adressbuch) is watched from then on, as if set at start.
    void adressbuchWaehrendDasFensterOffenIst()
    {
        const QString ordner = mitKontaktordner();
        QVERIFY(!ordner.isEmpty());
        const auto ablegen = [&](const QString &name, const QByteArray &inhalt) {
            kontaktAblegen(ordner, name, inhalt);
        };
        ablegen(QStringLiteral("anna.vcf"), AnnasKarte);
        auto form = oeffne();
        QWidget *f = form.get();
        // Without an address book the menu command is hidden, which shows that the folder is not
        // known yet.
        QVERIFY(!f->findChild<QAction *>(QStringLiteral("N9"))->isVisible());
        {
            // Plays the command in the terminal: a separate book on the same directory. The open
            // window learns of it from disk alone.
            Terminbuch buch;
            buch.laden(Heute);
            AdressbuchEinlesen(buch, ordner.toStdString(), Heute);
        }
        QTRY_VERIFY_WITH_TIMEOUT(Zeilen(form->termine()).contains(QStringLiteral("17.03.1960|*|7|Anna Berg")),
                                 5000);
        // Waited for separately, as the row in the table and the menu command need not appear at
        // the same moment.
        QTRY_VERIFY_WITH_TIMEOUT(f->findChild<QAction *>(QStringLiteral("N9"))->isVisible(), 5000);

        // The second contact is added without any command, so it can only come in if the window
        // watches the folder by now.
        ablegen(QStringLiteral("bernd.vcf"),
                "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:bernd\r\nFN:Bernd\r\nBDAY:--0320\r\nEND:VCARD\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(Zeilen(form->termine()).contains(QStringLiteral("20.03.1900|*|7|Bernd")),
                                 5000);
    }

    // Left open across midnight, the window lists as if started on the new
    // day, without ending on an -auto start with nothing due.
    void neuerTagBautDieListeNeu()
    {
        // On the first day only "morgen" is within its lead (1 day of 7); "bald" is 6 days off
        // with a lead of 2, "später" 7 days with a lead of 3.
        schreibe(Datei(7, {D(1) + ";#;7;morgen", D(6) + ";#;2;bald", D(7) + ";#;3;später"}));
        auto form = oeffne(Startart::Anmeldung);
        QWidget *f = form.get();
        const QString start = QStringLiteral("  .:. 3 Termine geladen, davon 1 angezeigt");
        QCOMPARE(status(f), start);
        form->tagPruefen(); // the same day: nothing happens
        QCOMPARE(status(f), start);

        // Five days on "morgen" is past: at start that would end an -auto
        // start; an open window stays.
        uhr_.setze(Heute + 5);
        form->tagPruefen();
        QCOMPARE(status(f), QStringLiteral("  .:. 3 Termine geladen, davon 2 angezeigt"));
        QCOMPARE(grid(f, 2)->model()->rowCount(), 2);
        // Calendar and date field move to the new today along with the list, so an entry begun now
        // starts with the right date.
        QCOMPARE(finde<QCalendarWidget>(f, "MonthCalendar1")->selectedDate(), QDate(2024, 3, 20));
        QCOMPARE(finde<QDateEdit>(f, "DateTimePicker1")->date(), QDate(2024, 3, 20));
        QVERIFY(!form->beendenAngefordert());
        QVERIFY(form->isVisible());
    }

    // "Austausch" in the menu bar: an address book comes in as one step and
    // is shown in the table; the calendar goes out without touching save.csv.
    void importUndExportUeberDasMenue()
    {
        const QByteArray inhalt = Datei(7, {D(1) + ";#;7;Zahnarzt"});
        schreibe(inhalt);
        QFile vcf(QStringLiteral("kontakte.vcf"));
        QVERIFY(vcf.open(QIODevice::WriteOnly));
        // Two contacts, one of them without a birthday. That one cannot become an entry and has to
        // turn up in the count of the message.
        vcf.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nBDAY:1960-03-17\r\nEND:VCARD\r\n"
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ohne\r\nEND:VCARD\r\n");
        vcf.close();
        auto form = oeffne();
        QWidget *f = form.get();
        auto *menue = finde<QMenuBar>(f, "MainMenu1");
        auto *austausch = f->findChild<QMenu *>(QStringLiteral("N5"));
        QVERIFY(austausch);
        QCOMPARE(austausch->title(), QStringLiteral("Aus&tausch"));
        const auto aktion = [&](const char *name) {
            return f->findChild<QAction *>(QString::fromLatin1(name));
        };
        QCOMPARE(aktion("N3")->text(), QStringLiteral("&Importieren …"));
        QCOMPARE(aktion("N4")->text(), QStringLiteral("Kalender &exportieren …"));
        QVERIFY(menue->actions().contains(austausch->menuAction()));

        nachrichten_.meldungen.clear();
        // An empty file name is how the dialog reports "cancelled". The command must end there
        // without a save.
        nachrichten_.datei.clear(); // cancelled: nothing happens
        aktion("N3")->trigger();
        QCOMPARE(lies(), inhalt);

        nachrichten_.datei = QStringLiteral("kontakte.vcf");
        aktion("N3")->trigger();
        QCOMPARE(nachrichten_.meldungen.back().titel, QStringLiteral("Hinweis"));
        QCOMPARE(
            nachrichten_.meldungen.back().text,
            QStringLiteral("1 Eintrag hinzugefügt, 0 waren schon vorhanden, 1 Kontakt ohne Geburtstag."));
        // The import opens the edit view, as the reminder list would not show each new entry.
        QVERIFY(grid(f, 1)->isVisible());
        QCOMPARE(grid(f, 1)->model()->rowCount(), 2);
        // The table is sorted by information after the import, so Anna Berg stands before
        // Zahnarzt, in the file as well.
        QCOMPARE(lies(), Datei(7, {"17.03.1960;*;7;Anna Berg", D(1) + ";#;7;Zahnarzt"}));

        // The export writes the calendar file and nothing else; this copy proves that save.csv
        // stayed as it was.
        const QByteArray vorher = lies();
        nachrichten_.datei = QStringLiteral("kalender.ics");
        aktion("N4")->trigger();
        const QByteArray kalender = lies(QStringLiteral("kalender.ics"));
        QVERIFY2(kalender.startsWith("BEGIN:VCALENDAR"), kalender.constData());
        QVERIFY(kalender.contains("SUMMARY:Anna Berg"));
        QCOMPARE(lies(), vorher);

        // A file that is no address book: a message naming it, nothing changed.
        nachrichten_.datei = QStringLiteral("save.csv");
        aktion("N3")->trigger();
        QVERIFY2(nachrichten_.meldungen.back().text.contains(QStringLiteral("weder eine vCard")),
                 qPrintable(nachrichten_.meldungen.back().text));
        QCOMPARE(lies(), vorher);
    }

    void escVerwirft()
    {
        const QByteArray inhalt = Datei(7, mitSemikolon(beispiel()));
        schreibe(inhalt);
        // Moved one day on, so that the date the field returns to, 16.03.2024, is the clock's
        // today and not a date fixed somewhere in the test.
        uhr_.setze(Heute + 1); // the picker goes back to this today
        auto form = oeffne();
        QWidget *f = form.get();
        form->Button8Click();
        form->Button3Click();
        finde<QDateEdit>(f, "DateTimePicker1")->setDate(QDate(2025, 1, 1));
        finde<QLineEdit>(f, "Edit2")->setText(QStringLiteral("verworfen"));
        QTest::mouseClick(finde<QCheckBox>(f, "CheckBox1"), Qt::LeftButton, {}, QPoint(5, 10));
        QTest::mouseClick(finde<QPushButton>(f, "Button5"), Qt::LeftButton);
        QCOMPARE(status(f), QStringLiteral("  .:. Termine barbeiten ist aktiv"));
        for (const char *n : {"Button2", "Button5", "Label7"})
            QVERIFY2(finde<QWidget>(f, n)->isHidden(), n);
        for (const char *n : {"Button3", "Button4", "Button9"})
            QVERIFY2(finde<QWidget>(f, n)->isVisible(), n);
        auto *check = finde<QCheckBox>(f, "CheckBox1");
        // The check box is cleared and disabled, while the other fields are emptied but stay
        // enabled. Only its state differs from that of the text fields.
        QVERIFY(!check->isChecked());
        QVERIFY(!check->isEnabled());
        for (const char *n : {"Edit1", "Edit2", "DateTimePicker1"})
            QVERIFY2(finde<QWidget>(f, n)->isEnabled(), n);
        QVERIFY(finde<QLineEdit>(f, "Edit1")->text().isEmpty());
        QVERIFY(finde<QLineEdit>(f, "Edit2")->text().isEmpty());
        QCOMPARE(finde<QDateEdit>(f, "DateTimePicker1")->date(), QDate(2024, 3, 16));
        QVERIFY(finde<QLabel>(f, "Label2")->palette().color(QPalette::WindowText) != QColor(Qt::black));
        QCOMPARE(Zeilen(form->termine()), beispiel());
        QCOMPARE(lies(), inhalt);
    }

    // Return or Enter in any entry field of an open entry is "ok".
    void enterInEingabefeldIstOk_data()
    {
        // One row per field that can have the focus in an open entry, and one for the Enter key of
        // the number block, which Qt reports as a key of its own.
        QTest::addColumn<QString>("feld");
        QTest::addColumn<int>("taste");
        for (const char *feld : {"Edit1", "Edit2", "CheckBox1", "DateTimePicker1"})
            QTest::newRow(feld) << QString::fromLatin1(feld) << int(Qt::Key_Return);
        QTest::newRow("Edit2, Enter des Ziffernblocks") << QStringLiteral("Edit2") << int(Qt::Key_Enter);
    }
    void enterInEingabefeldIstOk()
    {
        QFETCH(QString, feld);
        QFETCH(int, taste);
        schreibe(Datei(7, {D(1) + ";#;7;Arzt"}));
        auto form = oeffne();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QWidget *f = form.get();
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        QTest::mouseClick(finde<QPushButton>(f, "Button3"), Qt::LeftButton);
        auto *edit2 = finde<QLineEdit>(f, "Edit2");
        // The information is typed first, whatever field is tested, because "ok" refuses an entry
        // without it. Then the focus moves to the field of the row.
        edit2->setFocus(Qt::MouseFocusReason);
        tippe(edit2, QStringLiteral("Neu"));
        finde<QWidget>(f, feld.toLatin1().constData())->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(taste));
        QVERIFY(nachrichten_.meldungen.empty());
        QCOMPARE(lies(), Datei(7, {D(1) + ";#;7;Arzt", D(0) + ";#;7;Neu"}));
        QVERIFY(finde<QWidget>(f, "Button2")->isHidden());
        // With no entry open, Return in a field does nothing.
        edit2->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(edit2, Qt::Key_Return);
        QVERIFY(nachrichten_.meldungen.empty());
        QCOMPARE(lies(), Datei(7, {D(1) + ";#;7;Arzt", D(0) + ";#;7;Neu"}));
    }

    // Escape is "Esc" while that is shown, and nothing otherwise.
    void escapeIstEsc()
    {
        const QByteArray inhalt = Datei(7, {D(1) + ";#;7;Arzt"});
        schreibe(inhalt);
        auto form = oeffne();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QWidget *f = form.get();
        // In the reminder view there is nothing to drop. Escape must not close the window either,
        // as it would a dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(form->isVisible());
        QCOMPARE(status(f), QStringLiteral("  .:. 1 Termine geladen, davon 1 angezeigt"));
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        QTest::mouseClick(finde<QPushButton>(f, "Button3"), Qt::LeftButton);
        auto *edit2 = finde<QLineEdit>(f, "Edit2");
        edit2->setFocus(Qt::MouseFocusReason);
        tippe(edit2, QStringLiteral("verworfen"));
        // Sent to the text field that has the focus, so the key has to get from there to the form.
        QTest::keyClick(edit2, Qt::Key_Escape);
        QVERIFY(finde<QWidget>(f, "Button2")->isHidden());
        QVERIFY(finde<QWidget>(f, "Button5")->isHidden());
        QVERIFY(edit2->text().isEmpty());
        QCOMPARE(status(f), QStringLiteral("  .:. Termine barbeiten ist aktiv"));
        QCOMPARE(lies(), inhalt);
    }

    // Delete on a chosen row of the table asks as "löschen" does; in a text
    // field it deletes a character.
    void entfLoeschtGewaehlteZeile()
    {
        schreibe(Datei(7, mitSemikolon(beispiel())));
        auto form = oeffne();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QWidget *f = form.get();
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        waehle(grid(f, 1), 2);
        // The key is sent to the focus widget, so the click on the row must have moved the focus
        // to the table; otherwise Delete would go elsewhere.
        QCOMPARE(QApplication::focusWidget(), grid(f, 1));
        nachrichten_.antworten = {true};
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QCOMPARE(nachrichten_.meldungen.size(), size_t(1));
        QCOMPARE(nachrichten_.meldungen[0].titel, QStringLiteral("Frage"));
        QStringList danach = beispiel();
        // Row 2 of the table is index 1, the meeting. Deleting does not sort, so the other six
        // stay in the order of the file.
        danach.removeAt(1);
        QCOMPARE(lies(), Datei(7, mitSemikolon(danach)));

        QTest::mouseClick(finde<QPushButton>(f, "Button3"), Qt::LeftButton);
        auto *edit2 = finde<QLineEdit>(f, "Edit2");
        edit2->setFocus(Qt::MouseFocusReason);
        tippe(edit2, QStringLiteral("abc"));
        // The cursor goes to the front, as Delete removes the character behind it: "abc" becomes
        // "bc". The count of messages stays at 1, so the key did not ask about a row as well.
        QTest::keyClick(edit2, Qt::Key_Home);
        QTest::keyClick(edit2, Qt::Key_Delete);
        QCOMPARE(edit2->text(), QStringLiteral("bc"));
        QCOMPARE(nachrichten_.meldungen.size(), size_t(1));
    }

    void strgFGehtZurSuche()
    {
        schreibe(Datei(7, mitSemikolon(beispiel())));
        auto form = oeffne();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QWidget *f = form.get();
        auto *suche = finde<QLineEdit>(f, "LabeledEdit1");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), suche);
        // Typing opens the edit view, where the hit is shown; the shortcut alone just moves the
        // focus.
        tippe(suche, QStringLiteral("Oma"));
        QVERIFY(form->bearbeitenAktiv());
        QCOMPARE(form->auswahl().zeile, 2);
    }

    // The table and the calendar show the focus by a frame around them.
    void fokusSichtbar_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("StringGrid1") << QStringLiteral("StringGrid1");
        QTest::newRow("MonthCalendar1") << QStringLiteral("MonthCalendar1");
    }
    void fokusSichtbar()
    {
        QFETCH(QString, name);
        schreibe(Datei(7, mitSemikolon(beispiel())));
        auto form = oeffne();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QWidget *f = form.get();
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        QWidget *w = finde<QWidget>(f, name.toLatin1().constData());
        w->setFocus(Qt::TabFocusReason);
        // One frame widget that is put around whichever control has the focus, so the same name is
        // looked up for both rows.
        auto *rahmen = finde<QWidget>(f, "Fokusrahmen");
        QVERIFY(rahmen->isVisible());
        // Both rectangles are brought into the window's coordinates first, as the two widgets may
        // have different parents. The frame has to enclose the control and be larger than it, or
        // it would be hidden beneath it.
        const QRect um(rahmen->mapTo(f, QPoint(0, 0)), rahmen->size());
        const QRect steuerelement(w->mapTo(f, QPoint(0, 0)), w->size());
        QVERIFY(um.contains(steuerelement));
        QVERIFY(um != steuerelement);
        finde<QWidget>(f, "Button8")->setFocus(Qt::TabFocusReason);
        QVERIFY(rahmen->isHidden());
    }

    void loeschen_data()
    {
        QTest::addColumn<QStringList>("zeilen");
        QTest::addColumn<int>("zeile");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("danach");
        // The chosen row afterwards, counted from 1. When a row in the middle goes, the next one
        // moves up into its place and is chosen; after the last row it is the one above; in an
        // emptied table it is still 1.
        QTest::addColumn<int>("aktuell");
        const QStringList b = beispiel();
        QTest::newRow("erste") << b << 1 << true << b.mid(1) << 1;
        QTest::newRow("mittlere") << b << 4 << true << (b.mid(0, 3) + b.mid(4)) << 4;
        QTest::newRow("letzte") << b << 7 << true << b.mid(0, 6) << 6;
        QTest::newRow("einzige") << b.mid(0, 1) << 1 << true << QStringList() << 1;
        QTest::newRow("abgebrochen") << b << 4 << false << b << 4;
    }
    void loeschen()
    {
        QFETCH(QStringList, zeilen);
        QFETCH(int, zeile);
        QFETCH(bool, ok);
        QFETCH(QStringList, danach);
        QFETCH(int, aktuell);
        const QByteArray inhalt = Datei(7, mitSemikolon(zeilen));
        schreibe(inhalt);
        auto form = oeffne();
        QWidget *f = form.get();
        form->Button8Click();
        QAbstractItemModelTester pruefer(grid(f, 1)->model(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
        waehle(grid(f, 1), zeile);
        nachrichten_.antworten = {ok};
        QTest::mouseClick(finde<QPushButton>(f, "Button4"), Qt::LeftButton);

        // Date and information are taken from the row before it is deleted: the question has to
        // name the very entry it is about.
        const QString datum = zeilen[zeile - 1].section('|', 0, 0);
        const QString info = zeilen[zeile - 1].section('|', 3);
        QCOMPARE(nachrichten_.meldungen.size(), size_t(1));
        QCOMPARE(nachrichten_.meldungen[0].titel, QStringLiteral("Frage"));
        QVERIFY(nachrichten_.meldungen[0].frage);
        QCOMPARE(nachrichten_.meldungen[0].text, "  .:. " + datum + "  .:. " + info + "\n\r\n\r" +
                                                     QString(19, QLatin1Char(' ')) +
                                                     QStringLiteral("löschen?"));
        QCOMPARE(Zeilen(form->termine()), danach);
        QCOMPARE(form->auswahl().zeile + 1, aktuell); // the grid counts rows from 1
        // No heading has a mark, so deleting neither sorts nor pretends to.
        QCOMPARE(Koepfe(grid(f, 1)), QStringList({"Datum", "G/T", "Frist", "Information"}));
        if (ok) {
            QCOMPARE(lies(), Datei(7, mitSemikolon(danach)));
            QVERIFY2(status(f).startsWith(QStringLiteral("  .:. %1 Termine geladen").arg(danach.size())),
                     qPrintable(status(f)));
        } else {
            // After a cancelled question the file is unchanged and the status line says what was
            // not deleted.
            QCOMPARE(lies(), inhalt);
            QCOMPARE(status(f), "  .:. " + datum + "  .:. " + info + QStringLiteral(" nicht gelöscht."));
        }
    }

    // After the last entry is gone, new entries still go below the heading.
    void nachLetztemLoeschenNeu()
    {
        schreibe(Datei(7, {D(1) + ";#;7;Allein"}));
        auto form = oeffne();
        QWidget *f = form.get();
        form->Button8Click();
        // The queue is empty, so the question is answered with OK.
        form->Button4Click();
        // An empty table is still a valid file: the header counts itself and gives 1.
        QCOMPARE(lies(), QByteArray("1;Zeilen;7;TageFrist\r\n"));
        QCOMPARE(grid(f, 1)->model()->rowCount(), 0);
        nachrichten_.meldungen.clear();
        QTest::mouseClick(finde<QPushButton>(f, "Button4"), Qt::LeftButton); // nothing to delete
        // With no row to delete there is a hint and no question, and the record must have this one
        // entry.
        QCOMPARE(nachrichten_.meldungen.size(), size_t(1));
        QCOMPARE(nachrichten_.meldungen[0].text, QStringLiteral("Es ist kein Termin ausgewählt."));
        form->Button3Click();
        finde<QLineEdit>(f, "Edit2")->setText(QStringLiteral("Neu"));
        form->Button2Click();
        // The entry goes into the first data row, so an empty table must not leave the selection
        // at a place that later shifts new entries.
        QCOMPARE(Zeilen(form->termine()), QStringList({D(0) + "|#|7|Neu"}));
        QCOMPARE(status(f), QStringLiteral("  .:. neuer Termin gesichert, jetzt insgesamt 1"));
    }

    // A save that fails leaves table, status and the open entry as they were;
    // "ok" again then adds the entry once.
    void okBeiFehlgeschlagenemSpeichern()
    {
        const QByteArray inhalt = Datei(7, mitSemikolon(beispiel()));
        schreibe(inhalt);
        auto form = oeffne();
        QWidget *f = form.get();
        form->Button8Click();
        form->Button3Click();
        finde<QLineEdit>(f, "Edit2")->setText(QStringLiteral("Arzt"));
        // The order matters: the directory is closed before the rights are dropped, and opened
        // again after they are back, since the unprivileged user could do neither.
        QVERIFY(QFile::setPermissions(verzeichnis_->path(), QFile::ReadOwner | QFile::ExeOwner));
        {
            OhneRechte ohne;
            QTest::mouseClick(finde<QPushButton>(f, "Button2"), Qt::LeftButton);
        }
        QVERIFY(QFile::setPermissions(verzeichnis_->path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(nachrichten_.meldungen.size(), size_t(1));
        // The table in memory must not be ahead of the file: the new entry is taken back when the
        // save fails.
        QCOMPARE(Zeilen(form->termine()), beispiel());
        QCOMPARE(status(f), QStringLiteral("  .:. neuer Termin entsteht"));
        QVERIFY(finde<QWidget>(f, "Button2")->isVisible());
        QCOMPARE(lies(), inhalt);

        QTest::mouseClick(finde<QPushButton>(f, "Button2"), Qt::LeftButton);
        // 8 and not 9: the failed try has left no entry behind that the second one would double.
        QCOMPARE(Zeilen(form->termine()).size(), 8);
        QCOMPARE(status(f), QStringLiteral("  .:. neuer Termin gesichert, jetzt insgesamt 8"));
    }

    // ------------------------------------------------------------ search

    void suchen_data()
    {
        QTest::addColumn<QString>("wort");
        QTest::addColumn<QList<QPoint>>("treffer"); // (column, row): first, then each "weiter suchen"
        // Upper and lower case are the same for a to z but not for umlauts: "mü" finds "Müller"
        // and passes over "MÜLLER".
        QTest::newRow("mü: Müller, nicht MÜLLER") << "mü" << QList<QPoint>{{3, 3}};
        QTest::newRow("ma: Mai und MAI") << "ma" << QList<QPoint>{{3, 1}, {3, 2}, {3, 5}};
        QTest::newRow("#: nur #-Zeilen") << "#" << QList<QPoint>{{1, 2}, {1, 4}, {1, 5}};
        // The search goes down one column before it turns to the next. "1" is found in the dates
        // of rows 1 and 3 and only then in "Zi. 1" of row 4, though that row also has a date.
        QTest::newRow("Spalte fuer Spalte") << "1" << QList<QPoint>{{0, 1}, {0, 3}, {3, 4}};
        QTest::newRow("Datumsspalte") << "05.20" << QList<QPoint>{{0, 1}, {0, 2}, {0, 4}, {0, 5}};
    }
    void suchen()
    {
        QFETCH(QString, wort);
        QFETCH(QList<QPoint>, treffer);
        schreibe(Datei(7, {"01.05.2024;w;7;Mai-Feier [zykl.]", "02.05.2024;#;7;MAI Treffen",
                           "03.05.1960;*;7;Müller", "04.05.2024;#;7;MÜLLER Hans, Zi. 1",
                           "05.05.2024;#;7;Zahnarzt Mai"}));
        auto form = oeffne();
        QWidget *f = form.get();
        auto *suchfeld = finde<QLineEdit>(f, "LabeledEdit1");
        auto *weiter = finde<QPushButton>(f, "Button7");
        QTableView *g = grid(f, 1);
        // Typing in the reminder view opens the edit view.
        tippe(suchfeld, wort);
        QVERIFY(form->bearbeitenAktiv());
        QVERIFY(g->isVisible());
        QVERIFY(nachrichten_.meldungen.empty());
        for (qsizetype i = 0; i < treffer.size(); ++i) {
            if (i > 0)
                QTest::mouseClick(weiter, Qt::LeftButton);
            // Column from 0 and row from 1, as the data rows give them. The program's record, the
            // search column and the grid's current cell must agree on the place.
            QCOMPARE(QPoint(form->auswahl().spalte, form->auswahl().zeile + 1), treffer[i]);
            QCOMPARE(form->suchspalte(), treffer[i].x());
            QCOMPARE(g->currentIndex(), g->model()->index(treffer[i].y() - 1, treffer[i].x()));
            QVERIFY(weiter->isEnabled());
        }
        QVERIFY(nachrichten_.meldungen.empty());
        // One click more than there are hits. The search does not start over at the top but says
        // that there is nothing further and disables the button.
        QTest::mouseClick(weiter, Qt::LeftButton);
        QVERIFY(!weiter->isEnabled());
        QCOMPARE(nachrichten_.meldungen.size(), size_t(1));
        QCOMPARE(nachrichten_.meldungen[0].text,
                 QStringLiteral("Kein weiterer Fundort für:\n\r\n\r   ") + wort);
        QCOMPARE(nachrichten_.meldungen[0].titel, QStringLiteral("Hinweis"));
        // The position stays at the last hit.
        QCOMPARE(QPoint(form->auswahl().spalte, form->auswahl().zeile + 1), treffer.last());
    }

    void suchenBeginntBeiJederTasteOben()
    {
        schreibe(Datei(
            7, {"01.05.2024;w;7;Mai-Feier", "02.05.2024;#;7;MAI Treffen", "05.05.2024;#;7;Zahnarzt Mai"}));
        auto form = oeffne();
        QWidget *f = form.get();
        auto *suchfeld = finde<QLineEdit>(f, "LabeledEdit1");
        auto *weiter = finde<QPushButton>(f, "Button7");
        QTest::keyClicks(suchfeld, QStringLiteral("ma"));
        // Two steps on from the first hit lead to the third row. The next letter must then find
        // the first row again, so typing starts from the top and not from the last hit.
        QTest::mouseClick(weiter, Qt::LeftButton);
        QTest::mouseClick(weiter, Qt::LeftButton);
        QCOMPARE(form->auswahl().zeile, 2);
        QTest::keyClicks(suchfeld, QStringLiteral("i"));
        QCOMPARE(form->auswahl().zeile, 0);

        // Emptying the field keeps the position and "weiter suchen".
        suchfeld->clear();
        QCOMPARE(form->auswahl().zeile, 0);
        QVERIFY(weiter->isEnabled());
        QVERIFY(nachrichten_.meldungen.empty());

        QTest::keyClicks(suchfeld, QStringLiteral("xy"));
        // Two messages, because "x" was already not found before "y" made it "xy". The second one
        // names the full word.
        QCOMPARE(nachrichten_.meldungen.size(), size_t(2));
        QCOMPARE(nachrichten_.meldungen[1].text, QStringLiteral("xy - nicht gefunden."));
        QCOMPARE(nachrichten_.meldungen[1].titel, QStringLiteral("Hinweis"));
        QVERIFY(!weiter->isEnabled());
        QCOMPARE(form->auswahl().zeile, 0);
    }

    // A hit far down the table is scrolled into view.
    void suchtrefferWirdGezeigt()
    {
        QStringList zeilen;
        // 300 rows are far more than the grid shows at once. "Eintrag 250" is typed letter by
        // letter, so the hit moves from row to row until it stops at index 250.
        for (int i = 0; i < 300; ++i)
            zeilen << QStringLiteral("%1;#;7;Eintrag %2").arg(D(i)).arg(i);
        schreibe(Datei(7, zeilen));
        auto form = oeffne();
        QTableView *g = grid(form.get(), 1);
        QTest::keyClicks(finde<QLineEdit>(form.get(), "LabeledEdit1"), QStringLiteral("Eintrag 250"));
        QCOMPARE(form->auswahl().zeile, 250);
        // The whole cell must lie within the viewport, not just its edge.
        QVERIFY(g->viewport()->rect().contains(g->visualRect(g->currentIndex())));
    }

    // ------------------------------------------------------------ purge

    void bereinigen_data()
    {
        QTest::addColumn<QStringList>("zeilen");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("frage");
        QTest::addColumn<QStringList>("danach");
        QTest::addColumn<QString>("status");
        // The date in the question is today: what lies before it goes, what is due today stays.
        const QString tail =
            QStringLiteral(" Termine vor dem \n\r     15.03.2024\n\r zum Löschen vorhanden.\n\r"
                           "Geburtstage bleiben verschont.");
        // Three of these are before today: the appointment of yesterday and the series entries of
        // 7 and 30 days ago. The birthday of 1970 is older than all of them but is kept, as it
        // comes round each year.
        const QStringList gemischt{
            D(-1) + "|#|7|gestern", D(0) + "|#|7|heute",   "01.01.1970|*|7|Geburtstag 1970",
            D(-7) + "|w|7|Serie w", D(3) + "|m|7|Serie m", D(-30) + "|z|7|Serie z",
            D(1) + "|#|7|morgen"};
        const QStringList rest{D(0) + "|#|7|heute", "01.01.1970|*|7|Geburtstag 1970", D(3) + "|m|7|Serie m",
                               D(1) + "|#|7|morgen"};
        QTest::newRow("gemischt") << gemischt << true << "  .:. 3" + tail << rest
                                  << "  .:. Es wurden 3 alte Termine gelöscht.";
        QTest::newRow("abgebrochen") << gemischt << false << "  .:. 3" + tail << gemischt << "";
        QTest::newRow("einer")
            << QStringList{D(0) + "|#|7|heute", D(-1) + "|#|7|gestern"} << true
            << QStringLiteral(
                   "  .:. Es ist ein Termin vor dem \n\r     15.03.2024\n\r zum Löschen vorhanden.\n\r"
                   "Geburtstage bleiben verschont.")
            << QStringList{D(0) + "|#|7|heute"} << "  .:. Es wurde ein alter Termin gelöscht.";
        // An empty status means that nothing may have changed, neither the status line nor the
        // file. The box is the same kind of question even when there is nothing to delete.
        QTest::newRow("keiner") << QStringList{D(0) + "|#|7|heute", "01.01.1970|*|7|Geburtstag"} << true
                                << "  .:. Es ist kein alter Termin zum Löschen vorhanden."
                                << QStringList{D(0) + "|#|7|heute", "01.01.1970|*|7|Geburtstag"} << "";
    }
    void bereinigen()
    {
        QFETCH(QStringList, zeilen);
        QFETCH(bool, ok);
        QFETCH(QString, frage);
        QFETCH(QStringList, danach);
        QFETCH(QString, status);
        const QByteArray inhalt = Datei(7, mitSemikolon(zeilen));
        schreibe(inhalt);
        auto form = oeffne();
        QWidget *f = form.get();
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        QAbstractItemModelTester pruefer(grid(f, 1)->model(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
        // `this->` is needed because the data column `status` hides the function of that name.
        const QString vorher = this->status(f);
        nachrichten_.antworten = {ok};
        QTest::mouseClick(finde<QPushButton>(f, "Button10"), Qt::LeftButton);
        QCOMPARE(nachrichten_.meldungen.size(), size_t(1));
        QCOMPARE(nachrichten_.meldungen[0].text, frage);
        QCOMPARE(nachrichten_.meldungen[0].titel, QStringLiteral("Termine löschen"));
        QVERIFY(nachrichten_.meldungen[0].frage);
        // What is left keeps its order, so the purge does not sort.
        QCOMPARE(Zeilen(form->termine()), danach);
        if (status.isEmpty()) {
            QCOMPARE(this->status(f), vorher);
            QCOMPARE(lies(), inhalt);
        } else {
            QCOMPARE(this->status(f), status);
            QCOMPARE(lies(), Datei(7, mitSemikolon(danach)));
            // The reminder list was rebuilt from what is left.
            for (const QString &z : Zeilen(form->liste()))
                QVERIFY2(!z.contains("gestern") && !z.contains("Serie z"), qPrintable(z));
        }
    }

    void bereinigenMitFalschemDatum()
    {
        // A broken birthday saved by another program while the window is
        // open is not taken in, so the purge never meets it.
        const QByteArray inhalt = Datei(7, {D(-3) + ";#;7;alt", "30.02.1970;*;7;Geburtstag"});
        // The good file is loaded first, the broken one is saved behind the window's back. Loaded
        // at the start, it would have been refused as a whole and there would be no table to look
        // at.
        schreibe(Datei(7, {D(-3) + ";#;7;alt"}));
        auto form = oeffne();
        QWidget *f = form.get();
        form->Button8Click();
        schreibe(inhalt);
        form->aussenPruefen();
        // The broken file is not taken: the purge works on what the window had.
        QVERIFY2(status(f).contains(QStringLiteral("30.02.1970")), qPrintable(status(f)));
        QCOMPARE(Zeilen(form->termine()).size(), 1);
        // The broken file is left as the other program wrote it, including the birthday on 30
        // February.
        QCOMPARE(lies(), inhalt);
    }

    void menueOeffnetSerienfenster()
    {
        auto form = oeffne();
        TForm2 form2(*form);
        form->setzeSerienfenster(&form2);
        // The command is triggered through its action, as a click in the menu would do. The main
        // window only opens a series window it was told about, hence the call before it.
        form->findChild<QAction *>(QStringLiteral("N1"))->trigger();
        QVERIFY(form2.isVisible());
        // The series window covers the main window exactly, at the same place and in the same
        // size.
        QCOMPARE(form2.pos(), form->pos());
        QCOMPARE(form2.size(), form->size());
        // Closing the main window takes the series window along.
        form->close();
        QVERIFY(!form2.isVisible());
    }

    // The menu command writes and removes the same entry as
    // `rimbel --autostart ein|aus`, for the working directory.
    void autostartEinUndAus()
    {
        auto form = oeffne();
        // The blank in the path is there on purpose: the entry must put quotes around it, or the
        // desktop would start "/opt/rim".
        form->setzeStarter(QStringLiteral("/opt/rim bel/bin/rimbel"));
        QAction *n = n2(form.get());
        QCOMPARE(n->text(), QStringLiteral("beim &Anmelden starten"));
        QVERIFY(n->isCheckable());
        // Both switches share the menu "Automatisch": four titles side by
        // side would not fit the window's fixed width.
        auto *automatisch = form->findChild<QMenu *>(QStringLiteral("N7"));
        QVERIFY(automatisch);
        QCOMPARE(automatisch->title(), QStringLiteral("&Automatisch"));
        QCOMPARE(form->menuBar()->actions(),
                 QList<QAction *>({form->findChild<QAction *>("N1"), automatisch->menuAction(),
                                   form->findChild<QMenu *>(QStringLiteral("N5"))->menuAction()}));
        QCOMPARE(automatisch->actions(), QList<QAction *>({n, form->findChild<QAction *>("N6")}));
        // The right edge of each title is compared with the width of the menu bar, as titles that
        // do not fit would vanish behind an arrow.
        for (QAction *a : form->menuBar()->actions())
            QVERIFY2(form->menuBar()->actionGeometry(a).right() < form->menuBar()->width(),
                     qPrintable(a->text()));
        QVERIFY(!n->isChecked());

        n->trigger();
        QVERIFY(n->isChecked());
        // The name of the entry is derived from the directory, so each data directory can have a
        // log-in start of its own.
        const QString datei = QString::fromStdString(AutostartDatei(hier()));
        QVERIFY(datei.startsWith(verzeichnis_->filePath(QStringLiteral("konfig/autostart/"))));
        const QString eintrag = QString::fromUtf8(lies(datei));
        // The line is searched with its line ends on both sides, so nothing may follow "-auto".
        // The path line beside it sends the program to this data directory.
        QVERIFY2(eintrag.contains(QStringLiteral("\nExec=\"/opt/rim bel/bin/rimbel\" -auto\n")),
                 qPrintable(eintrag));
        QVERIFY2(eintrag.contains("\nPath=" + QDir::currentPath() + "\n"), qPrintable(eintrag));
        QCOMPARE(nachrichten_.meldungen.size(), size_t(1));
        QCOMPARE(nachrichten_.meldungen[0].titel, QStringLiteral("Hinweis"));
        QVERIFY(nachrichten_.meldungen[0].text.contains(QStringLiteral("/opt/rim bel/bin/rimbel -auto")));
        QVERIFY(nachrichten_.meldungen[0].text.contains(datei));

        // The same command switches off. The file has to be gone, not just marked as unused, and
        // the message names it again.
        n->trigger();
        QVERIFY(!n->isChecked());
        QVERIFY(!QFile::exists(datei));
        QCOMPARE(nachrichten_.meldungen.size(), size_t(2));
        QCOMPARE(nachrichten_.meldungen[1].titel, QStringLiteral("Hinweis"));
        QVERIFY(nachrichten_.meldungen[1].text.contains(datei));
    }

    // The switch beside it writes and removes the same timer as
    // `rimbel --benachrichtigung ein|aus`, and shows what is on disk.
    void benachrichtigungEinUndAus()
    {
        // No user manager of the machine's session is reached from a test.
        const QByteArray laufzeit = qgetenv("XDG_RUNTIME_DIR");
        QVERIFY(QDir().mkpath(verzeichnis_->filePath(QStringLiteral("laufzeit"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(verzeichnis_->filePath(QStringLiteral("laufzeit"))));
        // The surroundings belong to the whole process; the guard puts them back even when a check
        // in between ends the test.
        const auto zurueck = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", laufzeit); });
        auto form = oeffne();
        form->setzeStarter(QStringLiteral("/opt/rim bel/bin/rimbel"));
        auto *n = form->findChild<QAction *>(QStringLiteral("N6"));
        QVERIFY(n);
        QCOMPARE(n->text(), QStringLiteral("täglich &benachrichtigen"));
        QVERIFY(n->isCheckable());
        QVERIFY(!n->isChecked());

        n->trigger();
        QVERIFY(n->isChecked());
        // Two files belong together: the timer that says when, and the service that says what to
        // start. Both have to appear and to go together.
        const Zeitplandateien dateien = ZeitplanDateien(hier());
        const QString timer = QString::fromStdString(dateien.timer);
        QVERIFY(timer.startsWith(verzeichnis_->filePath(QStringLiteral("konfig/systemd/user/"))));
        QCOMPARE(lies(QString::fromStdString(dateien.dienst)),
                 QByteArray::fromStdString(ZeitplanDienst("/opt/rim bel/bin/rimbel", hier())));
        QCOMPARE(nachrichten_.meldungen.size(), size_t(1));
        QCOMPARE(nachrichten_.meldungen[0].titel, QStringLiteral("Hinweis"));
        QVERIFY(nachrichten_.meldungen[0].text.contains(
            QStringLiteral("/opt/rim bel/bin/rimbel --benachrichtigen")));
        QVERIFY(nachrichten_.meldungen[0].text.contains(timer));
        // The two switches are independent of each other: turning on the daily notice must not
        // tick the log-in start.
        QVERIFY2(!n2(form.get())->isChecked(), "the log-in entry is a switch of its own");

        // A new window shows the timer that is there.
        auto zweites = oeffne();
        QVERIFY(zweites->findChild<QAction *>(QStringLiteral("N6"))->isChecked());

        // Triggered in the first window, whose tick is still set. Afterwards both files must be
        // gone, and the second message says that it is switched off.
        n->trigger();
        QVERIFY(!n->isChecked());
        QVERIFY(!QFile::exists(timer));
        QVERIFY(!QFile::exists(QString::fromStdString(dateien.dienst)));
        QCOMPARE(nachrichten_.meldungen.size(), size_t(2));
        QVERIFY(nachrichten_.meldungen[1].text.contains(QStringLiteral("ausgeschaltet")));
    }

    // Each switch shows its state in the menu.
    void autostartZustandSichtbar()
    {
        auto form = oeffne();
        auto *menue = form->findChild<QMenu *>(QStringLiteral("N7"));
        menue->adjustSize();
        // The pictures of the menu are compared with each other, not with a stored one, so the
        // test holds for any style that draws a tick at all.
        const QImage aus = menue->grab().toImage();
        n2(form.get())->setChecked(true);
        const QImage autostart = menue->grab().toImage();
        QVERIFY(autostart != aus);
        form->findChild<QAction *>(QStringLiteral("N6"))->setChecked(true);
        QVERIFY(menue->grab().toImage() != autostart);
    }

    void autostartBeimStart_data()
    {
        // The entry of another directory must not tick the command here, since a start at log-in
        // is set for each directory by itself.
        QTest::addColumn<bool>("hierEingetragen");
        QTest::addColumn<bool>("anderswoEingetragen");
        QTest::newRow("keiner") << false << false;
        QTest::newRow("fuer dieses Verzeichnis") << true << false;
        QTest::newRow("nur fuer ein anderes") << false << true;
    }
    void autostartBeimStart()
    {
        QFETCH(bool, hierEingetragen);
        QFETCH(bool, anderswoEingetragen);
        if (hierEingetragen)
            AutostartEinschalten("/usr/bin/rimbel", hier());
        // A subdirectory serves as the other place. It need not exist, as only the name in the
        // entry counts.
        if (anderswoEingetragen)
            AutostartEinschalten("/usr/bin/rimbel", hier() + "/anderes");
        auto form = oeffne();
        QCOMPARE(n2(form.get())->isChecked(), hierEingetragen);
        QVERIFY(nachrichten_.meldungen.empty());
    }

    // The menu shows what is on disk after every attempt.
    void autostartGehtNicht_data()
    {
        // Two ways to fail: the program to be started is not known, or the place for the entry
        // cannot be made. `titel` tells the kinds apart, a hint for the first and a message of the
        // program for the second.
        QTest::addColumn<QString>("starter");
        QTest::addColumn<bool>("konfigIstDatei");
        QTest::addColumn<QString>("titel");
        QTest::addColumn<QString>("text");
        QTest::newRow("Starter nicht gefunden")
            << QString() << false << "Hinweis"
            << "Das Programm rimbel, das beim Anmelden starten soll, wurde "
               "nicht gefunden";
        QTest::newRow("Konfiguration ist eine Datei") << "/usr/bin/rimbel" << true << "rimbel"
                                                      << "Das Verzeichnis konnte nicht angelegt werden";
    }
    void autostartGehtNicht()
    {
        QFETCH(QString, starter);
        QFETCH(bool, konfigIstDatei);
        QFETCH(QString, titel);
        QFETCH(QString, text);
        if (konfigIstDatei) {
            // An empty file takes the name of the configuration directory, so no folder can be
            // made below it.
            QFile f(verzeichnis_->filePath(QStringLiteral("konfig")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto form = oeffne();
        form->setzeStarter(starter);
        n2(form.get())->trigger();
        // A click ticks a checkable command by itself, before the work is tried. After the failure
        // it has to be taken back.
        QVERIFY(!n2(form.get())->isChecked());
        QCOMPARE(nachrichten_.meldungen.size(), size_t(1));
        QCOMPARE(nachrichten_.meldungen[0].titel, titel);
        QVERIFY2(nachrichten_.meldungen[0].text.startsWith(text), qPrintable(nachrichten_.meldungen[0].text));
        QVERIFY(!QDir(verzeichnis_->filePath(QStringLiteral("konfig/autostart"))).exists());
    }

    // The launcher beside the window program (build tree) or in <prefix>/bin
    // for <prefix>/libexec/rimbel (installed); only an executable file counts.
    void starterFinden_data()
    {
        // `fenster` is the directory of the window program, from which the launcher is looked for;
        // an empty `erwartet` means that none may be found.
        QTest::addColumn<QStringList>("dateien"); // "+x" at the end: executable
        QTest::addColumn<QString>("fenster");
        QTest::addColumn<QString>("erwartet");
        QTest::newRow("Bauverzeichnis") << QStringList{"b/rimbel+x", "b/rimbel-fenster+x"} << "b"
                                        << "b/rimbel";
        QTest::newRow("installiert") << QStringList{"p/bin/rimbel+x", "p/libexec/rimbel/rimbel-fenster+x"}
                                     << "p/libexec/rimbel"
                                     << "p/bin/rimbel";
        QTest::newRow("beide: daneben zuerst")
            << QStringList{"p/bin/rimbel+x", "p/libexec/rimbel/rimbel+x"} << "p/libexec/rimbel"
            << "p/libexec/rimbel/rimbel";
        QTest::newRow("nicht ausfuehrbar") << QStringList{"b/rimbel"} << "b" << QString();
        // The file "x" inside makes "b/rimbel" a directory. A directory usually has the execute
        // bit as well, so asking for that bit alone would take it for a program.
        QTest::newRow("Verzeichnis") << QStringList{"b/rimbel/x"} << "b" << QString();
        QTest::newRow("fehlt") << QStringList{"b/rimbel-fenster+x"} << "b" << QString();
    }
    void starterFinden()
    {
        QFETCH(QStringList, dateien);
        QFETCH(QString, fenster);
        QFETCH(QString, erwartet);
        const QDir basis(verzeichnis_->path());
        for (QString name : dateien) {
            const bool ausfuehrbar = name.endsWith(QStringLiteral("+x"));
            // Cuts off the "+x" that is no part of the name; without it nothing is cut.
            name.chop(ausfuehrbar ? 2 : 0);
            QVERIFY(basis.mkpath(QFileInfo(basis.filePath(name)).path()));
            QFile f(basis.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The mode is set in both cases, so the result does not depend on what the system
            // gives a new file.
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner |
                                     (ausfuehrbar ? QFile::ExeOwner : QFile::Permissions())));
        }
        // Relative to the process's directory, like a test's own.
        const auto gefunden = ErsterAusfuehrbarer(StarterKandidaten(basis.filePath(fenster).toStdString()));
        QCOMPARE(QString::fromStdString(gefunden.value_or(std::string())),
                 erwartet.isEmpty() ? QString() : basis.filePath(erwartet));
    }

    // Started at log-in with something due, the window asks for the front and
    // the focus; opened by hand it just opens.
    void autoStartInDenVordergrund_data()
    {
        // The entry is due in both rows, so the kind of start is the only difference.
        QTest::addColumn<Startart>("start");
        QTest::addColumn<bool>("vordergrund");
        QTest::newRow("-auto") << Startart::Anmeldung << true;
        QTest::newRow("ohne Argument") << Startart::Normal << false;
    }
    void autoStartInDenVordergrund()
    {
        QFETCH(Startart, start);
        QFETCH(bool, vordergrund);
        schreibe(Datei(7, {D(2) + ";#;7;Termin"}));
        TForm1 form(uhr_, nachrichten_, start);
        QVERIFY(!form.beendenAngefordert());
        // The way the program itself brings the window up; a plain show() would not ask for the
        // front.
        form.zeigen();
        QVERIFY(form.isVisible());
        QCOMPARE(form.vordergrundAngefordert(), vordergrund);
        if (vordergrund)
            QVERIFY(QTest::qWaitForWindowActive(&form));
    }

    // Bold: the days of the shown month with an appointment or a birthday.
    void kalenderMarken()
    {
        // 15.03.2024 is today; one entry in April, one with a bad date.
        schreibe(Datei(7, mitSemikolon(beispiel() << "03.04.2024|#|7|April")));
        auto form = oeffne();
        QWidget *f = form.get();
        QCOMPARE(fetteTage(f), QStringList({"10", "14", "15", "16", "17", "20"}));

        // A new entry on another day.
        form->Button8Click();
        form->Button3Click();
        finde<QDateEdit>(f, "DateTimePicker1")->setDate(QDate(2024, 3, 28));
        QTest::keyClicks(finde<QLineEdit>(f, "Edit2"), QStringLiteral("Neu"));
        QTest::mouseClick(finde<QPushButton>(f, "Button2"), Qt::LeftButton);
        QCOMPARE(fetteTage(f), QStringList({"10", "14", "15", "16", "17", "20", "28"}));

        // Deleting the only entry of a day clears its mark.
        const int zeile = static_cast<int>(Zeilen(form->termine()).indexOf(D(-5) + "|#|7|Vergangen")) + 1;
        QVERIFY(zeile > 0);
        waehle(grid(f, 1), zeile);
        QTest::mouseClick(finde<QPushButton>(f, "Button4"), Qt::LeftButton);
        // The 10th had this one entry. The 14th would keep its mark in such a case, as two entries
        // fall on it.
        QCOMPARE(fetteTage(f), QStringList({"14", "15", "16", "17", "20", "28"}));

        // Paging: the next month's own days only; back again, March as before.
        auto *kalender = finde<QCalendarWidget>(f, "MonthCalendar1");
        kalender->showNextMonth();
        QCOMPARE(fetteTage(f), QStringList({"3"}));
        // A year on only the birthdays come back, Onkel on the 14th and Oma on the 17th; the
        // appointments belong to 2024.
        kalender->setCurrentPage(2025, 3);
        QCOMPARE(fetteTage(f), QStringList({"14", "17"}));
        kalender->showPreviousYear();
        QCOMPARE(fetteTage(f), QStringList({"14", "15", "16", "17", "20", "28"}));
    }

    void kalenderMarkenGeburtstag29Februar_data()
    {
        // A birthday on 29 February is marked on the 28th in a year without that day, and in no
        // year before the birth.
        QTest::addColumn<int>("jahr");
        QTest::addColumn<QStringList>("fett");
        QTest::newRow("Schaltjahr") << 2024 << QStringList{"29"};
        QTest::newRow("Gemeinjahr") << 2025 << QStringList{"28"};
        QTest::newRow("vor der Geburt") << 1999 << QStringList{};
    }
    void kalenderMarkenGeburtstag29Februar()
    {
        QFETCH(int, jahr);
        QFETCH(QStringList, fett);
        schreibe(Datei(7, {"29.02.2000;*;7;Schalttag"}));
        auto form = oeffne();
        finde<QCalendarWidget>(form.get(), "MonthCalendar1")->setCurrentPage(jahr, 2);
        QCOMPARE(fetteTage(form.get()), fett);
    }

    // A file saved from outside with a date that does not convert is not
    // taken; the calendar keeps the marks of the table shown.
    void kalenderMarkenFalschesDatum()
    {
        schreibe(Datei(7, {D(3) + ";#;7;gut"}));
        auto form = oeffne();
        // Saved by another program while the window is open.
        schreibe(Datei(7, {"31.02.2024;#;7;gibt es nicht", D(3) + ";#;7;gut", "kein Datum;*;7;x"}));
        form->aussenPruefen();
        // Not taken in: the status line names the line, the marks stay.
        QCOMPARE(nachrichten_.meldungen.size(), size_t(0));
        QVERIFY2(status(form.get()).contains(QStringLiteral("Zeile 2")), qPrintable(status(form.get())));
        // The 18th is D(3), the entry loaded at the start, so the marks still belong to the table
        // that is shown.
        QCOMPARE(fetteTage(form.get()), QStringList({"18"}));
    }

    // 100,000 rows come up without the view measuring them.
    void grosseTabelle()
    {
        QStringList zeilen;
        for (int i = 0; i < 100000; ++i)
            zeilen
                << QStringLiteral("%1;#;7;Eintrag %2").arg(D(i % 400 - 200)).arg(i, 6, 10, QLatin1Char('0'));
        schreibe(Datei(7, zeilen));
        auto form = oeffne();
        QTest::mouseClick(finde<QPushButton>(form.get(), "Button8"), Qt::LeftButton);
        QTableView *g = grid(form.get(), 1);
        QCOMPARE(g->model()->rowCount(), 100000);
        // Sorts all rows by information through the heading. The last row must then be number
        // 99999, which shows that the sort reached the end of the table.
        klick(g, 200, 5);
        QCOMPARE(Koepfe(g).last(), QStringLiteral("Information +"));
        g->scrollToBottom();
        QCOMPARE(g->model()->data(g->model()->index(99999, 3)).toString(), QStringLiteral("Eintrag 099999"));
    }

    // Pasted with Ctrl+V into "Termin / Name": a NUL byte and a tab from
    // another program never reach the file, which the next start reads.
    void eingefuegteSteuerzeichen()
    {
        schreibe(Datei(7, {D(3) + ";#;7;Zahnarzt"}));
        auto form = oeffne();
        QWidget *f = form.get();
        QTest::mouseClick(finde<QPushButton>(f, "Button8"), Qt::LeftButton);
        QTest::mouseClick(finde<QPushButton>(f, "Button3"), Qt::LeftButton);
        // The length of 20 is given by hand, as the text would otherwise end at the NUL: 4 for
        // "Anna", 1 for the NUL, 4 for "Berg", 1 for the tab and 10 for "Geburtstag".
        QGuiApplication::clipboard()->setText(QString::fromUtf8("Anna\0Berg\tGeburtstag", 20));
        auto *edit = finde<QLineEdit>(f, "Edit2");
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        // Proves that the NUL really arrived in the field. Without this the checks of the file
        // would also hold if the clipboard had dropped it.
        QVERIFY(edit->text().contains(QChar(0)));
        QTest::mouseClick(finde<QPushButton>(f, "Button2"), Qt::LeftButton);
        QVERIFY(nachrichten_.meldungen.empty());
        QVERIFY(!lies().contains('\0'));
        // The NUL is left out without a gap, the tab becomes a blank, so the words around it stay
        // apart.
        QVERIFY(lies().contains(";AnnaBerg Geburtstag\r\n"));
        // A second start reads the file that was written, and must take it without a message.
        auto zweite = oeffne();
        QVERIFY(nachrichten_.meldungen.empty());
        QVERIFY(zweite->gridGeladen());
    }
};

// Makes the application object and runs the private slots one after the other, those with a
// "_data" partner once per row. The generated file is included below because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestForm1)
#include "test_form1.moc"
