#include "ui/nachrichten.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace rimbel {

void Nachrichtenfenster::verstummen()
{
    stumm_ = true;
    // A message box closed by the window system gives its Escape answer
    // (Cancel, or OK where that is the only button); a file dialog is
    // rejected. Each returns once its nested event loop runs again.
    for (QWidget *offen = QApplication::activeModalWidget(); offen != nullptr;) {
        offen->close();
        QWidget *naechstes = QApplication::activeModalWidget();
        if (naechstes == offen)
            break;
        offen = naechstes;
    }
}

void Nachrichtenfenster::hinweis(const QString &text, const QString &titel)
{
    if (stumm_)
        return;
    QMessageBox::information(eltern_, titel, text, QMessageBox::Ok);
}

bool Nachrichtenfenster::frage(const QString &text, const QString &titel)
{
    if (stumm_)
        return false;
    return QMessageBox::question(eltern_, titel, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

bool Nachrichtenfenster::frageAbbrechenVorgewaehlt(const QString &text, const QString &titel)
{
    if (stumm_)
        return false;
    QMessageBox box(QMessageBox::Question, titel, text, QMessageBox::Ok | QMessageBox::Cancel, eltern_);
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

QString Nachrichtenfenster::dateiZumOeffnen(const QString &titel, const QString &filter)
{
    if (stumm_)
        return {};
    return QFileDialog::getOpenFileName(eltern_, titel, QDir::currentPath(), filter);
}

QString Nachrichtenfenster::dateiZumSpeichern(const QString &titel, const QString &vorschlag,
                                              const QString &filter)
{
    if (stumm_)
        return {};
    return QFileDialog::getSaveFileName(eltern_, titel, QDir::current().filePath(vorschlag), filter);
}

} // namespace rimbel
