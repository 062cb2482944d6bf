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
// Typed as people write dates: a click chooses the field under the pointer
// and selects it, digits replace the chosen field, and a field that is full
// moves on to the next; the separator moves on too (right after such a move it
// is the separator the user was going to type anyway, and does nothing). A
// year takes four digits or two: two name the nearest such year around today
// once the field is left or Return is pressed; one or three are refused with
// `abgelehnt`. A typed date that does not exist (31 February) is
// refused with `abgelehnt`, the field keeps its date: QDateEdit would quietly
// make it the last day of the month.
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

    // False while a year is typed only in part: the date shown is not yet
    // the one the field holds.
    bool vollstaendig() const;
    // The day two digits of a year are counted around; without it, the
    // system's date.
    void setzeHeute(QDate heute) { heute_ = heute; }
    // Takes a year typed in part as the field's date: two digits as the
    // nearest such year around today. Any other part of a year is refused
    // with `abgelehnt` and the field shows its date again. True when the
    // field holds the date it shows.
    bool jahrErgaenzen();

  signals:
    // A typed date was refused; the German text says which and why.
    void abgelehnt(const QString &meldung);

  protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *objekt, QEvent *ereignis) override;

  private:
    void kalenderbreiteAnpassen();
    // Index of the field whose digits are at or next to text position `stelle`.
    int feldAn(int stelle) const;
    void feldWaehlen(int feld);
    // Day and month digits go here; the year is left to QDateEdit, which
    // waits for all four.
    void zifferTippen(int ziffer);
    // Sets the date typed into the chosen field, or refuses it.
    bool setzeFeld(int tag, int monat, int jahr);
    void ablehnen(int tag, int monat, int jahr);

    std::function<void(QCalendarWidget *)> einrichtung_;
    QDate heute_;
    // A part of a year was refused since the field last had the focus.
    bool verworfen_ = false;
    bool kalenderEingerichtet_ = false;
    // The first digit typed into the chosen day or month field, -1 when the
    // next digit begins the field anew.
    int ersteZiffer_ = -1;
    QDate vorEingabe_;
    // The last key filled a field and moved on to the next one.
    bool weitergerueckt_ = false;
};

} // namespace rimbel
