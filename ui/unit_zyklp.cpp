#include "unit_zyklp.h"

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
#include <QStatusBar>

#include "datumsfeld.h"
#include "datumstext.h"
#include "erinnerung.h"
#include "fehler.h"
#include "fehlerbehandlung.h"
#include "gemeinsam.h"
#include "hauptfenster.h"
#include "kalenderfarben.h"
#include "sortieren.h"
#include "uhr.h"

#include "ui_unit_zyklp.h"

namespace rimbel {

namespace {

// The window is laid out in pixels for a 437 x 351 client area under the
// menu bar.
constexpr int Breite = 437;
constexpr int Hoehe = 351;

// The conversion error names the field by its caption.
int ZahlIm(const QLabel *beschriftung, const QLineEdit *feld)
{
    try {
        return TextZuZahl(feld->text().toStdString());
    } catch (const Konvertierungsfehler &fehler) {
        throw Konvertierungsfehler(beschriftung->text().trimmed().toStdString() + ": " + fehler.what());
    }
}

} // namespace

TForm2::TForm2(Hauptfenster &haupt, QWidget *parent) : QMainWindow(parent), haupt_(haupt)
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
    Ui::Form2 form;
    form.setupUi(this);
    SchriftenSetzen(this);
    zurck1 = form.zurck1;
    RadioButton1 = form.RadioButton1;
    RadioButton2 = form.RadioButton2;
    RadioButton3 = form.RadioButton3;
    Optionen = form.Optionen;
    LabeledEdit1 = form.LabeledEdit1;
    LabeledEdit2 = form.LabeledEdit2;
    LabeledEdit3 = form.LabeledEdit3;
    LabeledEdit4 = form.LabeledEdit4;
    LabeledEdit1Label = form.LabeledEdit1Label;
    LabeledEdit2Label = form.LabeledEdit2Label;
    LabeledEdit3Label = form.LabeledEdit3Label;
    LabeledEdit4Label = form.LabeledEdit4Label;
    Button1 = form.Button1;
    Button2 = form.Button2;
    Label1 = form.Label1;
    DateTimePicker1 = form.DateTimePicker1;
    GroupBox1 = form.GroupBox1;
    GroupBox2 = form.GroupBox2;
    GroupBox3 = form.GroupBox3;
    RichEdit1 = form.RichEdit1;
    RichEdit2 = form.RichEdit2;
    Credits = form.Credits;
    StatusBar1 = form.StatusBar1;

    // The captions follow the face this machine has; the edits stay put.
    BeschriftungAnlegen(LabeledEdit4Label, LabeledEdit4, Seite::Rechts, 3);
    BeschriftungAnlegen(LabeledEdit2Label, LabeledEdit2, Seite::Links, 3);
    BeschriftungAnlegen(LabeledEdit3Label, LabeledEdit3, Seite::Links, 3);
    BeschriftungAnlegen(LabeledEdit1Label, LabeledEdit1, Seite::Oben, 3);
    Label1->adjustSize();

    form.DateTimePicker1->setzeKalenderEinrichtung(
        [](QCalendarWidget *kalender) { KalendertitelFaerben(kalender, Qt::black); });
    connect(
        form.DateTimePicker1, &Datumsfeld::abgelehnt, this,
        [this](const QString &meldung) {
            haupt_.nachrichten().hinweis(meldung, QStringLiteral("Hinweis"));
            nachVorne();
        },
        Qt::QueuedConnection);

