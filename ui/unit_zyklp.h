#pragma once

#include <QMainWindow>

#include "serie.h"

class QButtonGroup;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace rimbel {

class Hauptfenster;

// The series window: adds weekly, monthly or every-N-days appointments to the
// main window's table in one go, and carries a short help text. It lives as
// long as the program and is only shown and hidden.
class TForm2 final : public QMainWindow {
    Q_OBJECT
  public:
    explicit TForm2(Hauptfenster &haupt, QWidget *parent = nullptr);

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

    QAction *zurck1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;
    QButtonGroup *Optionen = nullptr;
    QLineEdit *LabeledEdit1 = nullptr;
    QLineEdit *LabeledEdit2 = nullptr;
    QLineEdit *LabeledEdit3 = nullptr;
    QLineEdit *LabeledEdit4 = nullptr;
    QLabel *LabeledEdit1Label = nullptr;
    QLabel *LabeledEdit2Label = nullptr;
    QLabel *LabeledEdit3Label = nullptr;
    QLabel *LabeledEdit4Label = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QLabel *Label1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QLabel *RichEdit1 = nullptr;
    QLabel *RichEdit2 = nullptr;
    QLabel *Credits = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *Panel0 = nullptr;
    QLabel *Panel1 = nullptr;
};

} // namespace rimbel
