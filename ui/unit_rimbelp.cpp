#include "unit_rimbelp.h"

#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <utility>
#include <vector>

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTextCharFormat>
#include <QTimer>

#include "austausch.h"
#include "autostart.h"
#include "bereinigen.h"
#include "datumstext.h"
#include "erinnerung.h"
#include "fehler.h"
#include "fehlerbehandlung.h"
#include "gemeinsam.h"
#include "installation.h"
#include "kalenderfarben.h"
#include "kalendermarken.h"
#include "kopfzeile.h"
#include "menuestil.h"
#include "nachrichten.h"
#include "sortieren.h"
#include "spinedit.h"
#include "suche.h"
#include "tabellenmodell.h"
#include "uhr.h"

#include "ui_unit_rimbelp.h"
#include "unit_zyklp.h"

namespace rimbel {

// The window's other colours beside the shared sky blue.
namespace Farbe {
const QColor Geldgruen(192, 220, 192);
const QColor Hellrot(255, 128, 128);
// The text colours are a shade darker than the classic green (0, 128, 0),
// red (255, 0, 0), desktop teal (0, 128, 128) and grey (128, 128, 128):
// every text keeps a contrast of at least 4.5:1 to what it is drawn on.
const QColor Gruen(0, 120, 0);
const QColor Rot(200, 0, 0);
const QColor Marine(0, 0, 128);
const QColor Grau(128, 128, 128);
const QColor Schwarz(0, 0, 0);
const QColor Desktop(0, 90, 90);
// Field labels: black while the entry fields take input, grey otherwise.
const QColor BeschriftungAktiv(0, 0, 0);
const QColor BeschriftungInaktiv(100, 100, 100);
} // namespace Farbe

namespace {

const QString Fenstertitel = QStringLiteral("Rimbel 10 .: tobelmik .:. 8/02 - 05/03 :.");

// The heading row and every data row are 20 pixels high; the mouse rules
// below count on it.
constexpr int Zeilenhoehe = 20;

// Enabled colours only: a disabled control keeps the style's disabled look.
void SetzeTextfarbe(QWidget *w, const QColor &farbe)
{
    QPalette p = w->palette();
    for (const QPalette::ColorGroup gruppe : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole rolle : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            p.setColor(gruppe, rolle, farbe);
    w->setPalette(p);
}

std::string Status(std::string_view text)
{
    return std::string(Trenner).append(text);
}

// Where the launcher was looked for, for the message when it was not found.
QString StarterListe()
{
    QStringList liste;
    for (const std::string &k : StarterKandidaten(QCoreApplication::applicationDirPath().toStdString()))
        liste << AlsText(k);
    return liste.join(QLatin1Char('\n'));
}

} // namespace

TForm1::TForm1(const Uhr &uhr, Nachrichten &nachrichten, QStringList argumente, std::string datei,
               QWidget *parent)
    : QMainWindow(parent), uhr_(uhr), nachrichten_(nachrichten), argumente_(std::move(argumente)),
      starter_(
          AlsText(ErsterAusfuehrbarer(StarterKandidaten(QCoreApplication::applicationDirPath().toStdString()))
                      .value_or(std::string()))),
      buch_(std::move(datei)), liste_(Tabellenart::Erinnerungen, 2, 2)
{
    buch_.setzeNeueDateiFrage([this] {
        return nachrichten_.frageAbbrechenVorgewaehlt(
            QStringLiteral("Die Datei \"%1\" konnte beim Start nicht gelesen werden.\n"
                           "Soll eine neue Datei angelegt werden? Die bisherige wird vorher als "
                           "Sicherungskopie (%1.bak) aufbewahrt.")
                .arg(AlsText(buch_.datei())),
            QStringLiteral("Frage"));
    });
    steuerelementeAnlegen();
    verbinden();
    ausfuehren([this] { FormCreate(); });
    angezeigterTag_ = uhr_.heute();
    beobachterEinrichten();
    autostartAnzeigen();
    // Nothing takes the focus by name, so it lands on the first control in
    // tab order: Enter or Space right after start saves and ends.
    if (Button1->isEnabled())
        Button1->setFocus();
}

TForm1::~TForm1()
{
    // The views and models read the tables, which are gone before QWidget's
    // destructor would delete the children.
    delete takeCentralWidget();
    delete modell1_;
    delete modell2_;
}

template <typename Handler> void TForm1::ausfuehren(Handler &&handler)
{
    Ausfuehren(nachrichten_, std::forward<Handler>(handler));
    if (const std::string meldung = kalenderordner_.meldungAbholen(); !meldung.empty())
        nachrichten_.hinweis(AlsText(meldung), QStringLiteral("Hinweis"));
    // Said last, so the command's own status text does not hide it.
    if (std::exchange(aussenMeldung_, false))
        setzeStatus(AussenGeaendertText(buch_.datei()));
}

// ---------------------------------------------------------------- layout

void TForm1::steuerelementeAnlegen()
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setPalette(HellePalette());
    Ui::Form1 form;
    form.setupUi(this);
    SchriftenSetzen(this);
    MonthCalendar1 = form.MonthCalendar1;
    DateTimePicker1 = form.DateTimePicker1;
    CheckBox1 = form.CheckBox1;
    Label2 = form.Label2;
    Label3 = form.Label3;
    Label4 = form.Label4;
    Label6 = form.Label6;
    Label7 = form.Label7;
    Edit1 = form.Edit1;
    Edit2 = form.Edit2;
    Button1 = form.Button1;
    Button2 = form.Button2;
    Button3 = form.Button3;
    Button4 = form.Button4;
    Button5 = form.Button5;
    Button6 = form.Button6;
    Button7 = form.Button7;
    Button8 = form.Button8;
    Button9 = form.Button9;
    Button10 = form.Button10;
    LabeledEdit1 = form.LabeledEdit1;
    LabeledEdit1Label = form.LabeledEdit1Label;
    SpinEdit1 = form.SpinEdit1;
    StringGrid1 = form.StringGrid1;
    StringGrid2 = form.StringGrid2;
    StatusBar1 = form.StatusBar1;
    N1 = form.N1;
    N2 = form.N2;
    N3 = form.N3;
    N4 = form.N4;

