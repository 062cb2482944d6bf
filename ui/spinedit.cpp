#include "ui/spinedit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

namespace rimbel {

SpinEdit::SpinEdit(QWidget *parent) : QSpinBox(parent)
{
    // Read-only on the inner edit, not on the box: a read-only box would
    // refuse its arrows too.
    lineEdit()->setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setKeyboardTracking(false);
}

void SpinEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        QSpinBox::keyPressEvent(event);
        return;
    default:
        event->ignore();
        return;
    }
}

void SpinEdit::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

} // namespace rimbel
