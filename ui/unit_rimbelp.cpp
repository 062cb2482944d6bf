#include "ui/unit_rimbelp.h"

#include <algorithm>
#include <bitset>
#include <optional>
#include <utility>

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTableView>
#include <QTextCharFormat>
#include <QTimer>

#include "austausch/austausch.h"
#include "data/datumstext.h"
#include "data/uhr.h"
#include "reminders/kalendermarken.h"
#include "system/installation.h"
#include "ui/datumsfeld.h"
#include "ui/fehlerbehandlung.h"
#include "ui/gemeinsam.h"
#include "ui/kalenderfarben.h"
#include "ui/kopfzeile.h"
#include "ui/menuestil.h"
#include "ui/nachrichten.h"
#include "ui/spinedit.h"
#include "ui/tabellenmodell.h"

#include "ui/unit_zyklp.h"
#include "ui_unit_rimbelp.h"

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

// The heading row and every data row are 20 pixels high.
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

// Where the launcher was looked for, for the message when it was not found.
std::vector<std::string> Gesucht()
{
    return StarterKandidaten(QCoreApplication::applicationDirPath().toStdString());
}

} // namespace

TForm1::TForm1(const Uhr &uhr, Nachrichten &nachrichten, Startart start, std::string datei, QWidget *parent)
    : QMainWindow(parent), uhr_(uhr), nachrichten_(nachrichten), start_(start),
      starter_(
          AlsText(ErsterAusfuehrbarer(StarterKandidaten(QCoreApplication::applicationDirPath().toStdString()))
                      .value_or(std::string()))),
      ansicht_(uhr, std::move(datei)), ui_(std::make_unique<Ui::Form1>())
{
    ansicht_.setzeNeueDateiFrage([this] {
        return nachrichten_.frageAbbrechenVorgewaehlt(
            QStringLiteral("Die Datei \"%1\" konnte beim Start nicht gelesen werden.\n"
                           "Soll eine neue Datei angelegt werden? Die bisherige wird vorher als "
                           "Sicherungskopie (%1.bak) aufbewahrt.")
                .arg(AlsText(ansicht_.buch().datei())),
            QStringLiteral("Frage"));
    });
    steuerelementeAnlegen();
    ansicht_.setzeBeobachter(this);
    verbinden();
    tastenEinrichten();
    ausfuehren([this] { FormCreate(); });
    beobachterEinrichten();
    autostartAnzeigen();
    // Nothing takes the focus by name, so it lands on the first control in
    // tab order: Enter or Space right after start saves and ends.
    if (ui_->Button1->isEnabled())
        ui_->Button1->setFocus();
}

TForm1::~TForm1()
{
    // The series window works on this one's view state: it goes first.
    eigenesForm2_.reset();
    ansicht_.setzeBeobachter(nullptr);
    // The views and models read the tables, which are gone before QWidget's
    // destructor would delete the children.
    delete takeCentralWidget();
    delete modell1_;
    delete modell2_;
}

template <typename Befehl> decltype(auto) TForm1::befehl(Befehl &&befehl)
{
    // Shown also when the command throws: what it changed before stays.
    struct Danach {
        TForm1 &fenster;
        ~Danach() { fenster.anzeigen(); }
    } danach{*this};
    return std::forward<Befehl>(befehl)();
}

template <typename Handler> void TForm1::ausfuehren(Handler &&handler)
{
    Ausfuehren(nachrichten_, std::forward<Handler>(handler));
    ansicht_.befehlBeendet();
    anzeigen();
    nachlaufBeobachten();
    ordnerhinweisZeigen(std::exchange(ordnerhinweis_, {}));
}

// ---------------------------------------------------------------- layout

