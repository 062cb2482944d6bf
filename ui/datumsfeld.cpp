#include "ui/datumsfeld.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>

#include "ui/gemeinsam.h"

namespace rimbel {

Datumsfeld::Datumsfeld(QWidget *parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    // The window system delivers clicks on the text to the inner edit.
    lineEdit()->installEventFilter(this);
}

void Datumsfeld::setzeKalenderEinrichtung(std::function<void(QCalendarWidget *)> einrichtung)
{
    einrichtung_ = std::move(einrichtung);
    if (kalenderEingerichtet_ && einrichtung_)
        einrichtung_(calendarWidget());
}

QCalendarWidget *Datumsfeld::kalender()
{
    QCalendarWidget *kalender = calendarWidget();
    if (kalenderEingerichtet_)
        return kalender;
    kalenderEingerichtet_ = true;
    kalenderbreiteAnpassen();
    KalenderBenennen(kalender, QStringLiteral("Kalender"));
    // The drop-down draws the days of the neighbouring months in its disabled
    // text colour; they stay readable.
    QPalette p = kalender->palette();
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(100, 100, 100));
    kalender->setPalette(p);
    if (einrichtung_)
        einrichtung_(kalender);
    return kalender;
}

bool Datumsfeld::vollstaendig() const
{
    return QDate::fromString(lineEdit()->text(), displayFormat()).isValid();
}

bool Datumsfeld::jahrErgaenzen()
{
    // Refused as the field lost its focus to "ok": the command that took
    // the focus must not store the date the field went back to.
    if (std::exchange(verworfen_, false))
        return false;
    if (vollstaendig())
        return true;
    const QDate bisher = date();
    const QString text = lineEdit()->text();
    const QString ziffern = sectionText(QDateTimeEdit::YearSection);
    bool zahl = false;
    const int wert = ziffern.toInt(&zahl);
    if (ziffern.size() == 2 && zahl && wert >= 0) {
        const QDate heute = heute_.isValid() ? heute_ : QDate::currentDate();
        const int jahr = JahrAusZweiZiffern(wert, AlsTag(heute));
        const QDate neu(jahr, bisher.month(), bisher.day());
        if (neu.isValid() && neu >= minimumDate() && neu <= maximumDate()) {
            setDate(neu);
            return true;
        }
        setDate(bisher);
        verworfen_ = true;
        ablehnen(bisher.day(), bisher.month(), jahr);
        return false;
    }
    setDate(bisher);
    verworfen_ = true;
    QApplication::beep();
    emit abgelehnt(
        QStringLiteral("Das Jahr im Datum \"%1\" hat nicht vier oder zwei Ziffern; das Datum bleibt %2.")
            .arg(text, bisher.toString(displayFormat())));
    return false;
}

void Datumsfeld::focusOutEvent(QFocusEvent *event)
{
    // Before QDateEdit, which would quietly go back to the year it showed.
    jahrErgaenzen();
    QDateEdit::focusOutEvent(event);
}

void Datumsfeld::mousePressEvent(QMouseEvent *event)
{
    kalender();
    QDateEdit::mousePressEvent(event);
}

void Datumsfeld::changeEvent(QEvent *event)
{
    QDateEdit::changeEvent(event);
    if (kalenderEingerichtet_ &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::LocaleChange ||
         event->type() == QEvent::StyleChange))
        kalenderbreiteAnpassen();
}

// The drop-down calendar takes the field's face, and at the field's width the
// weekday headings of a large bold face are cut to "...": it gets as wide as
// seven whole headings with the margins the view draws around a text.
void Datumsfeld::kalenderbreiteAnpassen()
{
    QCalendarWidget *kalender = calendarWidget();
    QFont schrift = kalender->font();
    schrift.setBold(true);
    const QFontMetrics fm(schrift);
    int breitest = 0;
    for (int tag = Qt::Monday; tag <= Qt::Sunday; ++tag)
        breitest =
            std::max(breitest, fm.horizontalAdvance(kalender->locale().dayName(tag, QLocale::ShortFormat)));
    const int rand =
        2 * (kalender->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, kalender) + 1);
    // One more pixel per column for the grid line, two for the frame.
    kalender->setMinimumWidth(7 * (breitest + rand + 1) + 2);
}

bool Datumsfeld::focusNextPrevChild(bool next)
{
    // Past QDateTimeEdit, which would move to the next field instead.
    return QAbstractSpinBox::focusNextPrevChild(next);
}

void Datumsfeld::focusInEvent(QFocusEvent *event)
{
    ersteZiffer_ = -1;
    weitergerueckt_ = false;
    verworfen_ = false;
    QDateEdit::focusInEvent(event);
}

bool Datumsfeld::eventFilter(QObject *objekt, QEvent *ereignis)
{
    if (objekt == lineEdit()) {
        switch (ereignis->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto *maus = static_cast<QMouseEvent *>(ereignis);
            if (maus->button() != Qt::LeftButton)
                break;
            const int feld = feldAn(lineEdit()->cursorPositionAt(maus->position().toPoint()));
            if (!hasFocus())
                setFocus(Qt::MouseFocusReason);
            feldWaehlen(feld);
            return true;
        }
        // A drag or the release would put a cursor into the digits again.
        case QEvent::MouseMove:
            if (static_cast<QMouseEvent *>(ereignis)->buttons() & Qt::LeftButton)
                return true;
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(ereignis)->button() == Qt::LeftButton)
                return true;
            break;
        default:
            break;
        }
    }
    return QDateEdit::eventFilter(objekt, ereignis);
}

