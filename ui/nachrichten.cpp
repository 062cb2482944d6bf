#include "nachrichten.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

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

bool Nachrichtenfenster::frageAbbrechenVorgewaehlt(const QString &text, const QString &titel)
{
    QMessageBox box(QMessageBox::Question, titel, text, QMessageBox::Ok | QMessageBox::Cancel, eltern_);
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

QString Nachrichtenfenster::dateiZumOeffnen(const QString &titel, const QString &filter)
{
    return QFileDialog::getOpenFileName(eltern_, titel, QDir::currentPath(), filter);
}

QString Nachrichtenfenster::dateiZumSpeichern(const QString &titel, const QString &vorschlag,
                                              const QString &filter)
{
    return QFileDialog::getSaveFileName(eltern_, titel, QDir::current().filePath(vorschlag), filter);
}

} // namespace rimbel