void TForm1::steuerelementeAnlegen()
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setPalette(HellePalette());
    ui_->setupUi(this);
    SchriftenSetzen(this);

    auto *menuestil = new Menuestil;
    menuestil->setParent(ui_->MainMenu1);
    ui_->MainMenu1->setStyle(menuestil);
    statuszeile_ = new QLabel(ui_->StatusBar1);
    statuszeile_->setObjectName(QStringLiteral("StatusBar1Text"));
    ui_->StatusBar1->addWidget(statuszeile_, 1);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    QCalendarWidget *kalender = ui_->MonthCalendar1;
    KalenderFaerben(kalender, Farbe::Desktop);
    {
        // Grey around the month, the month itself in the window colour.
        QPalette p = kalender->palette();
        p.setColor(QPalette::Window, Farbe::Grau);
        kalender->setPalette(p);
        kalender->setAutoFillBackground(true);
    }
    ui_->DateTimePicker1->setzeKalenderEinrichtung(
        [](QCalendarWidget *k) { KalenderFaerben(k, Farbe::Schwarz); });
    // After the key that was refused, not inside it.
    connect(
        ui_->DateTimePicker1, &Datumsfeld::abgelehnt, this,
        [this](const QString &meldung) { nachrichten_.hinweis(meldung, QStringLiteral("Hinweis")); },
        Qt::QueuedConnection);
    KalenderBenennen(kalender, QStringLiteral("Kalender"));
    {
        // The label sits above the edit, one pixel apart, as high as its face.
        const int hoehe = QFontMetrics(ui_->LabeledEdit1Label->font()).height();
        const QRect feld = ui_->LabeledEdit1->geometry();
        ui_->LabeledEdit1Label->setGeometry(feld.left(), feld.top() - 1 - hoehe, feld.width(), hoehe);
    }
    // The range is the core's, not the form's.
    ui_->SpinEdit1->setRange(TageMin, TageMax);
    ui_->SpinEdit1->setValue(ansicht_.tage());
    ui_->Label7->hide();
    ui_->Button5->hide();

    modell1_ = new TabellenModell(ansicht_.buch().termine(), this);
    modell2_ = new TabellenModell(ansicht_.liste(), this);
    gitterEinrichten(ui_->StringGrid1, modell1_, {83, 34, 39, 246});
    setzeKopfFarbe(ui_->StringGrid1, Farbe::Himmelblau);
    gitterEinrichten(ui_->StringGrid2, modell2_, {86, 321, 0, 0});
    setzeKopfFarbe(ui_->StringGrid2, palette().color(QPalette::Button));
}

void TForm1::gitterEinrichten(QTableView *grid, TabellenModell *modell, const int (&breiten)[4])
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
    for (int s = 0; s < modell->columnCount(); ++s)
        kopf->resizeSection(s, breiten[s]);
    // The sort clicks are releases over the cells or the heading row; the
    // window system delivers both to the views' viewports.
    grid->viewport()->installEventFilter(this);
    kopf->viewport()->installEventFilter(this);
}

void TForm1::verbinden()
{
    const std::pair<QPushButton *, void (TForm1::*)()> knoepfe[] = {
        {ui_->Button1, &TForm1::Button1Click}, {ui_->Button2, &TForm1::Button2Click},
        {ui_->Button3, &TForm1::Button3Click}, {ui_->Button4, &TForm1::Button4Click},
        {ui_->Button5, &TForm1::Button5Click}, {ui_->Button6, &TForm1::Button6Click},
        {ui_->Button7, &TForm1::Button7Click}, {ui_->Button8, &TForm1::Button8Click},
        {ui_->Button9, &TForm1::Button9Click}, {ui_->Button10, &TForm1::Button10Click},
    };
    for (const auto &[knopf, handler] : knoepfe)
        connect(knopf, &QPushButton::clicked, this,
                [this, handler = handler] { ausfuehren([&] { (this->*handler)(); }); });
    connect(ui_->SpinEdit1, &QSpinBox::valueChanged, this,
            [this] { ausfuehren([this] { SpinEdit1Change(); }); });
    connect(ui_->LabeledEdit1, &QLineEdit::textChanged, this,
            [this] { ausfuehren([this] { LabeledEdit1Change(); }); });
    connect(ui_->N1, &QAction::triggered, this, [this] { ausfuehren([this] { N1Click(); }); });
    connect(ui_->N3, &QAction::triggered, this, [this] { ausfuehren([this] { N3Click(); }); });
    connect(ui_->N4, &QAction::triggered, this, [this] { ausfuehren([this] { N4Click(); }); });
    connect(ui_->N8, &QAction::triggered, this, [this] { ausfuehren([this] { N8Click(); }); });
    connect(ui_->N9, &QAction::triggered, this, [this] { ausfuehren([this] { N9Click(); }); });
    connect(ui_->N2, &QAction::triggered, this, [this] {
        ausfuehren([this] { N2Click(); });
        autostartAnzeigen();
    });
    connect(ui_->N6, &QAction::triggered, this, [this] {
        ausfuehren([this] { N6Click(); });
        autostartAnzeigen();
    });
    // Every change of the appointment table ends in a reset of its model.
    connect(modell1_, &QAbstractItemModel::modelReset, this, [this] { kalenderMarkieren(); });
    connect(ui_->MonthCalendar1, &QCalendarWidget::currentPageChanged, this,
            [this](int jahr, int monat) { kalenderMarkieren(jahr, monat); });
    for (const Tabellenwahl t : {Tabellenwahl::Termine, Tabellenwahl::Liste})
        connect(gitter(t)->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, t] { auswahlUebernehmen(t); });
}

