// The window program: the main window and the hidden series window.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSocketNotifier>

#include "data/uhr.h"
#include "system/anzeige.h"
#include "ui/einzelinstanz.h"
#include "ui/gemeinsam.h"
#include "ui/nachrichten.h"
#include "ui/unit_rimbelp.h"

namespace {

int endeRohr[2] = {-1, -1};

void EndeSignal(int)
{
    const char c = 1;
    if (::write(endeRohr[1], &c, 1) < 0) {
    }
}

// Log-out sends SIGTERM (a terminal SIGHUP, Ctrl+C SIGINT): the window ends
// as if closed, through the event loop, so the lock and the socket of the
// directory are removed and nothing is written. The pipe is read empty each
// time: a notifier left readable fires again at once, and while a message
// box runs its own loop that is a busy loop.
void BeendenBeiSignal(std::function<void()> beenden)
{
    if (::pipe2(endeRohr, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *melder = new QSocketNotifier(endeRohr[0], QSocketNotifier::Read, qApp);
    QObject::connect(melder, &QSocketNotifier::activated, qApp, [beenden = std::move(beenden)] {
        char puffer[64];
        while (::read(endeRohr[0], puffer, sizeof puffer) > 0) {
        }
        beenden();
    });
    struct sigaction aktion {};
    aktion.sa_handler = EndeSignal;
    sigemptyset(&aktion.sa_mask);
    aktion.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &aktion, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    // A save that hits the file size limit must fail with a message, not kill
    // the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);

    if (!rimbel::AnzeigeVorhanden()) {
        std::fputs("rimbel: Keine grafische Anzeige gefunden (DISPLAY und WAYLAND_DISPLAY sind leer); "
                   "die Erinnerungen zeigt auch \"rimbel --list\" im Terminal.\n",
                   stderr);
        return 2;
    }

    QApplication app(argc, argv);
    rimbel::Nachrichtenfenster nachrichten;
    // A signal may come while a message box of the start-up waits for an
    // answer, before the main loop runs (quit() does nothing then): the box
    // closes unanswered, nothing further is asked, and the start stops
    // before the window is shown.
    BeendenBeiSignal([&nachrichten] {
        nachrichten.verstummen();
        QApplication::quit();
    });
    // No display name: Qt would append it to every window title, and the main
    // window's caption is fixed. The task bar finds the name and icon through
    // the installed rimbel.desktop.
    QApplication::setApplicationName(QStringLiteral("rimbel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("rimbel"));
    rimbel::QtUebersetzungLaden();
    Q_INIT_RESOURCE(ressourcen);
    QIcon symbol;
    symbol.addFile(QStringLiteral(":/rimbel/icons/rimbel-16.png"));
    symbol.addFile(QStringLiteral(":/rimbel/icons/rimbel-32.png"));
    symbol.addFile(QStringLiteral(":/rimbel/icons/rimbel-64.png"));
    QApplication::setWindowIcon(symbol);

    const rimbel::Systemuhr uhr;
    // The launcher read the options and passes "-auto" on as the only
    // argument.
    const rimbel::Startart start = argc >= 2 && std::strcmp(argv[1], "-auto") == 0
                                       ? rimbel::Startart::Anmeldung
                                       : rimbel::Startart::Normal;
    // One window per data directory: a second start hands over and ends.
    rimbel::Einzelinstanz instanz;
    if (const std::optional<int> status =
            instanz.amArbeitsverzeichnisAnmelden(start == rimbel::Startart::Anmeldung, nachrichten))
        return *status;
    rimbel::TForm1 form1(uhr, nachrichten, start);
    if (nachrichten.stumm() || (form1.beendenAngefordert() && !instanz.fensterVerlangt()))
        return 0;
    nachrichten.setzeEltern(&form1);
    form1.zeigen();
    instanz.setzeEmpfaenger([&form1](bool autoStart) { form1.nachVorne(autoStart); });

    // For the documentation and the start-up measurement: save a picture of
    // the window once it is shown, then end.
    if (const char *foto = std::getenv("RIMBEL_FOTO"); foto != nullptr && *foto != '\0') {
        QApplication::processEvents();
        return form1.grab().save(QString::fromLocal8Bit(foto)) ? 0 : 1;
    }
    return QApplication::exec();
}
