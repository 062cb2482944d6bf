/*
 * Turns the shared look and keyboard rules of the windows into settings on Qt widgets, and
 * converts between the core's dates and texts and Qt's. Fonts run from a widget's "schrift"
 * property through SchriftSetzen to Schrift, which builds the QFont; a caption is measured in its
 * font, so fonts go on before BeschriftungAnlegen places it. Return and focus are handled by
 * objects that stay behind, a filter owned by the field and a frame owned by the window. The
 * palette, built once, is the one state kept here.
 */
#include "ui/gemeinsam.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTranslator>
#include <QWidget>

#include "reminders/erinnerung.h"
#include "ui/datumsfeld.h"

namespace rimbel {

// DejaVu Sans Condensed is about as narrow as Tahoma and MS Sans Serif,
// DejaVu Sans shares Verdana's wide letters.
QFont Schrift(Schriftart art, int pixel, bool fett)
{
    QFont schrift;
    switch (art) {
    case Schriftart::Tahoma:
        schrift.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                             QStringLiteral("DejaVu Sans")});
        break;
    case Schriftart::Verdana:
        schrift.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
        break;
    case Schriftart::MsSansSerif:
        schrift.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                             QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
        break;
    }
    // Replaces the point size: pointSize() of the result is -1, and the text does not grow with
    // the screen's dpi.
    schrift.setPixelSize(pixel);
    schrift.setBold(fett);
    return schrift;
}

QFont Fett(int pixel)
{
    return Schrift(Schriftart::Tahoma, pixel, true);
}

namespace {

// A widget without the property keeps its font, and so does one whose text does not parse, but
// that one is logged. "Verdana 13 fett" gives three parts, 13 pixels and bold.
void SchriftSetzen(QWidget *w)
{
    const QVariant angabe = w->property("schrift");
    if (!angabe.isValid())
        return;
    const QStringList teile = angabe.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    static const std::pair<QLatin1StringView, Schriftart> arten[] = {
        {QLatin1StringView("Tahoma"), Schriftart::Tahoma},
        {QLatin1StringView("Verdana"), Schriftart::Verdana},
        {QLatin1StringView("MsSansSerif"), Schriftart::MsSansSerif},
    };
    // Stays false with fewer than two parts, so the test in the loop stops before teile[0] and a
    // blank text cannot index an empty list. A third word other than "fett" matches no face and
    // ends in the warning.
    bool zahl = false;
    const int pixel = teile.size() >= 2 ? teile[1].toInt(&zahl) : 0;
    const bool fett = teile.size() == 3 && teile[2] == QLatin1String("fett");
    for (const auto &[name, art] : arten) {
        if (zahl && teile[0] == name && (teile.size() == 2 || fett)) {
            w->setFont(Schrift(art, pixel, fett));
            return;
        }
    }
    qWarning("%s: unbekannte Schrift \"%s\"", qPrintable(w->objectName()), qPrintable(angabe.toString()));
}

} // namespace

void SchriftenSetzen(QWidget *wurzel)
{
    // findChildren goes through all levels below `wurzel` but leaves out `wurzel` itself.
    SchriftSetzen(wurzel);
    for (QWidget *w : wurzel->findChildren<QWidget *>())
        SchriftSetzen(w);
}

// geometry() and move() both count from the parent's corner, so label and field need the same
// parent.
void BeschriftungAnlegen(QLabel *beschriftung, const QWidget *feld, Seite seite, int abstand)
{
    beschriftung->adjustSize();
    const QRect f = feld->geometry();
    const QSize s = beschriftung->size();
    // A field at top 40, 24 high, with a label 16 high gives 40 + 4 = 44. A label taller than the
    // field sticks out above and below it.
    const int mitte = f.top() + (f.height() - s.height()) / 2;
    switch (seite) {
    case Seite::Links:
        beschriftung->move(f.left() - abstand - s.width(), mitte);
        break;
    case Seite::Rechts:
        // QRect::right() is left + width - 1, hence the + 1: a field at 100, 50 wide, ends at 149,
        // and with a gap of 6 the label starts at 156.
        beschriftung->move(f.right() + 1 + abstand, mitte);
        break;
    case Seite::Oben:
        beschriftung->move(f.left(), f.top() - abstand - s.height());
        break;
    }
}