// ---------------------------------------------------------------- the state shown

void TForm1::anzeigen(const Ansichtszustand &z)
{
    Ui::Form1 &f = *ui_;
    {
        // Set from the state, not a change by the user.
        const QSignalBlocker sperre(f.SpinEdit1);
        f.SpinEdit1->setValue(z.tage);
    }
    statuszeile_->setText(AlsText(z.status));
    if (z.heute != gezeigterTag_) {
        gezeigterTag_ = z.heute;
        f.MonthCalendar1->setSelectedDate(AlsQDate(z.heute));
        f.DateTimePicker1->setzeHeute(AlsQDate(z.heute));
    }
    if (z.felderStand != felderStand_) {
        felderStand_ = z.felderStand;
        if (z.felder.datum)
            f.DateTimePicker1->setDate(AlsQDate(*z.felder.datum));
        if (z.felder.geburtstag)
            f.CheckBox1->setChecked(*z.felder.geburtstag);
        if (z.felder.frist)
            f.Edit1->setText(AlsText(*z.felder.frist));
        if (z.felder.information)
            f.Edit2->setText(AlsText(*z.felder.information));
        if (z.felder.suchwort) {
            // Emptying the search field is no search.
            const QSignalBlocker sperre(f.LabeledEdit1);
            f.LabeledEdit1->setText(AlsText(*z.felder.suchwort));
        }
    }
    // The folder's name is the entry's text, a long one shortened in the
    // middle; '&' in it is no mnemonic.
    f.N8->setVisible(!z.kalenderordner.empty());
    const QString ordner = f.N5->fontMetrics().elidedText(AlsText(z.kalenderordner), Qt::ElideMiddle, 360);
    f.N8->setText(QStringLiteral("Kalender&ordner: %1 …")
                      .arg(QString(ordner).replace(QLatin1Char('&'), QStringLiteral("&&"))));
    f.N9->setVisible(!z.adressbuch.empty());
    const QString adressbuch = f.N5->fontMetrics().elidedText(AlsText(z.adressbuch), Qt::ElideMiddle, 360);
    f.N9->setText(QStringLiteral("&Adressbuch: %1 …")
                      .arg(QString(adressbuch).replace(QLatin1Char('&'), QStringLiteral("&&"))));
    // A start that stopped early leaves the controls as designed.
    if (!z.eingerichtet)
        return;

    const bool erinnerungen = z.ansicht == Ansicht::Erinnerungen;
    // Hidden first: for a moment neither grid, never both.
    (erinnerungen ? f.StringGrid1 : f.StringGrid2)->hide();
    (erinnerungen ? f.StringGrid2 : f.StringGrid1)->show();
    f.Label6->setVisible(erinnerungen);

    f.Button6->setText(AlsText(z.richtung));
    setzeKopfFarbe(f.StringGrid2, z.rueckschau ? Farbe::Hellrot : Farbe::Geldgruen);
    f.Label4->setText(AlsText(z.tageText));
    SetzeTextfarbe(f.Label4, !z.richtungAktiv ? Farbe::BeschriftungInaktiv
                             : z.rueckschau   ? Farbe::Rot
                                              : Farbe::Gruen);
    f.Button6->setEnabled(z.richtungAktiv);
    f.SpinEdit1->setEnabled(z.richtungAktiv);
    f.Button8->setText(AlsText(z.bearbeiten));
    f.Button1->setEnabled(z.endeAktiv);
    f.Button10->setEnabled(z.bereinigenAktiv);
    f.Button7->setEnabled(z.weiterSuchenAktiv);

    f.Button3->setVisible(z.neuSichtbar);
    f.Button9->setVisible(z.aendernSichtbar);
    f.Button4->setVisible(z.loeschenSichtbar);
    f.Button2->setVisible(z.eingabeOffen);
    f.Button5->setVisible(z.eingabeOffen);
    f.Label7->setVisible(z.eingabeOffen);

    f.Edit1->setEnabled(z.felderAktiv);
    f.Edit2->setEnabled(z.felderAktiv);
    f.DateTimePicker1->setEnabled(z.felderAktiv);
    f.CheckBox1->setEnabled(z.geburtstagAktiv);
    if (z.geburtstagAktiv)
        SetzeTextfarbe(f.CheckBox1, Farbe::BeschriftungAktiv);
    const QColor &farbe = z.beschriftungenAktiv ? Farbe::BeschriftungAktiv : Farbe::BeschriftungInaktiv;
    SetzeTextfarbe(f.Label2, farbe);
    SetzeTextfarbe(f.Label3, farbe);
}