    auto *menuestil = new Menuestil;
    menuestil->setParent(form.MainMenu1);
    form.MainMenu1->setStyle(menuestil);
    StatusBar1Text = new QLabel(StatusBar1);
    StatusBar1Text->setObjectName(QStringLiteral("StatusBar1Text"));
    StatusBar1->addWidget(StatusBar1Text, 1);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    KalenderFaerben(MonthCalendar1, Farbe::Desktop);
    {
        // Grey around the month, the month itself in the window colour.
        QPalette p = MonthCalendar1->palette();
        p.setColor(QPalette::Window, Farbe::Grau);
        MonthCalendar1->setPalette(p);
        MonthCalendar1->setAutoFillBackground(true);
    }
    form.DateTimePicker1->setzeKalenderEinrichtung(
        [](QCalendarWidget *kalender) { KalenderFaerben(kalender, Farbe::Schwarz); });
    KalenderBenennen(MonthCalendar1, QStringLiteral("Kalender"));
    {
        // The label sits above the edit, one pixel apart, as high as its face.
        const int hoehe = QFontMetrics(LabeledEdit1Label->font()).height();
        const QRect feld = LabeledEdit1->geometry();
        LabeledEdit1Label->setGeometry(feld.left(), feld.top() - 1 - hoehe, feld.width(), hoehe);
    }
    // The range is the core's, not the form's.
    SpinEdit1->setRange(TageMin, TageMax);
    SpinEdit1->setValue(7);
    Label7->hide();
    Button5->hide();

    modell1_ = new TabellenModell(buch_.termine(), this);
    modell2_ = new TabellenModell(liste_, this);
    // Column edges where the heading click rules put them (83, 117, 156).
    gitterEinrichten(StringGrid1, modell1_, {83, 34, 39, 246});
    setzeKopfFarbe(StringGrid1, Farbe::Himmelblau);
    gitterEinrichten(StringGrid2, modell2_, {86, 321});
    setzeKopfFarbe(StringGrid2, palette().color(QPalette::Button));
}

void TForm1::gitterEinrichten(QTableView *grid, TabellenModell *modell, const std::vector<int> &breiten)
{
    auto *kopf = new Kopfzeile(grid);
    grid->setHorizontalHeader(kopf);
    grid->setModel(modell);
    grid->setItemDelegate(new ZellenDelegate(grid));
    // Every row the same fixed height: the view never measures rows, so a
    // long table opens and scrolls at once.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    kopf->setFixedHeight(Zeilenhoehe);
    kopf->setMinimumSectionSize(1);
    kopf->setSectionResizeMode(QHeaderView::Fixed);
    kopf->setSectionsClickable(false);
    kopf->setHighlightSections(false);
    kopf->setStretchLastSection(false);
    kopf->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int s = 0; s < static_cast<int>(breiten.size()); ++s)
        kopf->resizeSection(s, breiten[static_cast<size_t>(s)]);
    // The sort clicks are releases over the cells or the heading row; the
    // window system delivers both to the views' viewports.
    grid->viewport()->installEventFilter(this);
    kopf->viewport()->installEventFilter(this);
}

