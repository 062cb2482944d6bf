#include "ui/kalenderfarben.h"

#include <QCalendarWidget>
#include <QTextCharFormat>

#include "ui/gemeinsam.h"

namespace rimbel {

namespace {
const QColor Blau(0, 0, 255);
// Darker than the classic grey: 4.5:1 on the white month area.
const QColor Grau(100, 100, 100);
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
    KalendertitelFaerben(kalender, titeltext);
}

void KalendertitelFaerben(QCalendarWidget *kalender, const QColor &titeltext)
{
    // The title bar is drawn in the highlight colour, its month and year in
    // the highlighted text colour. A palette rather than a style sheet: a
    // style sheet would cut the calendar off from the window's palette.
    auto *titel = kalender->findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar"));
    if (!titel)
        return;
    QPalette farben;
    for (const QPalette::ColorGroup gruppe : {QPalette::Active, QPalette::Inactive}) {
        farben.setColor(gruppe, QPalette::Highlight, Farbe::Himmelblau);
        farben.setColor(gruppe, QPalette::HighlightedText, titeltext);
    }
    titel->setPalette(farben);
}

} // namespace rimbel