bool TForm1::fragen(const std::string &frage, const QString &titel)
{
    // The question is on the status line while it is asked.
    anzeigen();
    return nachrichten_.frage(AlsText(frage), titel);
}

void TForm1::tastenEinrichten()
{
    for (QWidget *feld :
         {static_cast<QWidget *>(ui_->Edit1), static_cast<QWidget *>(ui_->Edit2),
          static_cast<QWidget *>(ui_->CheckBox1), static_cast<QWidget *>(ui_->DateTimePicker1)})
        EnterDrueckt(feld, ui_->Button2);
    const auto taste = [this](QKeySequence folge, QWidget *bereich, Qt::ShortcutContext wo, auto aktion) {
        auto *kuerzel = new QShortcut(folge, bereich, nullptr, nullptr, wo);
        connect(kuerzel, &QShortcut::activated, this, aktion);
    };
    taste(QKeySequence(Qt::Key_Escape), this, Qt::WindowShortcut, [this] {
        if (ui_->Button5->isVisible())
            ui_->Button5->click();
    });
    // Only on the table: in a text field the key deletes characters.
    taste(QKeySequence::Delete, ui_->StringGrid1, Qt::WidgetWithChildrenShortcut, [this] {
        if (ui_->Button4->isVisible() && ui_->Button4->isEnabled())
            ui_->Button4->click();
    });
    taste(QKeySequence::Find, this, Qt::WindowShortcut, [this] {
        ui_->LabeledEdit1->setFocus(Qt::ShortcutFocusReason);
        ui_->LabeledEdit1->selectAll();
    });
    FokusZeigen(this, {ui_->StringGrid1, ui_->StringGrid2, ui_->MonthCalendar1});
}

// ---------------------------------------------------------------- helpers

QString TForm1::statusText() const
{
    return AlsText(ansicht_.status());
}

int TForm1::tage() const
{
    return ansicht_.tage();
}

QColor TForm1::kopfFarbe(const QTableView *grid) const
{
    return static_cast<const Kopfzeile *>(grid->horizontalHeader())->farbe();
}

void TForm1::setzeKopfFarbe(QTableView *grid, const QColor &farbe)
{
    static_cast<Kopfzeile *>(grid->horizontalHeader())->setzeFarbe(farbe);
}

// ---------------------------------------------------------------- tables

QTableView *TForm1::gitter(Tabellenwahl tabelle) const
{
    return tabelle == Tabellenwahl::Termine ? ui_->StringGrid1 : ui_->StringGrid2;
}

TabellenModell *TForm1::modell(Tabellenwahl tabelle) const
{
    return tabelle == Tabellenwahl::Termine ? modell1_ : modell2_;
}

void TForm1::vorAenderung(Tabellenwahl tabelle)
{
    modell(tabelle)->beginReset();
}

void TForm1::nachAenderung(Tabellenwahl tabelle)
{
    modell(tabelle)->endReset();
    auswahlZeigen(tabelle);
}

void TForm1::auswahlGeaendert(Tabellenwahl tabelle)
{
    auswahlZeigen(tabelle);
}

