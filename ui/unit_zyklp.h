#pragma once

#include <memory>

#include <QMainWindow>

#include "reminders/serie.h"

class QLabel;

namespace Ui {
class Form2;
}

namespace rimbel {

class Hauptfenster;

// The series window: adds weekly, monthly or every-N-days appointments to the
// main window's table in one go, and carries a short help text. It lives as
// long as the program and is only shown and hidden.
class TForm2 final : public QMainWindow {
    Q_OBJECT
  public:
    explicit TForm2(Hauptfenster &haupt, QWidget *parent = nullptr);
    ~TForm2() override;

    // The main window's menu command: reset and show over the main window.
    void Oeffnen();

    // Handlers. Each may raise the core's errors; the connections run them
    // through the general error handler.
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void zurck1Click();
    void RadioButton3Click();
    void LabeledEdit1Change();

    QString panelText(int panel) const;

  protected:
    // Closing from the system menu only hides: the window is reused.
    void closeEvent(QCloseEvent *event) override;

  private:
    void steuerelementeAnlegen();
    void verbinden();
    template <typename Handler> void ausfuehren(Handler &&handler);
    void nachVorne();

    Serienart gewaehlteArt() const;
    void heuteZeigen();
    void setzePanel(int panel, const QString &text);
    // Tab reaches the chosen option only; the arrow keys move among the three.
    void wahlAlsTabstopp();

    Hauptfenster &haupt_;
    std::unique_ptr<Ui::Form2> ui_;
    // The status bar's two panels.
    QLabel *Panel0 = nullptr;
    QLabel *Panel1 = nullptr;
};

} // namespace rimbel