    Panel0 = new QLabel(StatusBar1);
    Panel0->setObjectName(QStringLiteral("Panel0"));
    Panel0->setAlignment(Qt::AlignCenter);
    Panel0->setFixedWidth(80);
    Panel1 = new QLabel(StatusBar1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar1->addWidget(Panel0);
    StatusBar1->addWidget(Panel1, 1);

    Button1->setFocus();
    // Fixed single border: the size follows the layout, the user cannot
    // change it.
    setFixedSize(Breite, menuBar()->sizeHint().height() + Hoehe);
}

template <typename Handler> void TForm2::ausfuehren(Handler &&handler)
{
    Ausfuehren(haupt_.nachrichten(), std::forward<Handler>(handler));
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
    connect(zurck1, &QAction::triggered, this, [this] { ausfuehren([this] { zurck1Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { ausfuehren([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { ausfuehren([this] { Button2Click(); }); });
    // Enter makes the series once it can be made; Escape goes back.
    for (QWidget *feld : {static_cast<QWidget *>(LabeledEdit1), static_cast<QWidget *>(LabeledEdit2),
                          static_cast<QWidget *>(LabeledEdit3), static_cast<QWidget *>(LabeledEdit4),
                          static_cast<QWidget *>(DateTimePicker1)})
        EnterDrueckt(feld, Button2);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            [this] { ausfuehren([this] { Button1Click(); }); });
    // Also when the option is chosen with the arrow keys.
    connect(RadioButton3, &QRadioButton::toggled, this, [this](bool an) {
        if (an)
            ausfuehren([this] { RadioButton3Click(); });
    });
    connect(LabeledEdit1, &QLineEdit::textChanged, this,
            [this] { ausfuehren([this] { LabeledEdit1Change(); }); });
    connect(Optionen, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool an) {
        if (an)
            wahlAlsTabstopp();
    });
    wahlAlsTabstopp();
}

void TForm2::FormCreate()
{
    setzePanel(0, QStringLiteral("Rimbel 10"));
}

void TForm2::Oeffnen()
{
    QWidget *hauptfenster = haupt_.fenster();
    setFixedSize(hauptfenster->size());
    move(hauptfenster->pos());
    setWindowTitle(hauptfenster->windowTitle() + TrennerText() + QStringLiteral(" Zyklen :."));
    heuteZeigen();
    LabeledEdit1->clear();
    LabeledEdit4->setText(QString::number(haupt_.tage()));
    LabeledEdit3->setEnabled(false);
    LabeledEdit4->setEnabled(false);
    Button2->setEnabled(false);
    RadioButton2->setChecked(true);
    setzePanel(1, TrennerText() + QStringLiteral(" zyklische Terminfolge entsteht"));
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
    LabeledEdit4->setEnabled(true);
}

void TForm2::LabeledEdit1Change()
{
    Button2->setEnabled(true);
    LabeledEdit3->setEnabled(true);
}

void TForm2::Button2Click()
{
    Nachrichten &nachrichten = haupt_.nachrichten();
    const QString hinweis = QStringLiteral("Hinweis");
    // Information of spaces alone would make entries that say only " [zykl.]".
    if (LabeledEdit1->text().trimmed().isEmpty()) {
        nachrichten.hinweis(QStringLiteral("Es fehlen Angaben"), hinweis);
        return;
    }

    Serie serie;
    serie.art = gewaehlteArt();
    serie.beginn = AlsTag(DateTimePicker1->date());
    // Both throw the conversion error, which stops the command before any
    // row is added.
    serie.anzahl = ZahlIm(LabeledEdit3Label, LabeledEdit3);
    if (serie.art == Serienart::Zyklisch)
        serie.intervall = ZahlIm(LabeledEdit4Label, LabeledEdit4);
    serie.frist = LabeledEdit2->text().toStdString();
    serie.information = LabeledEdit1->text().toStdString();

    const int sortModus = haupt_.sortModus();
    haupt_.buchAendern([&](Terminbuch &buch) { buch.serieAnlegen(serie, sortModus); });

    heuteZeigen();
    LabeledEdit4->setText(QStringLiteral("7"));
    LabeledEdit4->setEnabled(false);
    Button2->setEnabled(false);
    RadioButton2->setChecked(true);
    setzePanel(1, TrennerText() + QStringLiteral("neue zyklische Terminfolge gesichert"));
}

Serienart TForm2::gewaehlteArt() const
{
    if (RadioButton1->isChecked())
        return Serienart::Woechentlich;
    if (RadioButton3->isChecked())
        return Serienart::Zyklisch;
    return Serienart::Monatlich;
}

void TForm2::heuteZeigen()
{
    DateTimePicker1->setDate(AlsQDate(haupt_.uhr().heute()));
}

void TForm2::setzePanel(int panel, const QString &text)
{
    (panel == 0 ? Panel0 : Panel1)->setText(text);
}

void TForm2::wahlAlsTabstopp()
{
    // Qt moves the Tab stop to an option only when it gets the focus; a
    // choice made by the program (reset to "monatlich") must move it too.
    for (QAbstractButton *option : Optionen->buttons())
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

} // namespace rimbel
