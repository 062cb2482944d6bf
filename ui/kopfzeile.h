#pragma once

#include <QColor>
#include <QHeaderView>

namespace rimbel {

// The heading row of a grid: flat in one colour, grey lines right and below,
// the text 2 pixels from the left in the grid's own font. Painted here rather
// than by a style sheet, which would also replace the font and costs a style
// sheet pass at start.
class Kopfzeile final : public QHeaderView {
    Q_OBJECT
  public:
    explicit Kopfzeile(QWidget *parent = nullptr);

    void setzeFarbe(const QColor &farbe);
    const QColor &farbe() const { return farbe_; }

  protected:
    void paintSection(QPainter *maler, const QRect &rect, int spalte) const override;

  private:
    QColor farbe_;
};

} // namespace rimbel