void TForm1::verbinden()
{
    const std::pair<QPushButton *, void (TForm1::*)()> knoepfe[] = {
        {Button1, &TForm1::Button1Click}, {Button2, &TForm1::Button2Click},
        {Button3, &TForm1::Button3Click}, {Button4, &TForm1::Button4Click},
        {Button5, &TForm1::Button5Click}, {Button6, &TForm1::Button6Click},
        {Button7, &TForm1::Button7Click}, {Button8, &TForm1::Button8Click},
        {Button9, &TForm1::Button9Click}, {Button10, &TForm1::Button10Click},
    };
    for (const auto &[knopf, handler] : knoepfe)
        connect(knopf, &QPushButton::clicked, this,
                [this, handler = handler] { ausfuehren([&] { (this->*handler)(); }); });
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { ausfuehren([this] { SpinEdit1Change(); }); });
    connect(LabeledEdit1, &QLineEdit::textChanged, this,
            [this] { ausfuehren([this] { LabeledEdit1Change(); }); });
    connect(N1, &QAction::triggered, this, [this] { ausfuehren([this] { N1Click(); }); });
    connect(N3, &QAction::triggered, this, [this] { ausfuehren([this] { N3Click(); }); });
    connect(N4, &QAction::triggered, this, [this] { ausfuehren([this] { N4Click(); }); });
    connect(N2, &QAction::triggered, this, [this] {
        ausfuehren([this] { N2Click(); });
        autostartAnzeigen();
    });
    // Every change of the appointment table ends in a reset of its model.
    connect(modell1_, &QAbstractItemModel::modelReset, this, [this] { kalenderMarkieren(); });
    connect(MonthCalendar1, &QCalendarWidget::currentPageChanged, this,
            [this](int jahr, int monat) { kalenderMarkieren(jahr, monat); });
    for (QTableView *grid : {StringGrid1, StringGrid2})
        connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, grid] { auswahlUebernehmen(grid); });
}

// ---------------------------------------------------------------- helpers

QString TForm1::statusText() const
{
    return AlsText(status_);
}

void TForm1::setzeStatus(std::string text)
{
    status_ = std::move(text);
    // The delete question goes to the status line too; its line breaks would
    // not fit the one-line bar.
    QString zeile = AlsText(status_);
    zeile.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    StatusBar1Text->setText(zeile);
}

int TForm1::tage() const
{
    return SpinEdit1->value();
}

QColor TForm1::kopfFarbe(const QTableView *grid) const
{
    return static_cast<const Kopfzeile *>(grid->horizontalHeader())->farbe();
}

void TForm1::setzeKopfFarbe(QTableView *grid, const QColor &farbe)
{
    static_cast<Kopfzeile *>(grid->horizontalHeader())->setzeFarbe(farbe);
}

void TForm1::beschriftungenAktiv(bool aktiv)
{
    const QColor &farbe = aktiv ? Farbe::BeschriftungAktiv : Farbe::BeschriftungInaktiv;
    SetzeTextfarbe(Label2, farbe);
    SetzeTextfarbe(Label3, farbe);
}

// Puts the view's current cell where the table says it is.
void TForm1::auswahlZeigen(QTableView *grid)
{
    const ZellTabelle &tabelle = grid == StringGrid1 ? buch_.termine() : liste_;
    QAbstractItemModel *modell = grid->model();
    const int zeile = tabelle.aktuelleZeile() - 1;
    const int spalte = tabelle.aktuelleSpalte();
    auswahlWirdGesetzt_ = true;
    if (zeile >= 0 && zeile < modell->rowCount() && spalte >= 0 && spalte < modell->columnCount()) {
        const QModelIndex index = modell->index(zeile, spalte);
        QItemSelectionModel::SelectionFlags art = QItemSelectionModel::ClearAndSelect;
        if (grid->selectionBehavior() == QAbstractItemView::SelectRows)
            art |= QItemSelectionModel::Rows;
        grid->selectionModel()->setCurrentIndex(index, art);
        grid->scrollTo(index);
    } else {
        grid->selectionModel()->clear();
    }
    auswahlWirdGesetzt_ = false;
}

