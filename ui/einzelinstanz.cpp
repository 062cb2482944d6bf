#include "ui/einzelinstanz.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include "system/installation.h"
#include "ui/nachrichten.h"

namespace rimbel {

namespace {

using Uhrzeit = std::chrono::steady_clock;

constexpr QByteArrayView StartZeile = "rimbel-fenster 1 start\n";
constexpr QByteArrayView AutoZeile = "rimbel-fenster 1 auto\n";
constexpr QByteArrayView Antwort = "ok\n";
constexpr qint64 LaengsteZeile = 64;
// A start that connects but sends no line does not keep its connection.
constexpr int LeseFristMs = 2000;
// Time for an owner that is still loading its file, or busy; the login
// start and a start by hand can come together.
constexpr std::chrono::seconds UebergabeFrist(20);

int RestMs(Uhrzeit::time_point ende)
{
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - Uhrzeit::now()).count();
    return static_cast<int>(std::clamp<long long>(rest, 1, 60 * 1000));
}

} // namespace

Einzelinstanz::Einzelinstanz(QObject *parent) : QObject(parent)
{
    connect(&server_, &QLocalServer::newConnection, this, &Einzelinstanz::verbindungAnnehmen);
}

Einzelinstanz::~Einzelinstanz()
{
    // The socket goes before the lock, so the next owner never finds a live
    // socket of ours.
    server_.close();
    if (sperre_)
        sperre_->unlock();
}

Einzelinstanz::Start Einzelinstanz::anmelden(const Instanzort &ort, bool autoStart,
                                             std::chrono::milliseconds frist)
{
    const auto ende = Uhrzeit::now() + frist;
    const QString socket = QFile::decodeName(QByteArray::fromStdString(ort.socket));
    sperre_ = std::make_unique<QLockFile>(QFile::decodeName(QByteArray::fromStdString(ort.sperre)));
    // An owner may run for days; only a lock whose process is gone is stale.
    sperre_->setStaleLockTime(0);
    for (;;) {
        if (sperre_->tryLock(0))
            return zuhoeren(ort, autoStart, ende);
        if (sperre_->error() != QLockFile::LockFailedError) {
            fehler_ = QStringLiteral("Die Sperrdatei %1 lässt sich nicht anlegen.").arg(sperre_->fileName());
            return Start::OhneSchutz;
        }
        if (uebergeben(socket, autoStart, ende))
            return Start::Uebergeben;
        if (Uhrzeit::now() >= ende)
            return Start::KeineAntwort;
        // The owner is between its lock and its socket, or ending.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

Einzelinstanz::Start Einzelinstanz::zuhoeren(const Instanzort &ort, bool autoStart, Uhrzeit::time_point ende)
{
    const QString socket = QFile::decodeName(QByteArray::fromStdString(ort.socket));
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socket) && server_.serverError() == QAbstractSocket::AddressInUseError) {
        // Qt replaces a leftover socket file itself when it sets the access
        // rights; should listen refuse one anyway: it answers only for an
        // owner that lost its lock file, else it is left by a killed owner.
        if (uebergeben(socket, autoStart, ende)) {
            sperre_->unlock();
            return Start::Uebergeben;
        }
        QLocalServer::removeServer(socket);
        server_.listen(socket);
    }
    if (!server_.isListening()) {
        // Without the socket nobody could hand over: leave the directory free.
        fehler_ =
            QStringLiteral("Der Socket %1 lässt sich nicht anlegen: %2").arg(socket, server_.errorString());
        sperre_->unlock();
        return Start::OhneSchutz;
    }
    return Start::Eigentuemer;
}

