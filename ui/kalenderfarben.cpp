#include "kalenderfarben.h"

#include <QCalendarWidget>
#include <QTextCharFormat>

#include "gemeinsam.h"

namespace rimbel {

namespace {
const QColor Blau(0, 0, 255);
const QColor Grau(128, 128, 128);
} // namespace

void KalenderFaerben(QCalendarWidget *kalender, const QColor &titeltext)
{
    QTextCharFormat tage;
    tage.setForeground(Blau);
    for (int t = Qt::Monday; t <= Qt::Sunday; ++t)
        kalender->setWeekdayTextFormat(static_cast<Qt::DayOfWeek>(t), tage);
    QPalette p = kalender->palette();
    // Days of the neighbouring months are drawn in the disabled text colour.
    p.setColor(QPalette::Disabled, QPalette::Text, Grau);
    kalender->setPalette(p);
    kalender->setStyleSheet(QStringLiteral("#qt_calendar_navigationbar { background-color: %1; }"
                                           "#qt_calendar_navigationbar QToolButton { color: %2; }")
                                .arg(Farbe::Himmelblau.name(), titeltext.name()));
}

} // namespace rimbel
