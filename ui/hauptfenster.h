#pragma once

#include <functional>

class QWidget;

namespace rimbel {

class Nachrichten;
class Terminbuch;
class Uhr;

// What the series window needs from the main window. TForm1 implements it;
// tests of the series window use a small stand-in.
class Hauptfenster {
public:
    virtual ~Hauptfenster() = default;

    // Caption, position and size are read from here.
    virtual QWidget *fenster() = 0;
    // The days setting (SpinEdit1).
    virtual int tage() const = 0;
    virtual int sortModus() const = 0;
    virtual const Terminbuch &buch() const = 0;
    // Carries out one command of the appointment book; the views follow even
    // when it throws (the exception is passed on).
    virtual void buchAendern(const std::function<void(Terminbuch &)> &befehl) = 0;
    virtual Nachrichten &nachrichten() = 0;
    virtual const Uhr &uhr() const = 0;
};

} // namespace rimbel
