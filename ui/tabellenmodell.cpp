/*
 * Serves one of two tables to a grid and paints the grid's cells. Each constructor sets one of
 * termine_ and liste_ and leaves the other null; the methods tell by that pointer which table they
 * read. Only the table's address is kept, so the table must outlive the model, and a change of its
 * rows belongs between beginReset() and endReset().
 */
#include "ui/tabellenmodell.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>
#include <QString>
#include <QStyle>

namespace rimbel {

TabellenModell::TabellenModell(const Termintabelle &termine, QObject *parent)
    : QAbstractTableModel(parent),
      termine_(&termine), koepfe_{QStringLiteral("Datum"), QStringLiteral("G/T"), QStringLiteral("Frist"),
                                  QStringLiteral("Information")}
{
}

TabellenModell::TabellenModell(const Erinnerungsliste &liste, QObject *parent)
    : QAbstractTableModel(parent),
      liste_(&liste), koepfe_{QStringLiteral("Datum"), QStringLiteral("Information")}
{
}

int TabellenModell::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // An empty reminder list still reports 1 row, an empty appointment table 0.
    return liste_ ? std::max(liste_->anzahl(), 1) : termine_->anzahl();
}

int TabellenModell::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(koepfe_.size());
}

QVariant TabellenModell::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.parent().isValid())
        return {};
    const int zeile = index.row();
    const int spalte = index.column();
    if (zeile < 0 || spalte < 0 || spalte >= columnCount())
        return {};
    // In an empty list rowCount() is 1 but zeilen() is 0: row 0 ends here with an empty string and
    // never reaches the table's operator[].
    if (zeile >= zeilen())
        return liste_ && zeile == 0 ? QVariant(QString()) : QVariant();
    const std::string &text = termine_ ? Zelle((*termine_)[zeile], spalte) : Zelle((*liste_)[zeile], spalte);
    return QString::fromStdString(text);
}

QVariant TabellenModell::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section >= 0 && section < rowCount() ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= columnCount())
        return {};
    // A copy, so koepfe_ keeps the bare heading: sorting by column 0 shows "Datum +" or "Datum -",
    // and marks never pile up.
    QString kopf = koepfe_[section];
    // The column the rows are sorted by says which way.
    if (const auto &s = sortierung(); s && s->spalte == section)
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
    // With the text removed the style paints only the rest of the cell, such as background and
    // selection; its own text would come with its own margin and an ellipsis.
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const bool gewaehlt = opt.state & QStyle::State_Selected;
    // The text colour has to be picked by hand here, as the style no longer draws the text:
    // disabled goes before active, and a selected cell takes the highlighted text colour of the
    // same group.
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