// Puts the grid's current cell where the view state says it is.
void TForm1::auswahlZeigen(Tabellenwahl tabelle)
{
    QTableView *grid = gitter(tabelle);
    QAbstractItemModel *m = grid->model();
    const Zellwahl wahl = ansicht_.auswahl(tabelle);
    const int zeile = wahl.zeile;
    const int spalte = wahl.spalte;
    auswahlWirdGesetzt_ = true;
    if (zeile >= 0 && zeile < m->rowCount() && spalte >= 0 && spalte < m->columnCount()) {
        const QModelIndex index = m->index(zeile, spalte);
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
void TForm1::auswahlUebernehmen(Tabellenwahl tabelle)
{
    if (auswahlWirdGesetzt_)
        return;
    const QModelIndex index = gitter(tabelle)->selectionModel()->currentIndex();
    if (index.isValid()) {
        ansicht_.auswahlSetzen(tabelle, index.row(), index.column());
        // A row from the address book is named on the status line.
        statuszeile_->setText(AlsText(ansicht_.status()));
    }
}

void TForm1::ansichtAendern(const std::function<Fensterergebnis<Fensterhinweise>()> &befehl)
{
    const Fensterergebnis<Fensterhinweise> ergebnis = befehl();
    hinweiseZeigen(ergebnis.wert);
    anzeigen();
    // The series window's commands end there: the folders' news come with
    // them, not with a later command of this window.
    ordnerhinweisZeigen(ergebnis.ordner);
}

void TForm1::ergebnisZeigen(const Fensterergebnis<Fensterhinweise> &ergebnis)
{
    hinweiseZeigen(ergebnis.wert);
    ordnerMerken(ergebnis.ordner);
}

void TForm1::ordnerhinweisZeigen(const Ordnerhinweis &hinweis)
{
    if (const std::string meldung = hinweis.text(); !meldung.empty())
        nachrichten_.hinweis(AlsText(meldung), QStringLiteral("Hinweis"));
}

void TForm1::hinweiseZeigen(const Fensterhinweise &hinweise)
{
    for (const Fensterhinweis &h : hinweise)
        nachrichten_.hinweis(AlsText(h.text), AlsText(h.titel));
}

void TForm1::beobachterEinrichten()
{
    // A save by another program usually replaces the file, so the folder is
    // watched as well; the stamp decides whether anything changed.
    beobachter_ = new QFileSystemWatcher(this);
    beobachter_->addPath(QFileInfo(AlsText(ansicht_.buch().datei())).absolutePath());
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
// book has seen it. A calendar folder or address book set from the terminal
// while the window is open is watched from the look that finds it.
void TForm1::dateiBeobachten()
{
    const QString pfad = QFileInfo(AlsText(ansicht_.buch().datei())).absoluteFilePath();
    if (ansicht_.buch().stempel().vorhanden && !beobachter_->files().contains(pfad))
        beobachter_->addPath(pfad);
    for (const std::string *ordner : {&ansicht_.kalenderordner(), &ansicht_.adressbuch()})
        if (!ordner->empty() && !beobachter_->directories().contains(AlsText(*ordner)))
            beobachter_->addPath(AlsText(*ordner));
}

// A program that was still writing the file when a save replaced it writes
// on into the replaced file; the book watches that file, and once the
// program is done its rows come in as any change from outside does, without
// the window waiting for it.
void TForm1::nachlaufBeobachten()
{
    const int melder = ansicht_.buch().nachlaufMelder();
    if (nachlaufMelder_ != nullptr || melder < 0)
        return;
    nachlaufMelder_ = new QSocketNotifier(melder, QSocketNotifier::Read, this);
    connect(nachlaufMelder_, &QSocketNotifier::activated, this, [this] { aussenPruefen(); });
}

void TForm1::aussenPruefen()
{
    ausfuehren([this] {
        dateiBeobachten();
        const Fensterergebnis<bool> ergebnis = ansicht_.aussenPruefen();
        ordnerMerken(ergebnis.ordner);
        if (ergebnis.wert)
            dateiBeobachten();
    });
}

void TForm1::tagPruefen()
{
    ausfuehren([this] { ansicht_.tagPruefen(); });
}

void TForm1::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && beobachter_)
        aussenPruefen();
    QMainWindow::changeEvent(event);
}

void TForm1::zeigen()
{
    show();
    aufDenBildschirm();
    // A start at log-in opens while other windows come up: the reminder must
    // not stay behind them. Whether the focus really moves is up to the
    // window manager.
    if (start_ == Startart::Anmeldung) {
        raise();
        activateWindow();
        vordergrundAngefordert_ = true;
    }
}

// The window opens at a fixed place; on a small or scaled screen
// (QT_SCALE_FACTOR=2) that place would put part of it off the screen, out of
// reach of the mouse. It moves as little as it must.
void TForm1::aufDenBildschirm()
{
    const QScreen *bildschirm = screen();
    if (bildschirm == nullptr)
        return;
    const QRect frei = bildschirm->availableGeometry();
    const QRect rahmen = frameGeometry();
    if (frei.contains(rahmen))
        return;
    // Left and top win where the window is larger than the screen: the
    // menu and the title bar stay reachable.
    const int x = std::max(frei.left(), std::min(rahmen.left(), frei.right() + 1 - rahmen.width()));
    const int y = std::max(frei.top(), std::min(rahmen.top(), frei.bottom() + 1 - rahmen.height()));
    move(pos() + QPoint(x - rahmen.left(), y - rahmen.top()));
}

void TForm1::nachVorne(bool autoStart)
{
    if (autoStart && !ansicht_.etwasFaellig())
        return;
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    vordergrundAngefordert_ = true;
}

void TForm1::autostartAnzeigen()
{
    const Selbststartstand stand = ansicht_.selbststart();
    ui_->N2->setChecked(stand.anmeldung);
    ui_->N6->setChecked(stand.taeglich);
}

void TForm1::kalenderMarkieren()
{
    kalenderMarkieren(ui_->MonthCalendar1->yearShown(), ui_->MonthCalendar1->monthShown());
}

void TForm1::kalenderMarkieren(int jahr, int monat)
{
    const std::bitset<32> tage = TageMitEintrag(ansicht_.buch().termine(), jahr, monat);
    ui_->MonthCalendar1->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat fett;
    fett.setFontWeight(QFont::Bold);
    for (int t = 1; t <= 31; ++t)
        if (tage[static_cast<size_t>(t)])
            ui_->MonthCalendar1->setDateTextFormat(QDate(jahr, monat, t), fett);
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
        for (QTableView *grid : {ui_->StringGrid1, ui_->StringGrid2}) {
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
                if (grid == ui_->StringGrid1)
                    StringGrid1MouseUp(knopf, tasten, p.x(), p.y());
                else
                    StringGrid2MouseUp(knopf, tasten, p.x(), p.y());
            });
            break;
        }
    }
    return QMainWindow::eventFilter(objekt, ereignis);
}

