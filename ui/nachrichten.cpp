#include "nachrichten.h"

#include <QMessageBox>

namespace rimbel {

void Nachrichtenfenster::hinweis(const QString &text, const QString &titel)
{
    QMessageBox::information(eltern_, titel, text, QMessageBox::Ok);
}

bool Nachrichtenfenster::frage(const QString &text, const QString &titel)
{
    return QMessageBox::question(eltern_, titel, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

} // namespace rimbel
