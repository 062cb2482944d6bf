#include "ui/unit_zyklp.h"

#include <memory>
#include <string>

#include <QAction>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>

#include "data/datumstext.h"
#include "data/uhr.h"
#include "ui/datumsfeld.h"
#include "ui/fehlerbehandlung.h"
#include "ui/gemeinsam.h"
#include "ui/hauptfenster.h"
#include "ui/kalenderfarben.h"

#include "ui_unit_zyklp.h"

namespace rimbel {

namespace {

// The window is laid out in pixels for a 437 x 351 client area under the
// menu bar.
constexpr int Breite = 437;
constexpr int Hoehe = 351;

} // namespace

TForm2::TForm2(Hauptfenster &haupt, QWidget *parent)
    : QMainWindow(parent), haupt_(haupt), ansicht_(haupt.ansicht(), haupt.uhr()),
      ui_(std::make_unique<Ui::Form2>())
{
    // A window of its own even when it has a parent; fixed border, system
    // menu and close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Closing the main window ends the program even while this one is shown.
    setAttribute(Qt::WA_QuitOnClose, false);
    steuerelementeAnlegen();
    verbinden();
    ausfuehren([this] { FormCreate(); });
}

// The form departs from the drawn layout where the stand-in faces need it:
// the options are bold 12 instead of 13 (as wide as the original at 13),
// "zyklisch, aller " is six pixels wider for its indicator, and RichEdit2 ten
// pixels wider for its longest line.
void TForm2::steuerelementeAnlegen()
{
    setPalette(HellePalette());
    ui_->setupUi(this);
    SchriftenSetzen(this);

    // The captions follow the face this machine has; the edits stay put.
    BeschriftungAnlegen(ui_->LabeledEdit4Label, ui_->LabeledEdit4, Seite::Rechts, 3);
    BeschriftungAnlegen(ui_->LabeledEdit2Label, ui_->LabeledEdit2, Seite::Links, 3);
    BeschriftungAnlegen(ui_->LabeledEdit3Label, ui_->LabeledEdit3, Seite::Links, 3);
    BeschriftungAnlegen(ui_->LabeledEdit1Label, ui_->LabeledEdit1, Seite::Oben, 3);
    ui_->Label1->adjustSize();

    ui_->DateTimePicker1->setzeKalenderEinrichtung(
        [](QCalendarWidget *kalender) { KalendertitelFaerben(kalender, Qt::black); });
    connect(
        ui_->DateTimePicker1, &Datumsfeld::abgelehnt, this,
        [this](const QString &meldung) {
            haupt_.nachrichten().hinweis(meldung, QStringLiteral("Hinweis"));
            nachVorne();
        },
        Qt::QueuedConnection);

    Panel0 = new QLabel(ui_->StatusBar1);
    Panel0->setObjectName(QStringLiteral("Panel0"));
    Panel0->setAlignment(Qt::AlignCenter);
    Panel0->setFixedWidth(80);
    Panel1 = new QLabel(ui_->StatusBar1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ui_->StatusBar1->addWidget(Panel0);
    ui_->StatusBar1->addWidget(Panel1, 1);

    ui_->Button1->setFocus();
    // Fixed single border: the size follows the layout, the user cannot
    // change it.
    setFixedSize(Breite, menuBar()->sizeHint().height() + Hoehe);
}

template <typename Handler> void TForm2::ausfuehren(Handler &&handler)
{
    Ausfuehren(haupt_.nachrichten(), std::forward<Handler>(handler));
    anzeigen();
    nachVorne();
}

// The message boxes belong to the main window and bring it to the front;
// the user goes on here.
void TForm2::nachVorne()
{
    if (!isVisible())
        return;
    raise();
    activateWindow();
}

void TForm2::verbinden()
{
    connect(ui_->zurck1, &QAction::triggered, this, [this] { ausfuehren([this] { zurck1Click(); }); });
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { ausfuehren([this] { Button1Click(); }); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { ausfuehren([this] { Button2Click(); }); });
    // Enter makes the series once it can be made; Escape goes back.
    for (QWidget *feld : {static_cast<QWidget *>(ui_->LabeledEdit1), static_cast<QWidget *>(ui_->LabeledEdit2),
                          static_cast<QWidget *>(ui_->LabeledEdit3), static_cast<QWidget *>(ui_->LabeledEdit4),
                          static_cast<QWidget *>(ui_->DateTimePicker1)})
        EnterDrueckt(feld, ui_->Button2);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            [this] { ausfuehren([this] { Button1Click(); }); });
    // Also when the option is chosen with the arrow keys.
    connect(ui_->RadioButton3, &QRadioButton::toggled, this, [this](bool an) {
        if (an)
            ausfuehren([this] { RadioButton3Click(); });
    });
    connect(ui_->LabeledEdit1, &QLineEdit::textChanged, this,
            [this] { ausfuehren([this] { LabeledEdit1Change(); }); });
    connect(ui_->Optionen, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool an) {
        if (an)
            wahlAlsTabstopp();
    });
    wahlAlsTabstopp();
}

