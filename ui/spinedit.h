#pragma once

#include <QSpinBox>

namespace rimbel {

// A spin box the user changes only by single steps: arrow buttons and the up
// and down keys. Typing, pasting, cutting, page steps and the wheel are
// refused, so the value is always one the box itself produced.
class SpinEdit final : public QSpinBox {
    Q_OBJECT
  public:
    explicit SpinEdit(QWidget *parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace rimbel