// The user moved the current cell: the table follows.
void TForm1::auswahlUebernehmen(QTableView *grid)
{
    if (auswahlWirdGesetzt_)
        return;
    const QModelIndex index = grid->selectionModel()->currentIndex();
    if (!index.isValid())
        return;
    if (grid == StringGrid1) {
        buch_.setzeAktuelleZelle(index.row() + 1, index.column());
    } else {
        liste_.setzeAktuelleZeile(index.row() + 1);
        liste_.setzeAktuelleSpalte(index.column());
    }
}

void TForm1::richtungAnzeigen(bool rueckschau)
{
    Button6->setText(rueckschau ? QStringLiteral("Rückschau") : QStringLiteral("Vorschau"));
    setzeKopfFarbe(StringGrid2, rueckschau ? Farbe::Hellrot : Farbe::Geldgruen);
    SetzeTextfarbe(Label4, rueckschau ? Farbe::Rot : Farbe::Gruen);
    Label4->setText(rueckschau ? QStringLiteral("Tage zurück") : QStringLiteral("Tage voraus"));
}

// The reminder view. Leaving the edit view keeps the direction controls; the
// direction toggle sets them right after.
void TForm1::erinnerungsansicht(bool mitRichtung)
{
    StringGrid1->hide();
    StringGrid2->show();
    if (mitRichtung)
        richtungAnzeigen(false);
    Label6->show();
    Label7->hide();
    Button1->setEnabled(true);
    for (QPushButton *k : {Button2, Button3, Button4, Button5, Button9})
        k->hide();
    Button6->setEnabled(true);
    Button7->setEnabled(false);
    Button8->setEnabled(true);
    Button8->setText(QStringLiteral("T. bearbeiten"));
    Button10->setEnabled(false);
    SpinEdit1->setEnabled(true);
    DateTimePicker1->setEnabled(false);
    DateTimePicker1->setDate(AlsQDate(uhr_.heute()));
    Edit1->setEnabled(false);
    Edit1->clear();
    Edit2->setEnabled(false);
    Edit2->clear();
    LabeledEdit1->clear();
    beschriftungenAktiv(false);
    CheckBox1->setEnabled(false);
}

void TForm1::GridLaden()
{
    try {
        TabellenModell::Aenderung aenderung(*modell1_, [this] { auswahlZeigen(StringGrid1); });
        buch_.laden(uhr_.heute());
        // What the calendar folder got meanwhile counts for the start-up list.
        kalenderordner_.abgleichen();
    } catch (...) {
        // A new file, if the user asks for one, keeps the days shown.
        buch_.setzeTage(tage());
        setzeStatus(NichtGeladenText(buch_.datei()));
        throw;
    }
    // GridGeladen is still false: the change notification rebuilds nothing.
    SpinEdit1->setValue(buch_.tage());
    ListeZeigen();
    GridGeladen = true;
}

void TForm1::ListeZeigen()
{
    Listenergebnis ergebnis;
    {
        TabellenModell::Aenderung aenderung(*modell2_, [this] { auswahlZeigen(StringGrid2); });
        ergebnis = rimbel::ListeZeigen(buch_.termine(), liste_, buch_.basiskoepfe(), tage(), RueckschauAktiv,
                                       SortModus, uhr_.heute());
    }
    setzeStatus(ergebnis.status);
}

void TForm1::StartlisteZeigen(bool autoRegel)
{
    Listenergebnis ergebnis;
    {
        TabellenModell::Aenderung aenderung(*modell2_, [this] { auswahlZeigen(StringGrid2); });
        ergebnis =
            rimbel::StartlisteZeigen(buch_.termine(), liste_, buch_.basiskoepfe(), SortModus, uhr_.heute());
    }
    setzeStatus(ergebnis.status);
    if (!autoRegel)
        return;
    std::vector<std::string> texte;
    for (const QString &a : argumente_)
        texte.push_back(a.toStdString());
    std::vector<const char *> argv;
    for (const std::string &t : texte)
        argv.push_back(t.c_str());
    argv.push_back(nullptr);
    if (AutoBeenden(ergebnis, static_cast<int>(texte.size()), argv.data()))
        beendenAngefordert_ = true;
}

void TForm1::GridSortieren(ZellTabelle &tabelle, int spalte)
{
    TabellenModell::Aenderung aenderung(*modell2_, [this] { auswahlZeigen(StringGrid2); });
    rimbel::GridSortieren(tabelle, spalte, SortModus, buch_.basiskoepfe());
}