void TForm2::FormCreate()
{
    anzeigen();
}

void TForm2::anzeigen()
{
    const Serienzustand z = ansicht_.zustand();
    Panel0->setText(AlsText(z.programm));
    Panel1->setText(AlsText(z.status));
    // Until it is first opened the window keeps its controls as designed.
    if (!z.geoeffnet)
        return;
    const bool felderNeu = z.felderStand != felderStand_;
    felderStand_ = z.felderStand;
    if (felderNeu && z.felder.beginn) {
        ui_->DateTimePicker1->setzeHeute(AlsQDate(z.heute));
        ui_->DateTimePicker1->setDate(AlsQDate(*z.felder.beginn));
    }
    if (felderNeu && z.felder.information) {
        // Set from the state, not a change by the user.
        const QSignalBlocker sperre(ui_->LabeledEdit1);
        ui_->LabeledEdit1->setText(AlsText(*z.felder.information));
    }
    if (felderNeu && z.felder.intervall)
        ui_->LabeledEdit4->setText(AlsText(*z.felder.intervall));
    ui_->LabeledEdit3->setEnabled(z.anzahlAktiv);
    ui_->LabeledEdit4->setEnabled(z.intervallAktiv);
    ui_->Button2->setEnabled(z.uebernehmenAktiv);
    if (felderNeu && z.felder.art)
        (*z.felder.art == Serienart::Woechentlich ? ui_->RadioButton1
         : *z.felder.art == Serienart::Zyklisch   ? ui_->RadioButton3
                                                  : ui_->RadioButton2)
            ->setChecked(true);
}

void TForm2::Oeffnen()
{
    QWidget *hauptfenster = haupt_.fenster();
    setFixedSize(hauptfenster->size());
    move(hauptfenster->pos());
    setWindowTitle(hauptfenster->windowTitle() + TrennerText() + QStringLiteral(" Zyklen :."));
    ansicht_.oeffnen();
    anzeigen();
    show();
    activateWindow();
}

void TForm2::Button1Click()
{
    hide();
}

void TForm2::zurck1Click()
{
    hide();
}

void TForm2::RadioButton3Click()
{
    ansicht_.zyklischGewaehlt();
}

void TForm2::LabeledEdit1Change()
{
    ansicht_.informationGeaendert();
}

void TForm2::Button2Click()
{
    // A year typed with two digits counts once it is complete; any other
    // part of a year was refused with a message.
    if (!ui_->DateTimePicker1->jahrErgaenzen())
        return;
    const Serieneingabe eingabe{gewaehlteArt(),
                                AlsTag(ui_->DateTimePicker1->date()),
                                ui_->LabeledEdit4->text().toStdString(),
                                ui_->LabeledEdit3->text().toStdString(),
                                ui_->LabeledEdit2->text().toStdString(),
                                ui_->LabeledEdit1->text().toStdString()};
    haupt_.ansichtAendern([&] { return ansicht_.uebernehmen(eingabe); });
}

Serienart TForm2::gewaehlteArt() const
{
    if (ui_->RadioButton1->isChecked())
        return Serienart::Woechentlich;
    if (ui_->RadioButton3->isChecked())
        return Serienart::Zyklisch;
    return Serienart::Monatlich;
}

void TForm2::wahlAlsTabstopp()
{
    // Qt moves the Tab stop to an option only when it gets the focus; a
    // choice made by the program (reset to "monatlich") must move it too.
    for (QAbstractButton *option : ui_->Optionen->buttons())
        option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

QString TForm2::panelText(int panel) const
{
    return (panel == 0 ? Panel0 : Panel1)->text();
}

void TForm2::closeEvent(QCloseEvent *event)
{
    hide();
    event->accept();
}

TForm2::~TForm2() = default;

} // namespace rimbel