void TForm1::mausLos(QTableView *grid, QPoint p)
{
    const QHeaderView *kopf = grid->horizontalHeader();
    std::optional<int> spalte;
    if (p.y() < kopf->height()) {
        // Right of the last column counts as the last column.
        const int s = kopf->logicalIndexAt(p.x());
        spalte = p.x() < 0 ? LinksVomGitter : s >= 0 ? s : kopf->count() - 1;
    }
    ansicht_.mausLos(grid == ui_->StringGrid1 ? Tabellenwahl::Termine : Tabellenwahl::Liste, spalte);
}

// ---------------------------------------------------------------- handlers

void TForm1::FormCreate()
{
    move(150, 100);
    setWindowTitle(Fenstertitel);
    ui_->MonthCalendar1->setSelectedDate(AlsQDate(uhr_.heute()));
    ui_->DateTimePicker1->setDate(AlsQDate(uhr_.heute()));
    ui_->StringGrid1->hide();
    ordnerMerken(befehl([this] { return ansicht_.starten(start_ == Startart::Anmeldung); }));
}

void TForm1::Button1Click()
{
    // After a load that failed nothing is written unless a change asked for
    // a new file first.
    ordnerMerken(ansicht_.ende().ordner);
    close();
}

void TForm1::Button6Click()
{
    befehl([this] { ansicht_.richtungWechseln(); });
}

void TForm1::SpinEdit1Change()
{
    befehl([this] { ansicht_.tageAendern(ui_->SpinEdit1->value()); });
}

void TForm1::Button8Click()
{
    befehl([this] { ansicht_.ansichtWechseln(); });
}

void TForm1::StringGrid1MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
{
    befehl([&] { mausLos(ui_->StringGrid1, {x, y}); });
}

void TForm1::StringGrid2MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
{
    befehl([&] { mausLos(ui_->StringGrid2, {x, y}); });
}

void TForm1::N3Click()
{
    const QString pfad = nachrichten_.dateiZumOeffnen(
        QStringLiteral("Importieren"),
        QStringLiteral("Adressbuch oder Kalender (*.vcf *.vcard *.ics *.ical);;Alle Dateien (*)"));
    if (pfad.isEmpty())
        return;
    const Hauptansicht::Importiert importiert =
        befehl([&] { return ansicht_.importieren(pfad.toStdString()); });
    nachrichten_.hinweis(AlsText(DublettenText(importiert.pruefung)), QStringLiteral("Hinweis"));
    hinweiseZeigen(importiert.hinweise);
    ordnerMerken(importiert.ordner);
}

