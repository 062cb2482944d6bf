#include "unit_zyklp.h"

#include <string>

#include <QAction>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStringList>

#include "datumstext.h"
#include "sortieren.h"
#include "uhr.h"
#include "fehlerbehandlung.h"
#include "gemeinsam.h"
#include "hauptfenster.h"
#include "erinnerung.h"

namespace rimbel {

namespace {

// The window is laid out in pixels for a 437 x 351 client area; the status
// bar takes the bottom 21 of them.
constexpr int Breite = 437;
constexpr int Hoehe = 351;
constexpr int StatusHoehe = 21;

const QStringList Tipptext = {
    QStringLiteral("Hier können komfortabel Termine "),
    QStringLiteral("hinterlegt werden, die in regel-"),
    QStringLiteral("mäßigen Abständen wiederkehren."),
    QStringLiteral("Wöchentlich und monatlich sollte "),
    QStringLiteral("klar sein. Unter -zyklisch- lassen "),
    QStringLiteral("sich auch Wiederholungen nach "),
    QStringLiteral("3, 14, 35 oder x Tagen vereinbaren."),
};

const QStringList Starttext = {
    QStringLiteral("Rimbel entstand seit ca. 1995 immer wieder neu. Die vorliegende Version "),
    QStringLiteral("speichert Daten im File 'save.csv'. Die Daten sind z.B. mit Excel editierbar."),
    QStringLiteral("Mit einem Startparameter aufgerufen, wird das Programm nur dann starten, "),
    QStringLiteral("wenn Termine zur Erinnerung anstehen. "),
    QStringLiteral("Der Aufruf lautet dann (z.B. in Autostart) : rimbel.exe -auto "),
};

// A label that sizes itself to its text from a fixed left, top corner.
QLabel *Beschriftung(QWidget *eltern, const char *name, const QString &text, const QFont &schrift, int links,
                     int oben)
{
    auto *label = new QLabel(text, eltern);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(schrift);
    label->adjustSize();
    label->move(links, oben);
    return label;
}

// Read-only text shown line by line, never wrapped, never focused.
QLabel *Lesetext(QWidget *eltern, const char *name, const QStringList &zeilen, const QRect &ort)
{
    auto *text = new QLabel(zeilen.join(QLatin1Char('\n')), eltern);
    text->setObjectName(QString::fromLatin1(name));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setFont(Schrift(Schriftart::Tahoma, 11));
    text->setFocusPolicy(Qt::NoFocus);
    text->setGeometry(ort);
    return text;
}

QLineEdit *Eingabe(QWidget *eltern, const char *name, const QString &text, const QRect &ort)
{
    auto *edit = new QLineEdit(text, eltern);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFont(Fett(13));
    edit->setGeometry(ort);
    return edit;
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
    setFont(Schrift(Schriftart::Tahoma, 11));
    steuerelementeAnlegen();
    verbinden();
    ausfuehren([this] { FormCreate(); });
}

void TForm2::steuerelementeAnlegen()
{
    zurck1 = menuBar()->addAction(QStringLiteral("zurück"));
    zurck1->setObjectName(QStringLiteral("zurck1"));

    auto *flaeche = new QWidget(this);
    flaeche->setObjectName(QStringLiteral("Flaeche"));
    flaeche->setFixedSize(Breite, Hoehe - StatusHoehe);
    setCentralWidget(flaeche);

    // Created in tab order; the chain below confirms it.
    Button1 = new QPushButton(QStringLiteral("zurück "), flaeche);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFont(Fett(13));
    Button1->setGeometry(112, 163, 82, 25);
    // Enter presses the focused button, as on the platform the window was
    // drawn for.
    Button1->setAutoDefault(true);

    const struct {
        QRadioButton **knopf;
        const char *name;
        const char *text;
        QRect ort;
    } optionen[] = {
        {&RadioButton1, "RadioButton1", "wöchentlich", {16, 12, 103, 17}},
        {&RadioButton2, "RadioButton2", "monatlich", {16, 36, 89, 17}},
        // Six pixels wider: the indicator takes more room here, and the
        // interval's edit only starts at 130.
        {&RadioButton3, "RadioButton3", "zyklisch, aller ", {16, 60, 113, 17}},
    };
    for (const auto &option : optionen) {
        auto *knopf = new QRadioButton(QString::fromUtf8(option.text), flaeche);
        knopf->setObjectName(QString::fromLatin1(option.name));
        // One pixel smaller than the other bold texts: at 12 pixels the
        // stand-in face is as wide as the original at 13, and the captions
        // fit their options.
        knopf->setFont(Fett(12));
        knopf->setGeometry(option.ort);
        *option.knopf = knopf;
    }
    RadioButton2->setChecked(true);

    LabeledEdit4 = Eingabe(flaeche, "LabeledEdit4", QString(), {130, 56, 32, 24});
    LabeledEdit4->setEnabled(false);
    LabeledEdit4Label = Beschriftung(flaeche, "LabeledEdit4Label", QStringLiteral("Tage"), Fett(13), 0, 0);
    LabeledEdit4Label->move(130 + 32 + 3, 56 + (24 - LabeledEdit4Label->height()) / 2);

    LabeledEdit2 = Eingabe(flaeche, "LabeledEdit2", QStringLiteral("7"), {43, 87, 32, 24});
    LabeledEdit2Label = Beschriftung(flaeche, "LabeledEdit2Label", QStringLiteral("Frist"), Fett(11), 0, 0);
    LabeledEdit2Label->move(43 - 3 - LabeledEdit2Label->width(), 87 + (24 - LabeledEdit2Label->height()) / 2);

    LabeledEdit3 = Eingabe(flaeche, "LabeledEdit3", QStringLiteral("3"), {162, 87, 32, 24});
    LabeledEdit3Label =
        Beschriftung(flaeche, "LabeledEdit3Label", QStringLiteral("Zyklenanzahl"), Fett(11), 0, 0);
    LabeledEdit3Label->move(162 - 3 - LabeledEdit3Label->width(),
                            87 + (24 - LabeledEdit3Label->height()) / 2);

    LabeledEdit1 = Eingabe(flaeche, "LabeledEdit1", QString(), {16, 132, 177, 24});
    LabeledEdit1Label =
        Beschriftung(flaeche, "LabeledEdit1Label", QStringLiteral("Information"), Fett(11), 16, 0);
    LabeledEdit1Label->move(16, 132 - 3 - LabeledEdit1Label->height());

    Label1 = Beschriftung(flaeche, "Label1", QStringLiteral("beginnend am: "),
                          Schrift(Schriftart::Verdana, 13, true), 208, 7);

    DateTimePicker1 = new QDateEdit(flaeche);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setFont(Fett(13));
    DateTimePicker1->setGeometry(208, 24, 216, 24);
    // Day, month and year are stepped field by field or picked in the
    // calendar; the written form is the one the data file uses.
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateTimePicker1->setCalendarPopup(true);
    // Day and month names in the calendar speak the program's language.
    DateTimePicker1->setLocale(QLocale(QLocale::German, QLocale::Germany));
    // The calendar paints its title bar in the highlight colour.
    if (auto *titel = DateTimePicker1->calendarWidget()->findChild<QWidget *>(
            QStringLiteral("qt_calendar_navigationbar"))) {
        QPalette farben = titel->palette();
        farben.setColor(QPalette::Highlight, Farbe::Himmelblau);
        titel->setPalette(farben);
    }

    Button2 = new QPushButton(QStringLiteral("übernehmen"), flaeche);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setFont(Fett(13));
    Button2->setGeometry(16, 163, 90, 25);
    Button2->setAutoDefault(true);

    GroupBox3 = new QGroupBox(QStringLiteral(" Tipp zu zyklischen Terminen  "), flaeche);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    GroupBox3->setFont(Fett(11));
    GroupBox3->setGeometry(207, 56, 217, 132);
    RichEdit1 = Lesetext(GroupBox3, "RichEdit1", Tipptext, {13, 23, 179, 98});

    GroupBox1 = new QGroupBox(QStringLiteral("  Nützliche  Startmöglichkeit  "), flaeche);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFont(Fett(11));
    GroupBox1->setGeometry(9, 196, 416, 87);
    // Ten pixels wider than drawn: the longest line needs them in the
    // stand-in face, and the box has room.
    RichEdit2 = Lesetext(GroupBox1, "RichEdit2", Starttext, {25, 15, 383, 67});

    GroupBox2 = new QGroupBox(QStringLiteral("  Über dieses Programm  "), flaeche);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setFont(Fett(11));
    GroupBox2->setGeometry(9, 282, 416, 44);
    Credits = new QLabel(QStringLiteral("rimbel 10  .:.  Erinnerung an Termine und Geburtstage"), GroupBox2);
    Credits->setObjectName(QStringLiteral("Credits"));
    Credits->setTextFormat(Qt::PlainText);
    Credits->setFont(Schrift(Schriftart::Tahoma, 11));
    Credits->setAlignment(Qt::AlignCenter);
    Credits->setGeometry(8, 16, 400, 22);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedSize(Breite, StatusHoehe);
    Panel0 = new QLabel(StatusBar1);
    Panel0->setObjectName(QStringLiteral("Panel0"));
    Panel0->setAlignment(Qt::AlignCenter);
    Panel0->setFixedWidth(80);
    Panel1 = new QLabel(StatusBar1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar1->addWidget(Panel0);
    StatusBar1->addWidget(Panel1, 1);
    setStatusBar(StatusBar1);

    QWidget *reihenfolge[] = {Button1,      RadioButton1, RadioButton2, RadioButton3,    LabeledEdit4,
                              LabeledEdit2, LabeledEdit3, LabeledEdit1, DateTimePicker1, Button2};
    for (std::size_t i = 1; i < std::size(reihenfolge); ++i)
        setTabOrder(reihenfolge[i - 1], reihenfolge[i]);
    Button1->setFocus();

    // Fixed single border: the size follows the layout, the user cannot
    // change it.
    setFixedSize(Breite, menuBar()->sizeHint().height() + Hoehe);
}

template <typename Handler> void TForm2::ausfuehren(Handler &&handler)
{
    Ausfuehren(haupt_.nachrichten(), std::forward<Handler>(handler));
}

void TForm2::verbinden()
{
    connect(zurck1, &QAction::triggered, this, [this] { ausfuehren([this] { zurck1Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { ausfuehren([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { ausfuehren([this] { Button2Click(); }); });
    // Also when the option is chosen with the arrow keys.
    connect(RadioButton3, &QRadioButton::toggled, this, [this](bool an) {
        if (an)
            ausfuehren([this] { RadioButton3Click(); });
    });
    connect(LabeledEdit1, &QLineEdit::textChanged, this,
            [this] { ausfuehren([this] { LabeledEdit1Change(); }); });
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
    if (LabeledEdit1->text().isEmpty() && LabeledEdit2->text().isEmpty()) {
        nachrichten.hinweis(QStringLiteral("Es fehlen Angaben"), hinweis);
        return;
    }

    Serie serie;
    serie.art = gewaehlteArt();
    serie.beginn = AlsTag(DateTimePicker1->date());
    // Both throw the conversion error, which stops the command before any
    // row is added.
    serie.anzahl = TextZuZahl(LabeledEdit3->text().toStdString());
    if (serie.art == Serienart::Zyklisch)
        serie.intervall = TextZuZahl(LabeledEdit4->text().toStdString());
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
