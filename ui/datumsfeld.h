#pragma once

#include <QDateEdit>

namespace rimbel {

// A date picker with a drop-down calendar that is one stop for the Tab key:
// Tab and Shift+Tab leave it, the left and right arrow keys move between day,
// month and year, up and down change the selected one. (QDateEdit walks its
// fields with Tab, so a keyboard user needs three stops to get past it.)
class Datumsfeld final : public QDateEdit {
    Q_OBJECT
  public:
    explicit Datumsfeld(QWidget *parent = nullptr);

  protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    void kalenderbreiteAnpassen();
};

} // namespace rimbel