bool Einzelinstanz::uebergeben(const QString &socket, bool autoStart, Uhrzeit::time_point ende)
{
    QLocalSocket verbindung;
    verbindung.connectToServer(socket);
    if (!verbindung.waitForConnected(RestMs(ende)))
        return false;
    const QByteArrayView zeile = autoStart ? AutoZeile : StartZeile;
    verbindung.write(zeile.data(), zeile.size());
    if (!verbindung.waitForBytesWritten(RestMs(ende)))
        return false;
    while (verbindung.bytesAvailable() < Antwort.size() && Uhrzeit::now() < ende)
        if (!verbindung.waitForReadyRead(RestMs(ende)))
            break;
    // No answer: the owner ended before it read the line.
    return verbindung.read(Antwort.size()) == Antwort;
}

void Einzelinstanz::verbindungAnnehmen()
{
    while (QLocalSocket *verbindung = server_.nextPendingConnection()) {
        connect(verbindung, &QLocalSocket::disconnected, verbindung, &QObject::deleteLater);
        connect(verbindung, &QLocalSocket::readyRead, this, [this, verbindung] { lesen(verbindung); });
        QTimer::singleShot(LeseFristMs, verbindung, [verbindung] { verbindung->abort(); });
        lesen(verbindung);
    }
}

void Einzelinstanz::lesen(QLocalSocket *verbindung)
{
    if (!verbindung->canReadLine()) {
        if (verbindung->bytesAvailable() > LaengsteZeile)
            verbindung->abort();
        return;
    }
    const QByteArray zeile = verbindung->readLine(LaengsteZeile + 1);
    if (zeile != StartZeile && zeile != AutoZeile) {
        verbindung->abort();
        return;
    }
    verbindung->write(Antwort.data(), Antwort.size());
    verbindung->disconnectFromServer();
    anfrage(zeile == AutoZeile);
}

void Einzelinstanz::anfrage(bool autoStart)
{
    if (!empfaenger_) {
        if (!autoStart)
            wartend_ = Wartend::Start;
        else if (wartend_ == Wartend::Nichts)
            wartend_ = Wartend::Auto;
        return;
    }
    try {
        empfaenger_(autoStart);
    } catch (const std::exception &) {
        // Not worth ending the program for: the window stays where it is.
    }
}

void Einzelinstanz::setzeEmpfaenger(std::function<void(bool autoStart)> empfaenger)
{
    empfaenger_ = std::move(empfaenger);
    const Wartend wartend = std::exchange(wartend_, Wartend::Nichts);
    if (wartend != Wartend::Nichts)
        anfrage(wartend == Wartend::Auto);
}

std::optional<int> Einzelinstanz::amArbeitsverzeichnisAnmelden(bool autoStart, Nachrichten &nachrichten)
{
    Start start = Start::OhneSchutz;
    try {
        const std::string schluessel = OrdnerSchluessel(Arbeitsverzeichnis());
        const Instanzort ort =
            InstanzortFuer(schluessel, Laufzeitverzeichnis(std::getenv("XDG_RUNTIME_DIR"), ::getuid()));
        start = anmelden(ort, autoStart, UebergabeFrist);
        if (start == Start::Eigentuemer) {
            ordnerSperre_ = OrdnerSperren(schluessel, Sperrverzeichnis(::getuid()));
            if (!ordnerSperre_) {
                server_.close();
                sperre_->unlock();
                start = Start::KeineAntwort;
            }
        }
    } catch (const std::exception &e) {
        fehler_ = QString::fromStdString(e.what());
    }
    switch (start) {
    case Start::Eigentuemer:
        return std::nullopt;
    case Start::Uebergeben:
        return 0;
    case Start::KeineAntwort:
        nachrichten.hinweis(QStringLiteral("Für dieses Verzeichnis ist schon ein rimbel-Fenster offen, es "
                                           "antwortet aber nicht.\nEin neues Fenster öffnet sich erst, wenn "
                                           "jenes beendet ist."),
                            QStringLiteral("rimbel"));
        return 1;
    case Start::OhneSchutz:
        break;
    }
    // The window opens all the same; a second start could then open another.
    std::fprintf(stderr, "rimbel: Ein zweiter Start für dieses Verzeichnis findet dieses Fenster nicht: %s\n",
                 fehler_.toLocal8Bit().constData());
    return std::nullopt;
}

} // namespace rimbel
