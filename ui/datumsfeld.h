#pragma once

#include <functional>

#include <QDateEdit>

class QCalendarWidget;

namespace rimbel {

// A date picker with a drop-down calendar that is one stop for the Tab key:
// Tab and Shift+Tab leave it, the left and right arrow keys move between day,
// month and year, up and down change the selected one. (QDateEdit walks its
// fields with Tab, so a keyboard user needs three stops to get past it.)
//
// The drop-down calendar is made when it is first opened, not with the field:
// a calendar costs as much at start as a whole small window.
class Datumsfeld final : public QDateEdit {
    Q_OBJECT
  public:
    explicit Datumsfeld(QWidget *parent = nullptr);

    // What the window does to the drop-down calendar (colours) once it exists.
    void setzeKalenderEinrichtung(std::function<void(QCalendarWidget *)> einrichtung);
    // The drop-down calendar, made and set up on first use. (QDateEdit's
    // calendarWidget() would make it without the set-up.)
    QCalendarWidget *kalender();

  protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

  private:
    void kalenderbreiteAnpassen();

    std::function<void(QCalendarWidget *)> einrichtung_;
    bool kalenderEingerichtet_ = false;
};

} // namespace rimbel
