#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include "data/zelltabelle.h"

namespace rimbel {

// Shows a cell table in a QTableView: the headings are its kind's, marked
// " +" or " -" on the column the rows are sorted by; table rows 1.. are the
// model's rows 0... The table stays the only store; the view asks for the
// cells it paints, so 100,000 rows cost nothing up front.
class TabellenModell final : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TabellenModell(const ZellTabelle &tabelle, QObject *parent = nullptr);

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
    const ZellTabelle &tabelle_;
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
