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
};

// The real thing: modal message boxes over `eltern`.
class Nachrichtenfenster final : public Nachrichten {
public:
    explicit Nachrichtenfenster(QWidget *eltern = nullptr) : eltern_(eltern) {}
    void setzeEltern(QWidget *eltern) { eltern_ = eltern; }

    void hinweis(const QString &text, const QString &titel) override;
    bool frage(const QString &text, const QString &titel) override;

private:
    QWidget *eltern_;
};

} // namespace rimbel