QPalette HellePalette()
{
    static const QPalette hell = [] {
        // Fusion's light colours, written out: a platform theme (gtk3 with a
        // dark GTK theme) hands its own dark palette to every style, so no
        // style's standard palette is light for sure.
        const QColor grund(239, 239, 239);
        // darker(150) divides the brightness by 1.5, so 239 becomes about 159. The other shades
        // derive from `grund` too and shift with it.
        const QColor dunkel = grund.darker(150);
        const QColor schatten = dunkel.darker(135);
        const QColor mitte = grund.darker(130);
        QPalette p(Qt::black, grund, grund.lighter(150), dunkel, mitte, Qt::black, Qt::white);
        p.setColor(QPalette::Midlight, mitte.lighter(110));
        p.setColor(QPalette::Shadow, schatten);
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::Window, grund);
        p.setColor(QPalette::Button, grund);
        p.setColor(QPalette::AlternateBase, grund.darker(104));
        p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
        p.setColor(QPalette::ToolTipText, Qt::black);
        p.setColor(QPalette::Link, QColor(0, 0, 200));
        p.setColor(QPalette::LinkVisited, QColor(100, 0, 140));
        QColor platzhalter(Qt::black);
        platzhalter.setAlpha(128);
        p.setColor(QPalette::PlaceholderText, platzhalter);
        // The calls above without a group write all three groups, so the disabled colours have to
        // come after them or they would be overwritten.
        const QColor gesperrt(190, 190, 190);
        for (const QPalette::ColorRole rolle : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            p.setColor(QPalette::Disabled, rolle, gesperrt);
        p.setColor(QPalette::Disabled, QPalette::Base, grund);
        p.setColor(QPalette::Disabled, QPalette::Dark, QColor(209, 209, 209).darker(110));
        p.setColor(QPalette::Disabled, QPalette::Shadow, schatten.lighter(150));
        p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
        // Fusion's highlight carries white text at only 3.7:1.
        for (const QPalette::ColorGroup gruppe : {QPalette::Active, QPalette::Inactive})
            p.setColor(gruppe, QPalette::Highlight, QColor(0, 102, 204));
        // Every colour is set by name. A platform theme (gtk3 and its dark
        // themes) gives whole classes of widgets palettes of their own: item
        // views, headers, edits, labels. A child takes its class palette for
        // every colour its window did not set explicitly, so a window
        // palette that only inherits would leave the calendar's days and the
        // captions on the theme's dark ground.
        for (int g = 0; g < QPalette::NColorGroups; ++g)
            for (int r = 0; r < QPalette::NColorRoles; ++r) {
                // Writing a brush back unchanged looks idle, but setBrush also marks the role as
                // explicitly set for that group.
                const auto gruppe = static_cast<QPalette::ColorGroup>(g);
                const auto rolle = static_cast<QPalette::ColorRole>(r);
                if (rolle != QPalette::NoRole)
                    p.setBrush(gruppe, rolle, p.brush(gruppe, rolle));
            }
        return p;
    }();
    return hell;
}

namespace {

// Belongs to the field and goes with it; the button is only pointed to and has to outlive the
// field's key presses. Returning true keeps the key from the field, false lets it through.
class EnterFilter final : public QObject {
  public:
    EnterFilter(QWidget *feld, QPushButton *knopf) : QObject(feld), knopf_(knopf) {}

  protected:
    bool eventFilter(QObject *objekt, QEvent *ereignis) override
    {
        if (ereignis->type() != QEvent::KeyPress)
            return false;
        const auto *taste = static_cast<QKeyEvent *>(ereignis);
        // Enter on the number pad carries KeypadModifier, so that one is masked out; Shift+Return
        // or Ctrl+Return still reaches the field.
        if ((taste->key() != Qt::Key_Return && taste->key() != Qt::Key_Enter) ||
            (taste->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !knopf_->isVisible() ||
            !knopf_->isEnabled())
            return false;
        // Two digits of a year become the whole year first; anything else
        // is refused by the picker, and the entry waits.
        if (auto *datum = qobject_cast<Datumsfeld *>(objekt); datum && !datum->jahrErgaenzen())
            return true;
        // The handlers connected to the button run inside click(), so the year has to be complete
        // by now for them to read the right date.
        knopf_->click();
        return true;
    }

  private:
    QPushButton *knopf_;
};

} // namespace

void EnterDrueckt(QWidget *feld, QPushButton *knopf)
{
    // Qt asks the filter installed last first. With two buttons on one field, the earlier one gets
    // the key only while the later one is hidden or disabled.
    feld->installEventFilter(new EnterFilter(feld, knopf));
}

void FokusZeigen(QWidget *fenster, const QList<QWidget *> &steuerelemente)
{
    auto *rahmen = new QFocusFrame(fenster);
    rahmen->setObjectName(QStringLiteral("Fokusrahmen"));
    QObject::connect(qApp, &QApplication::focusChanged, rahmen,
                     [rahmen, steuerelemente](QWidget *, QWidget *jetzt) {
                         // Stays null when the focus goes elsewhere or leaves the program, which
                         // hides the frame. Focus on a child counts for its control; where listed
                         // controls are nested, the last match in the list wins.
                         QWidget *ziel = nullptr;
                         for (QWidget *w : steuerelemente)
                             if (jetzt && (jetzt == w || w->isAncestorOf(jetzt)))
                                 ziel = w;
                         rahmen->setWidget(ziel);
                     });
}

void KalenderBenennen(QCalendarWidget *kalender, const QString &name)
{
    kalender->setAccessibleName(name);
    // These are the object names Qt gives the calendar's inner widgets; one that is not found is
    // skipped silently.
    const std::pair<const char *, QString> teile[] = {
        {"qt_calendar_calendarview", name},
        {"qt_calendar_prevmonth", QStringLiteral("vorheriger Monat")},
        {"qt_calendar_nextmonth", QStringLiteral("nächster Monat")},
        {"qt_calendar_yearedit", QStringLiteral("Jahr")},
    };
    for (const auto &[objekt, text] : teile)
        if (auto *w = kalender->findChild<QWidget *>(QLatin1String(objekt)))
            w->setAccessibleName(text);
}

void QtUebersetzungLaden()
{
    // installTranslator does not take ownership, so the application is the parent and keeps it
    // alive. For de_AT, load tries qtbase_de_AT before qtbase_de.
    auto *uebersetzung = new QTranslator(QCoreApplication::instance());
    if (uebersetzung->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(uebersetzung);
    else
        delete uebersetzung;
}

QDate AlsQDate(Tag tag)
{
    const Kalenderdatum d = DatumAusTag(tag);
    return QDate(d.jahr, d.monat, d.tag);
}

// Needs a valid date: an invalid QDate returns 0 for year, month and day, and these are passed on
// as they are.
Tag AlsTag(const QDate &datum)
{
    return TagAusDatum(datum.year(), datum.month(), datum.day());
}

QString AlsText(std::string_view text)
{
    // A string_view need not end in a zero byte, so the length goes along. The QString holds its
    // own copy; bytes that are not UTF-8 become replacement characters.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString TrennerText()
{
    return AlsText(Trenner);
}

} // namespace rimbel
