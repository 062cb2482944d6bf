#pragma once

class QCalendarWidget;
class QColor;

namespace rimbel {

// Day text blue, title bar sky blue with `titeltext` on it, days of the
// neighbouring months grey; used by both calendars of the main window.
void KalenderFaerben(QCalendarWidget *kalender, const QColor &titeltext);

// Only the title bar: sky blue with `titeltext` on it.
void KalendertitelFaerben(QCalendarWidget *kalender, const QColor &titeltext);

} // namespace rimbel
