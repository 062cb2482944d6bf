#pragma once

#include <utility>

#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <QtTest>

// One Tab moves one control: starting from the focused first stop, Tab goes
// once round `stopps` and back to the first, Shift+Tab the same backwards.
// A stop is named by the child of `flaeche` that holds the focus.
inline void TabRundePruefen(QWidget *flaeche, const QStringList &stopps)
{
    const auto steuerelement = [flaeche] {
        QWidget *w = QApplication::focusWidget();
        while (w && w->parentWidget() != flaeche)
            w = w->parentWidget();
        return w ? w->objectName() : QString();
    };
    const QStringList rueckwaerts(stopps.rbegin(), stopps.rend());
    for (const auto &[taste, rund] :
         {std::pair{Qt::Key_Tab, stopps + QStringList{stopps.front()}},
          std::pair{Qt::Key_Backtab, QStringList{stopps.front()} + rueckwaerts}}) {
        QStringList gesehen{steuerelement()};
        for (qsizetype i = 0; i < stopps.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), taste);
            gesehen << steuerelement();
        }
        QCOMPARE(gesehen, rund);
    }
}
