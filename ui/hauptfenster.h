#pragma once

#include <functional>

#include "ansicht/fensterhinweis.h"

class QWidget;

namespace rimbel {

class Hauptansicht;
class Nachrichten;
class Uhr;

// What the series window needs from the main window. TForm1 implements it;
// tests of the series window use a small stand-in.
class Hauptfenster {
public:
    virtual ~Hauptfenster() = default;

    // Caption, position and size are read from here.
    virtual QWidget *fenster() = 0;
    // The main window's view state: the series goes into the book through
    // its commands.
    virtual Hauptansicht &ansicht() = 0;
    // Carries out a command that changes the view state; the main window
    // shows what it changed and what the command has to tell, the folders'
    // news last (the exception is passed on).
    virtual void ansichtAendern(const std::function<Fensterergebnis<Fensterhinweise>()> &befehl) = 0;
    virtual Nachrichten &nachrichten() = 0;
    virtual const Uhr &uhr() const = 0;
};

} // namespace rimbel
