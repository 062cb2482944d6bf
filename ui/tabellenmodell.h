#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QStyledItemDelegate>

#include "data/tabelle.h"

namespace rimbel {

// Shows the appointments or the reminder list in a QTableView: the
// headings are the table's own, marked " +" or " -" on the column the rows
// are sorted by; an entry shows the texts it is stored with. The table stays
// the only store; the view asks for the cells it paints, so 100,000 rows
// cost nothing up front. Like every grid of the window the list keeps one
// empty row when it lists nothing.
class TabellenModell final : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TabellenModell(const Termintabelle &termine, QObject *parent = nullptr);
    explicit TabellenModell(const Erinnerungsliste &liste, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The two ends of a change made behind the model's back; the end must
    // come also when the change throws.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

  private:
    int zeilen() const { return termine_ ? termine_->anzahl() : liste_->anzahl(); }
    const std::optional<Sortierung> &sortierung() const
    {
        return termine_ ? termine_->sortierung() : liste_->sortierung();
    }

    const Termintabelle *termine_ = nullptr;
    const Erinnerungsliste *liste_ = nullptr;
    QStringList koepfe_;
};

// Draws a cell's text 2 pixels from its left edge and clips it at the right,
// without an ellipsis: a full date fits the narrow date columns.
class ZellenDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace rimbel
