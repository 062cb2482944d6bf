#include "ui/tabellenmodell.h"

#include <utility>

#include <QApplication>
#include <QPainter>
#include <QString>
#include <QStyle>

namespace rimbel {

TabellenModell::TabellenModell(const ZellTabelle &tabelle, QObject *parent)
    : QAbstractTableModel(parent), tabelle_(tabelle)
{
}

int TabellenModell::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : tabelle_.datenzeilen();
}

int TabellenModell::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : tabelle_.spaltenzahl();
}

QVariant TabellenModell::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.parent().isValid())
        return {};
    const int zeile = index.row() + 1;
    if (index.row() < 0 || zeile >= tabelle_.zeilenzahl() || index.column() < 0 ||
        index.column() >= tabelle_.spaltenzahl())
        return {};
    return QString::fromStdString(
        tabelle_.zeilen()[static_cast<size_t>(zeile)][static_cast<size_t>(index.column())]);
}

QVariant TabellenModell::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section >= 0 && section < tabelle_.datenzeilen() ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= tabelle_.spaltenzahl())
        return {};
    QString kopf = QString::fromStdString(Koepfe(tabelle_.art())[static_cast<size_t>(section)]);
    // The column the rows are sorted by says which way.
    if (const auto &s = tabelle_.sortierung(); s && s->spalte == section)
        kopf += s->aufsteigend ? QStringLiteral(" +") : QStringLiteral(" -");
    return kopf;
}

Qt::ItemFlags TabellenModell::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells are never edited in place; entries change through the entry fields.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void ZellenDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const bool gewaehlt = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup gruppe = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                        : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                             : QPalette::Inactive;
    painter->save();
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(gruppe, gewaehlt ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(opt.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      text);
    painter->restore();
}

} // namespace rimbel