void TForm1::buchAendern(const std::function<void(Terminbuch &)> &befehl)
{
    {
        TabellenModell::Aenderung klammer(*modell1_, [this] { auswahlZeigen(StringGrid1); });
        befehl(buch_);
    }
    if (buch_.aussenGeaendert()) {
        aussenMeldung_ = true;
        setzeStatus(AussenGeaendertText(buch_.datei()));
    }
}

void TForm1::beobachterEinrichten()
{
    // A save by another program usually replaces the file, so the folder is
    // watched as well; the stamp decides whether anything changed.
    beobachter_ = new QFileSystemWatcher(this);
    beobachter_->addPath(QFileInfo(AlsText(buch_.datei())).absolutePath());
    if (!kalenderordner_.ordner().empty())
        beobachter_->addPath(AlsText(kalenderordner_.ordner()));
    dateiBeobachten();
    beobachterPause_ = new QTimer(this);
    beobachterPause_->setSingleShot(true);
    beobachterPause_->setInterval(300);
    connect(beobachterPause_, &QTimer::timeout, this, [this] { aussenPruefen(); });
    const auto melden = [this] { beobachterPause_->start(); };
    connect(beobachter_, &QFileSystemWatcher::fileChanged, this, melden);
    connect(beobachter_, &QFileSystemWatcher::directoryChanged, this, melden);

    tagesuhr_ = new QTimer(this);
    tagesuhr_->setInterval(60 * 1000);
    connect(tagesuhr_, &QTimer::timeout, this, [this] { tagPruefen(); });
    tagesuhr_->start();
}

// A replaced file is a new one to the watcher: it is watched again once the
// book has seen it.
void TForm1::dateiBeobachten()
{
    const QString pfad = QFileInfo(AlsText(buch_.datei())).absoluteFilePath();
    if (buch_.stempel().vorhanden && !beobachter_->files().contains(pfad))
        beobachter_->addPath(pfad);
}

void TForm1::aussenPruefen()
{
    ausfuehren([this] {
        dateiBeobachten();
        bool neu = false;
        {
            TabellenModell::Aenderung klammer(*modell1_, [this] { auswahlZeigen(StringGrid1); });
            neu = buch_.neuLadenFallsGeaendert();
            if (kalenderordner_.abgleichen())
                neu = true;
        }
        if (!neu)
            return;
        // The entry fields keep what is being typed; "ok" finds its entry by
        // content in the fresh table.
        if (!BearbeitenAktiv)
            ListeZeigen();
        setzeStatus(AussenGeaendertText(buch_.datei()));
        dateiBeobachten();
    });
}

void TForm1::tagPruefen()
{
    const Tag heute = uhr_.heute();
    if (heute == angezeigterTag_)
        return;
    angezeigterTag_ = heute;
    MonthCalendar1->setSelectedDate(AlsQDate(heute));
    if (!Button2->isVisible())
        DateTimePicker1->setDate(AlsQDate(heute));
    if (BearbeitenAktiv || !GridGeladen)
        return;
    ausfuehren([this] {
        // As at start, but a window that is open stays open.
        RueckschauAktiv = false;
        richtungAnzeigen(false);
        SortModus = 0;
        ListeZeigen();
        StartlisteZeigen(false);
    });
}

void TForm1::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && beobachter_)
        aussenPruefen();
    QMainWindow::changeEvent(event);
}

void TForm1::suchtrefferZeigen(const Fundort &treffer)
{
    buch_.setzeAktuelleZelle(treffer.zeile, treffer.spalte);
    buch_.setzeTag(treffer.spalte);
    auswahlZeigen(StringGrid1);
}

void TForm1::zeigen()
{
    show();
    // A start at log-in opens while other windows come up: the reminder must
    // not stay behind them. Whether the focus really moves is up to the
    // window manager.
    if (argumente_.size() >= 2 && argumente_[1] == QLatin1String("-auto")) {
        raise();
        activateWindow();
        vordergrundAngefordert_ = true;
    }
}

void TForm1::nachVorne(bool autoStart)
{
    if (autoStart) {
        ZellTabelle probe(Tabellenart::Erinnerungen, 2, 2);
        try {
            if (rimbel::StartlisteZeigen(buch_.termine(), probe, buch_.basiskoepfe(), SortModus, uhr_.heute())
                    .gelistet == 0)
                return;
        } catch (const std::exception &) {
            // A date the list cannot read is worth showing, as at a start.
        }
    }
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    vordergrundAngefordert_ = true;
}

void TForm1::autostartAnzeigen()
{
    bool vorhanden = false;
    try {
        vorhanden = AutostartVorhanden(Arbeitsverzeichnis());
    } catch (const std::exception &) {
        // No readable directory or no configuration directory: no entry either.
    }
    N2->setChecked(vorhanden);
}

