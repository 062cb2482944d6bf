#pragma once

#include <QString>

class QWidget;

namespace rimbel {

// Every message box of the program goes through here, so tests can answer
// them in advance and read what was shown.
class Nachrichten {
  public:
    virtual ~Nachrichten() = default;

    // Text with the OK button.
    virtual void hinweis(const QString &text, const QString &titel) = 0;
    // Text with OK and Cancel; true when OK was pressed.
    virtual bool frage(const QString &text, const QString &titel) = 0;
    // The same with Cancel as the default button, for a question whose "yes"
    // cannot be taken back.
    virtual bool frageAbbrechenVorgewaehlt(const QString &text, const QString &titel)
    {
        return frage(text, titel);
    }
    // A file to read or to write, chosen in a dialog; empty when cancelled.
    virtual QString dateiZumOeffnen(const QString &titel, const QString &filter)
    {
        Q_UNUSED(titel);
        Q_UNUSED(filter);
        return {};
    }
    virtual QString dateiZumSpeichern(const QString &titel, const QString &vorschlag, const QString &filter)
    {
        Q_UNUSED(titel);
        Q_UNUSED(vorschlag);
        Q_UNUSED(filter);
        return {};
    }
};

// The real thing: modal message boxes over `eltern`.
class Nachrichtenfenster final : public Nachrichten {
  public:
    explicit Nachrichtenfenster(QWidget *eltern = nullptr) : eltern_(eltern) {}
    void setzeEltern(QWidget *eltern) { eltern_ = eltern; }

    // The program is being ended from outside (log-out): the box or dialog
    // that is open closes as if cancelled, and from now on nothing is shown
    // or asked; every question is answered no.
    void verstummen();
    bool stumm() const { return stumm_; }

    void hinweis(const QString &text, const QString &titel) override;
    bool frage(const QString &text, const QString &titel) override;
    bool frageAbbrechenVorgewaehlt(const QString &text, const QString &titel) override;
    QString dateiZumOeffnen(const QString &titel, const QString &filter) override;
    QString dateiZumSpeichern(const QString &titel, const QString &vorschlag, const QString &filter) override;

  private:
    QWidget *eltern_;
    bool stumm_ = false;
};

} // namespace rimbel
