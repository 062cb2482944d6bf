/*
 * Paints a grid's heading sections from one stored colour and the heading text the model supplies;
 * a new colour is only stored, and the repaint it schedules makes it visible.
 */
#include "ui/kopfzeile.h"

#include <QPainter>

namespace rimbel {

Kopfzeile::Kopfzeile(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

void Kopfzeile::setzeFarbe(const QColor &farbe)
{
    farbe_ = farbe;
    viewport()->update();
}

void Kopfzeile::paintSection(QPainter *maler, const QRect &rect, int spalte) const
{
    maler->save();
    maler->setClipRect(rect);
    maler->fillRect(rect, farbe_);
    maler->setPen(QColor(128, 128, 128));
    maler->drawLine(rect.topRight(), rect.bottomRight());
    maler->drawLine(rect.bottomLeft(), rect.bottomRight());
    // Every heading colour is light: black stays readable whatever the
    // desktop's palette says.
    maler->setPen(Qt::black);
    maler->setFont(font());
    const QString text = model() ? model()->headerData(spalte, orientation()).toString() : QString();
    // Stops one pixel short at right and bottom, so the text stays off the grey lines.
    maler->drawText(rect.adjusted(2, 0, -1, -1), Qt::AlignLeft | Qt::AlignVCenter, text);
    maler->restore();
}

} // namespace rimbel