int Datumsfeld::feldAn(int stelle) const
{
    const QString text = lineEdit()->text();
    int feld = -1;
    int ende = -1;
    for (int i = 0; i < text.size(); ++i) {
        if (!text[i].isDigit())
            continue;
        if (i != ende) {
            // A click on the separator belongs to the field it touches first.
            if (feld >= 0 && stelle <= ende)
                return feld;
            ++feld;
        }
        ende = i + 1;
    }
    return std::clamp(feld, 0, sectionCount() - 1);
}

void Datumsfeld::feldWaehlen(int feld)
{
    ersteZiffer_ = -1;
    weitergerueckt_ = false;
    setCurrentSectionIndex(std::clamp(feld, 0, sectionCount() - 1));
    setSelectedSection(currentSection());
}

void Datumsfeld::ablehnen(int tag, int monat, int jahr)
{
    QApplication::beep();
    const auto zahl = [](int wert, int stellen) {
        return QStringLiteral("%1").arg(wert, stellen, 10, QLatin1Char('0'));
    };
    const QString datum = zahl(tag, 2) + QLatin1Char('.') + zahl(monat, 2) + QLatin1Char('.') + zahl(jahr, 4);
    if (QDate::isValid(jahr, monat, tag))
        emit abgelehnt(QStringLiteral("Das Datum %1 liegt nicht zwischen dem %2 und dem %3.")
                           .arg(datum, minimumDate().toString(displayFormat()),
                                maximumDate().toString(displayFormat())));
    else
        emit abgelehnt(QStringLiteral("Den %1 gibt es nicht; das Datum bleibt %2.")
                           .arg(datum, date().toString(displayFormat())));
}

bool Datumsfeld::setzeFeld(int tag, int monat, int jahr)
{
    const QDate neu(jahr, monat, tag);
    const int feld = currentSectionIndex();
    if (!neu.isValid() || neu < minimumDate() || neu > maximumDate()) {
        // Back to the date before the field's first digit.
        setDate(vorEingabe_);
        feldWaehlen(feld);
        ablehnen(tag, monat, jahr);
        return false;
    }
    setDate(neu);
    setCurrentSectionIndex(feld);
    setSelectedSection(currentSection());
    return true;
}

void Datumsfeld::zifferTippen(int ziffer)
{
    const bool tagfeld = currentSection() == QDateTimeEdit::DaySection;
    const int hoechst = tagfeld ? 31 : 12;
    const int feld = currentSectionIndex();
    int wert = ziffer;
    bool voll = ziffer * 10 > hoechst;
    if (ersteZiffer_ < 0) {
        vorEingabe_ = date();
    } else {
        wert = ersteZiffer_ * 10 + ziffer;
        voll = true;
    }
    weitergerueckt_ = false;
    if (wert < 1 || wert > hoechst) {
        // "0" waits for its second digit; "00" or "13" is no day or month.
        if (!voll) {
            ersteZiffer_ = wert;
            return;
        }
        QApplication::beep();
        setDate(vorEingabe_);
        feldWaehlen(feld);
        return;
    }
    const QDate d = date();
    const bool gesetzt = tagfeld ? setzeFeld(wert, d.month(), d.year()) : setzeFeld(d.day(), wert, d.year());
    if (!voll && gesetzt) {
        ersteZiffer_ = wert;
        return;
    }
    ersteZiffer_ = -1;
    if (gesetzt && feld + 1 < sectionCount()) {
        feldWaehlen(feld + 1);
        weitergerueckt_ = true;
    }
}

void Datumsfeld::keyPressEvent(QKeyEvent *event)
{
    // The keys that open the drop-down.
    const Qt::KeyboardModifiers tasten = event->modifiers() & ~Qt::KeypadModifier;
    const bool mitAlt = tasten & Qt::AltModifier;
    if (event->key() == Qt::Key_F4 || event->key() == Qt::Key_Select ||
        (mitAlt && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)))
        kalender();
    const bool links = event->key() == Qt::Key_Left;
    if ((links || event->key() == Qt::Key_Right) && tasten == Qt::NoModifier) {
        const int feld = currentSectionIndex() + (links ? -1 : 1);
        feldWaehlen(feld >= 0 && feld < sectionCount() ? feld : currentSectionIndex());
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !jahrErgaenzen()) {
        // A year typed half: the field would quietly go back to its date.
        event->accept();
        return;
    }
    const QString text = event->text();
    if ((tasten & ~Qt::ShiftModifier) == Qt::NoModifier && text.size() == 1) {
        const QChar zeichen = text[0];
        if (zeichen >= QLatin1Char('0') && zeichen <= QLatin1Char('9')) {
            event->accept();
            if (currentSection() != QDateTimeEdit::YearSection) {
                zifferTippen(zeichen.digitValue());
                return;
            }
            // The year: QDateEdit waits for four digits, then fits the day
            // into the new year, which is refused here instead.
            weitergerueckt_ = false;
            const QDate vorher = date();
            const int feld = currentSectionIndex();
            QDateEdit::keyPressEvent(event);
            const QDate nachher = date();
            if (nachher != vorher && nachher.day() != vorher.day()) {
                setDate(vorher);
                feldWaehlen(feld);
                ablehnen(vorher.day(), nachher.month(), nachher.year());
            }
            return;
        }
        if (zeichen.isPunct() || zeichen.isSpace() || zeichen.isSymbol()) {
            // The separator: on to the next field, never out of the picker.
            event->accept();
            if (std::exchange(weitergerueckt_, false))
                return;
            const int feld = currentSectionIndex() + 1;
            feldWaehlen(feld < sectionCount() ? feld : currentSectionIndex());
            return;
        }
    }
    weitergerueckt_ = false;
    ersteZiffer_ = -1;
    QDateEdit::keyPressEvent(event);
}

} // namespace rimbel