void TForm1::kalenderMarkieren()
{
    kalenderMarkieren(MonthCalendar1->yearShown(), MonthCalendar1->monthShown());
}

void TForm1::kalenderMarkieren(int jahr, int monat)
{
    const std::bitset<32> tage = TageMitEintrag(buch_.termine(), jahr, monat);
    MonthCalendar1->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat fett;
    fett.setFontWeight(QFont::Bold);
    for (int t = 1; t <= 31; ++t)
        if (tage[static_cast<size_t>(t)])
            MonthCalendar1->setDateTextFormat(QDate(jahr, monat, t), fett);
}

// ---------------------------------------------------------------- events

void TForm1::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program, the series window with it;
    // only "Ende" writes the file.
    if (form2_)
        form2_->hide();
    event->accept();
}

bool TForm1::eventFilter(QObject *objekt, QEvent *ereignis)
{
    if (ereignis->type() == QEvent::MouseButtonRelease) {
        for (QTableView *grid : {StringGrid1, StringGrid2}) {
            if (objekt != grid->viewport() && objekt != grid->horizontalHeader()->viewport())
                continue;
            auto *maus = static_cast<QMouseEvent *>(ereignis);
            // Qt sends the release to the widget that got the press, so a
            // release outside the grid arrives here with x or y outside too.
            const QPoint p = static_cast<QWidget *>(objekt)->mapTo(grid, maus->position().toPoint()) -
                             grid->horizontalHeader()->pos();
            const Qt::MouseButton knopf = maus->button();
            const Qt::KeyboardModifiers tasten = maus->modifiers();
            ausfuehren([&] {
                if (grid == StringGrid1)
                    StringGrid1MouseUp(knopf, tasten, p.x(), p.y());
                else
                    StringGrid2MouseUp(knopf, tasten, p.x(), p.y());
            });
            break;
        }
    }
    return QMainWindow::eventFilter(objekt, ereignis);
}

// ---------------------------------------------------------------- handlers

void TForm1::FormCreate()
{
    RueckschauAktiv = false;
    SortModus = 0;
    move(150, 100);
    setWindowTitle(Fenstertitel);
    MonthCalendar1->setSelectedDate(AlsQDate(uhr_.heute()));
    DateTimePicker1->setDate(AlsQDate(uhr_.heute()));
    StringGrid1->hide();
    GridGeladen = false;
    GridLaden();
    erinnerungsansicht(true);
    ListeZeigen();
    SortModus = 0;
    StartlisteZeigen();
}

void TForm1::Button1Click()
{
    // After a load that failed nothing is written unless a change asked for
    // a new file first.
    buch_.ende();
    close();
}

void TForm1::Button6Click()
{
    if (RueckschauAktiv) {
        richtungAnzeigen(false);
        RueckschauAktiv = false;
    } else {
        richtungAnzeigen(true);
        setzeStatus(Status("Rückschau aktiv"));
        RueckschauAktiv = true;
    }
    ListeZeigen();
}

void TForm1::SpinEdit1Change()
{
    buch_.setzeTage(tage());
    SortModus = 0;
    if (GridGeladen)
        ListeZeigen();
}

void TForm1::Button8Click()
{
    if (BearbeitenAktiv) {
        erinnerungsansicht(false);
        BearbeitenAktiv = false;
        RueckschauAktiv = true;
        Button6Click();
        return;
    }
    setzeStatus(Status("Termine barbeiten ist aktiv"));
    Button8->setText(QStringLiteral("bearb. Ende"));
    Button1->setEnabled(false);
    Button3->show();
    Button4->show();
    Button9->show();
    Button9->setEnabled(true);
    Button6->setEnabled(false);
    Button10->setEnabled(true);
    SpinEdit1->setEnabled(false);
    Label6->hide();
    SetzeTextfarbe(Label4, Farbe::BeschriftungInaktiv);
    StringGrid1->show();
    StringGrid2->hide();
    BearbeitenAktiv = true;
}

void TForm1::StringGrid1MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
{
    SortModus = SortModus == 1 ? 2 : 1;
    if (y >= Zeilenhoehe)
        return;
    int spalte = Spalte::Information;
    if (x >= 0 && x < 83)
        spalte = Spalte::Datum;
    else if (x >= 83 && x < 117)
        spalte = Spalte::Art;
    else if (x >= 117 && x < 156)
        spalte = Spalte::Frist;
    buchAendern([&](Terminbuch &b) { b.sortieren(spalte, SortModus); });
}