void TForm1::N8Click()
{
    nachrichten_.hinweis(AlsText(ansicht_.zustand().abgleichBericht), QStringLiteral("Kalenderordner"));
}

void TForm1::N9Click()
{
    nachrichten_.hinweis(AlsText(ansicht_.zustand().adressbuchBericht), QStringLiteral("Adressbuch"));
}

void TForm1::N4Click()
{
    const QString pfad =
        nachrichten_.dateiZumSpeichern(QStringLiteral("Kalender exportieren"), QStringLiteral("rimbel.ics"),
                                       QStringLiteral("iCalendar (*.ics)"));
    if (pfad.isEmpty())
        return;
    befehl([&] { ansicht_.exportieren(pfad.toStdString()); });
}

TForm2 &TForm1::serienfenster()
{
    if (form2_ == nullptr) {
        eigenesForm2_ = std::make_unique<TForm2>(*this);
        form2_ = eigenesForm2_.get();
    }
    return *form2_;
}

void TForm1::N1Click()
{
    serienfenster().Oeffnen();
}

void TForm1::N2Click()
{
    hinweiseZeigen(befehl([this] {
        return ansicht_.selbststartSchalten(Selbststart::Anmeldung, ui_->N2->isChecked(),
                                            starter_.toStdString(), Gesucht());
    }));
}

void TForm1::N6Click()
{
    hinweiseZeigen(befehl([this] {
        return ansicht_.selbststartSchalten(Selbststart::Taeglich, ui_->N6->isChecked(),
                                            starter_.toStdString(), Gesucht());
    }));
}

void TForm1::datumFokussieren()
{
    // The entry begins with its date: typed at once, by keyboard as by mouse.
    if (ui_->DateTimePicker1->isEnabled())
        ui_->DateTimePicker1->setFocus(Qt::TabFocusReason);
}

void TForm1::Button3Click()
{
    befehl([this] { ansicht_.neu(); });
    datumFokussieren();
}

void TForm1::Button9Click()
{
    befehl([this] { ansicht_.aendern(); });
    datumFokussieren();
}

void TForm1::Button2Click()
{
    // A year typed with two digits counts once it is complete; any other
    // part of a year was refused with a message, and the entry stays open.
    if (!ui_->DateTimePicker1->jahrErgaenzen())
        return;
    ergebnisZeigen(befehl([this] {
        return ansicht_.ok({AlsTag(ui_->DateTimePicker1->date()), ui_->CheckBox1->isChecked(),
                            ui_->Edit1->text().toStdString(), ui_->Edit2->text().toStdString()});
    }));
}

void TForm1::Button5Click()
{
    befehl([this] { ansicht_.esc(); });
}

void TForm1::Button4Click()
{
    ergebnisZeigen(befehl([this] {
        return ansicht_.loeschen(
            [this](const std::string &frage) { return fragen(frage, QStringLiteral("Frage")); });
    }));
}

void TForm1::Button10Click()
{
    ergebnisZeigen(befehl([this] {
        return ansicht_.bereinigen(
            [this](const std::string &frage) { return fragen(frage, QStringLiteral("Termine löschen")); });
    }));
}

void TForm1::LabeledEdit1Change()
{
    Suchergebnis ergebnis = Suchergebnis::Leer;
    befehl([&] { ergebnis = ansicht_.suchen(ui_->LabeledEdit1->text().toStdString()); });
    if (ergebnis != Suchergebnis::NichtGefunden)
        return;
    nachrichten_.hinweis(ui_->LabeledEdit1->text() + QStringLiteral(" - nicht gefunden."),
                         QStringLiteral("Hinweis"));
}

void TForm1::Button7Click()
{
    bool gefunden = false;
    befehl([&] { gefunden = ansicht_.weiterSuchen(ui_->LabeledEdit1->text().toStdString()); });
    if (gefunden)
        return;
    nachrichten_.hinweis(QStringLiteral("Kein weiterer Fundort für:\n\r\n\r   ") + ui_->LabeledEdit1->text(),
                         QStringLiteral("Hinweis"));
}

} // namespace rimbel
