#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QLocalServer>
#include <QObject>
#include <QString>

#include "system/instanz.h"

class QLocalSocket;
class QLockFile;

namespace rimbel {

class Nachrichten;

// One window per data directory. The first start owns the directory: it holds
// the lock file for as long as it runs and answers later starts on the socket.
// A later start sends one line, "rimbel-fenster 1 start\n" or
// "rimbel-fenster 1 auto\n", waits for "ok\n" and ends; the owner passes the
// request on to its window.
class Einzelinstanz final : public QObject {
    Q_OBJECT
  public:
    enum class Start {
        Eigentuemer,  // this start owns the directory and opens the window
        Uebergeben,   // the running window took the request: end, status 0
        KeineAntwort, // a window owns the directory but did not answer in time
        OhneSchutz,   // the directory cannot be guarded (see fehler()); open anyway
    };

    explicit Einzelinstanz(QObject *parent = nullptr);
    ~Einzelinstanz() override;

    // Owns the directory or hands over to its owner, trying again until
    // `frist` is over: an owner may still be setting up, or ending.
    Start anmelden(const Instanzort &ort, bool autoStart, std::chrono::milliseconds frist);

    // The same for the working directory, with the messages for the user.
    // A value: this start ends with that status.
    std::optional<int> amArbeitsverzeichnisAnmelden(bool autoStart, Nachrichten &nachrichten);

    // Requests that came before there was a receiver are passed on when it is
    // set, as one: a plain start outweighs "-auto".
    void setzeEmpfaenger(std::function<void(bool autoStart)> empfaenger);
    // A start without "-auto" handed over before there was a receiver: the
    // window is wanted even when this start would end without one.
    bool fensterVerlangt() const { return wartend_ == Wartend::Start; }

    QString fehler() const { return fehler_; }

  private:
    enum class Wartend { Nichts, Auto, Start };

    Start zuhoeren(const Instanzort &ort, bool autoStart, std::chrono::steady_clock::time_point ende);
    static bool uebergeben(const QString &socket, bool autoStart, std::chrono::steady_clock::time_point ende);
    void verbindungAnnehmen();
    void lesen(QLocalSocket *verbindung);
    void anfrage(bool autoStart);

    std::unique_ptr<QLockFile> sperre_;
    // The directory, locked for as long as the window runs.
    std::optional<Ordnersperre> ordnerSperre_;
    QLocalServer server_;
    std::function<void(bool)> empfaenger_;
    Wartend wartend_ = Wartend::Nichts;
    QString fehler_;
};

} // namespace rimbel
