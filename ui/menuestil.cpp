/*
 * Gives checkable entries that sit directly in a menu bar a check box before their text and passes
 * everything else to the base style unchanged. Measuring and drawing both ask ankreuzbar() whether
 * an entry qualifies and kastenbreite() for the extra width, so the room reserved is the room
 * used.
 */
#include "ui/menuestil.h"

#include <QAction>
#include <QMenuBar>
#include <QStyleOption>

namespace rimbel {

QSize Menuestil::sizeFromContents(ContentsType art, const QStyleOption *option, const QSize &groesse,
                                  const QWidget *widget) const
{
    QSize s = QProxyStyle::sizeFromContents(art, option, groesse, widget);
    if (art == CT_MenuBarItem && ankreuzbar(option, widget))
        s.rwidth() += kastenbreite(widget);
    return s;
}

void Menuestil::drawControl(ControlElement element, const QStyleOption *option, QPainter *maler,
                            const QWidget *widget) const
{
    const QAction *aktion = element == CE_MenuBarItem ? ankreuzbar(option, widget) : nullptr;
    if (!aktion) {
        QProxyStyle::drawControl(element, option, maler, widget);
        return;
    }
    const int breite = kastenbreite(widget);
    QStyleOptionMenuItem eintrag = *static_cast<const QStyleOptionMenuItem *>(option);
    // Drawn first without text over the full rect, so the strip for the box gets the entry's
    // background too; the second pass puts the text to the right of it.
    eintrag.text.clear();
    QProxyStyle::drawControl(element, &eintrag, maler, widget);
    eintrag.text = static_cast<const QStyleOptionMenuItem *>(option)->text;
    eintrag.rect.setLeft(eintrag.rect.left() + breite);
    QProxyStyle::drawControl(element, &eintrag, maler, widget);

    QStyleOptionButton kasten;
    kasten.QStyleOption::operator=(*option);
    const int seite = pixelMetric(PM_IndicatorWidth, option, widget);
    // With a 13 pixel indicator breite is 17: the box starts (17 - 13) / 2 + 2 = 4 pixels in and
    // ends where the text's rect begins.
    kasten.rect = QRect(option->rect.left() + (breite - seite) / 2 + 2, option->rect.center().y() - seite / 2,
                        seite, seite);
    kasten.state &= ~(State_Selected | State_Sunken | State_HasFocus);
    kasten.state |= aktion->isChecked() ? State_On : State_Off;
    drawPrimitive(PE_IndicatorCheckBox, &kasten, maler, widget);
}

const QAction *Menuestil::ankreuzbar(const QStyleOption *option, const QWidget *widget)
{
    const auto *leiste = qobject_cast<const QMenuBar *>(widget);
    const auto *eintrag = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (!leiste || !eintrag)
        return nullptr;
    // The style option names no action, so the text, '&' included, has to identify it; among
    // checkable entries with equal text the first one decides.
    for (const QAction *a : leiste->actions())
        if (a->isCheckable() && a->text() == eintrag->text)
            return a;
    return nullptr;
}

int Menuestil::kastenbreite(const QWidget *widget) const
{
    return pixelMetric(PM_IndicatorWidth, nullptr, widget) + 4;
}

} // namespace rimbel
