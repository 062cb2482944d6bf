#include "datumsfeld.h"

#include <algorithm>
#include <utility>

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include "gemeinsam.h"

namespace rimbel {

Datumsfeld::Datumsfeld(QWidget *parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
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

void Datumsfeld::keyPressEvent(QKeyEvent *event)
{
    // The keys that open the drop-down.
    const bool mitAlt = event->modifiers() & Qt::AltModifier;
    if (event->key() == Qt::Key_F4 || event->key() == Qt::Key_Select ||
        (mitAlt && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)))
        kalender();
    const bool links = event->key() == Qt::Key_Left;
    if ((links || event->key() == Qt::Key_Right) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const int feld = currentSectionIndex() + (links ? -1 : 1);
        if (feld >= 0 && feld < sectionCount()) {
            setCurrentSectionIndex(feld);
            setSelectedSection(currentSection());
        }
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

} // namespace rimbel