void TForm1::StringGrid2MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
{
    SortModus = SortModus == 1 ? 2 : 1;
    if (y >= Zeilenhoehe)
        return;
    GridSortieren(liste_, x > 85 ? 1 : 0);
}

void TForm1::N3Click()
{
    const QString pfad = nachrichten_.dateiZumOeffnen(
        QStringLiteral("Importieren"),
        QStringLiteral("Adressbuch oder Kalender (*.vcf *.vcard *.ics *.ical);;Alle Dateien (*)"));
    if (pfad.isEmpty())
        return;
    Abgleich abgleich;
    buchAendern([&](Terminbuch &b) { abgleich = b.importierenAus(pfad.toStdString()); });
    // The new rows are shown where the whole table is.
    if (!BearbeitenAktiv)
        Button8Click();
    nachrichten_.hinweis(AlsText(AbgleichText(abgleich)), QStringLiteral("Hinweis"));
}

void TForm1::N4Click()
{
    const QString pfad =
        nachrichten_.dateiZumSpeichern(QStringLiteral("Kalender exportieren"), QStringLiteral("rimbel.ics"),
                                       QStringLiteral("iCalendar (*.ics)"));
    if (pfad.isEmpty())
        return;
    buch_.exportieren(pfad.toStdString(), std::time(nullptr));
    setzeStatus(Status("Kalender exportiert: " + pfad.toStdString()));
}

void TForm1::N1Click()
{
    if (form2_)
        form2_->Oeffnen();
}

void TForm1::N2Click()
{
    const std::string verzeichnis = Arbeitsverzeichnis();
    if (!N2->isChecked()) {
        const std::string eintrag = AutostartDatei(verzeichnis);
        if (AutostartAusschalten(verzeichnis))
            nachrichten_.hinweis(QStringLiteral("Der Start beim Anmelden für %1 ist ausgeschaltet.\n"
                                                "Entfernt wurde: %2")
                                     .arg(AlsText(verzeichnis), AlsText(eintrag)),
                                 QStringLiteral("Hinweis"));
        else
            nachrichten_.hinweis(
                QStringLiteral("Für %1 war kein Start beim Anmelden eingetragen.").arg(AlsText(verzeichnis)),
                QStringLiteral("Hinweis"));
        return;
    }
    if (starter_.isEmpty()) {
        nachrichten_.hinweis(
            QStringLiteral("Das Programm rimbel, das beim Anmelden starten soll, wurde nicht "
                           "gefunden. Gesucht wurde:\n%1\n\n"
                           "Der Start beim Anmelden bleibt ausgeschaltet.")
                .arg(StarterListe()),
            QStringLiteral("Hinweis"));
        return;
    }
    const std::string eintrag = AutostartEinschalten(starter_.toStdString(), verzeichnis);
    nachrichten_.hinweis(QStringLiteral("Beim Anmelden startet jetzt\n%1 -auto\nim Verzeichnis %2.\n"
                                        "Eingetragen in: %3")
                             .arg(starter_, AlsText(verzeichnis), AlsText(eintrag)),
                         QStringLiteral("Hinweis"));
}

void TForm1::Button3Click()
{
    SetzeTextfarbe(CheckBox1, Farbe::BeschriftungAktiv);
    CheckBox1->setChecked(false);
    CheckBox1->setEnabled(true);
    beschriftungenAktiv(true);
    Edit1->setText(QStringLiteral("7"));
    Edit2->clear();
    Edit1->setEnabled(true);
    Edit2->setEnabled(true);
    DateTimePicker1->setEnabled(true);
    Button2->show();
    Button5->show();
    Button4->hide();
    Button9->hide();
    Label7->show();
    buch_.neuBeginnen();
    setzeStatus(Status("neuer Termin entsteht"));
}

void TForm1::Button9Click()
{
    buch_.aendernBeginnen();
    const Zeile &eintrag = buch_.gewaehlterEintrag();
    QDate datum;
    try {
        datum = AlsQDate(TextZuDatum(eintrag[Spalte::Datum]));
    } catch (...) {
        // A date that does not convert opens nothing.
        buch_.eingabeBeenden();
        throw;
    }
    DateTimePicker1->setDate(datum);
    CheckBox1->setChecked(eintrag[Spalte::Art] == KennungGeburtstag);
    Edit1->setText(AlsText(eintrag[Spalte::Frist]));
    Edit2->setText(AlsText(eintrag[Spalte::Information]));
    for (QWidget *w : {static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Edit2),
                       static_cast<QWidget *>(DateTimePicker1), static_cast<QWidget *>(CheckBox1)})
        w->setEnabled(true);
    beschriftungenAktiv(true);
    Button2->show();
    Button5->show();
    Button3->hide();
    Button4->hide();
    setzeStatus(Status("aktuellen Termin ändern"));
}

