#pragma once

#include <QProxyStyle>

namespace rimbel {

// A menu bar draws no check mark of its own, so a checkable command there
// would hide its state: it gets a check box before its text.
class Menuestil final : public QProxyStyle {
  public:
    QSize sizeFromContents(ContentsType art, const QStyleOption *option, const QSize &groesse,
                           const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *maler,
                     const QWidget *widget) const override;

  private:
    static const QAction *ankreuzbar(const QStyleOption *option, const QWidget *widget);
    int kastenbreite(const QWidget *widget) const;
};

} // namespace rimbel
