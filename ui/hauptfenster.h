#pragma once

#include <functional>

class QWidget;

namespace rimbel {

class Nachrichten;
class Uhr;
class ZellTabelle;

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
    virtual const ZellTabelle &termine() const = 0;
    virtual const ZellTabelle &basiskoepfe() const = 0;
    // Runs `aenderung` on the appointment table; the views follow even when
    // it throws part-way (the exception is passed on).
    virtual void termineAendern(const std::function<void(ZellTabelle &)> &aenderung) = 0;
    // Writes the appointment table to the data file the safe way; throws
    // Dateifehler when it could not be written.
    virtual void termineSpeichern() = 0;
    virtual Nachrichten &nachrichten() = 0;
    virtual const Uhr &uhr() const = 0;
};

} // namespace rimbel