void TForm1::Button2Click()
{
    const Termineingabe eingabe{AlsTag(DateTimePicker1->date()), CheckBox1->isChecked(),
                                Edit1->text().toStdString(), Edit2->text().toStdString()};
    Eingabemodus modus = Eingabemodus::Keiner;
    // Written before it is shown: a failed save leaves the table, the status
    // line and the open entry as they were, so "ok" can simply be repeated.
    buchAendern([&](Terminbuch &b) { modus = b.eintragSpeichern(eingabe); });
    SortModus = 1;
    Edit2->setText(Edit2->text().replace(QLatin1Char(';'), QLatin1Char(',')));
    if (modus == Eingabemodus::Neu) {
        Button4->show();
        Button9->show();
        setzeStatus(Status("neuer Termin gesichert, jetzt insgesamt " +
                           std::to_string(buch_.termine().datenzeilen())));
    } else {
        setzeStatus(Status("geänderter Termin gesichert"));
    }
    Label7->hide();
    Button2->hide();
    Button5->hide();
    Button3->show();
    Button4->show();
}

void TForm1::Button5Click()
{
    buch_.eingabeBeenden();
    Button2->hide();
    Button5->hide();
    Button3->show();
    Button4->show();
    Button9->show();
    Label7->hide();
    CheckBox1->setChecked(false);
    CheckBox1->setEnabled(false);
    beschriftungenAktiv(false);
    DateTimePicker1->setDate(AlsQDate(uhr_.heute()));
    Edit1->clear();
    Edit2->clear();
    setzeStatus(Status("Termine barbeiten ist aktiv"));
}

void TForm1::Button4Click()
{
    const int r = buch_.termine().aktuelleZeile();
    if (r < 1 || r >= buch_.termine().zeilenzahl())
        throw Hinweis("Es ist kein Termin ausgewählt.");
    // The entry as the user is asked about it: that one goes, wherever it is
    // by the time the answer comes.
    const Zeile eintrag = buch_.termine().zeile(r);
    const std::string text =
        Status(eintrag[Spalte::Datum]) + std::string(Trenner) + eintrag[Spalte::Information];
    const std::string frage = text + "\n\r\n\r" + std::string(19, ' ') + "löschen?";
    setzeStatus(frage);
    if (!nachrichten_.frage(AlsText(frage), QStringLiteral("Frage"))) {
        setzeStatus(text + " nicht gelöscht.");
        return;
    }
    buchAendern([&](Terminbuch &b) { b.loeschen(eintrag); });
    ListeZeigen();
}

void TForm1::Button10Click()
{
    const Tag heute = uhr_.heute();
    const int n = AlteTermineZaehlen(buch_.termine(), heute);
    if (!nachrichten_.frage(AlsText(AlteTermineFrage(n, heute)), QStringLiteral("Termine löschen")) || n == 0)
        return;
    int geloescht = 0;
    buchAendern([&](Terminbuch &b) { geloescht = b.alteLoeschen(heute); });
    ListeZeigen();
    if (geloescht > 0)
        setzeStatus(AlteTermineGeloescht(geloescht));
}

void TForm1::LabeledEdit1Change()
{
    const std::string wort = LabeledEdit1->text().toStdString();
    if (wort.empty())
        return;
    if (!BearbeitenAktiv)
        Button8Click();
    if (const auto treffer = Suchen(buch_.termine(), wort, 0, 1)) {
        suchtrefferZeigen(*treffer);
        Button7->setEnabled(true);
        return;
    }
    Button7->setEnabled(false);
    nachrichten_.hinweis(LabeledEdit1->text() + QStringLiteral(" - nicht gefunden."),
                         QStringLiteral("Hinweis"));
}

void TForm1::Button7Click()
{
    const std::string wort = LabeledEdit1->text().toStdString();
    if (const auto treffer = WeiterSuchen(buch_.termine(), wort)) {
        suchtrefferZeigen(*treffer);
        return;
    }
    Button7->setEnabled(false);
    nachrichten_.hinweis(QStringLiteral("Kein weiterer Fundort für:\n\r\n\r   ") + LabeledEdit1->text(),
                         QStringLiteral("Hinweis"));
}

} // namespace rimbel
