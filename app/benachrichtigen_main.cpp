// The notification program: `rimbel --benachrichtigen` runs here, so the
// launcher never loads libnotify, GLib and D-Bus. The launcher has already
// moved into the data directory; this program takes no arguments.
//
// It shows what is due today by the start list's rules, once a day per
// entry, and waits for the notification to close: its action "Anzeigen" (a
// click, or the button of that name) starts the window through the launcher,
// as a start by hand does.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include <libnotify/notify.h>

#include "app/kommandozeile.h"
#include "data/datendatei.h"
#include "data/fehler.h"
#include "data/uhr.h"
#include "faelle/faellig.h"
#include "reminders/benachrichtigung.h"
#include "system/dateien.h"
#include "system/installation.h"
#include "system/systemfehler.h"
#include "system/zeitplan.h"

namespace {

using namespace rimbel;

// A server that keeps notifications in a tray may never close them; the
// program still ends, and the timer can start it again the next day.
constexpr unsigned WartezeitSekunden = 8 * 60 * 60;

std::string Gelesen(const std::string &pfad)
{
    std::ifstream ein(pfad, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
}

bool Kann(const char *faehigkeit)
{
    GList *liste = notify_get_server_caps();
    bool gefunden = false;
    for (GList *l = liste; l != nullptr; l = l->next)
        gefunden = gefunden || std::strcmp(static_cast<const char *>(l->data), faehigkeit) == 0;
    g_list_free_full(liste, g_free);
    return gefunden;
}

std::string Textkoerper(const Benachrichtigungstext &text, bool markup)
{
    std::string koerper;
    for (const std::string &zeile : text.zeilen) {
        if (!koerper.empty())
            koerper += '\n';
        // Control characters from the file stay out; where the server reads
        // markup, '<' and '&' from the file must not become markup.
        const std::string sicher = Anzeigbar(zeile);
        if (markup) {
            gchar *maskiert = g_markup_escape_text(sicher.c_str(), -1);
            koerper += maskiert;
            g_free(maskiert);
        } else {
            koerper += sicher;
        }
    }
    return koerper;
}

struct Warten {
    GMainLoop *schleife = nullptr;
    std::optional<std::string> starter;
    bool anzeigen = false;
};

void FensterStarten(const std::string &starter, NotifyNotification *n)
{
    const pid_t kind = ::fork();
    if (kind != 0)
        return;
    // Its own session: the window stays when this program, or the service
    // that started it, ends.
    ::setsid();
#if defined(NOTIFY_CHECK_VERSION) && NOTIFY_CHECK_VERSION(0, 7, 10)
    // The token lets the desktop bring the new window to the front.
    if (const char *zeichen = notify_notification_get_activation_token(n); zeichen != nullptr) {
        ::setenv("XDG_ACTIVATION_TOKEN", zeichen, 1);
        ::setenv("DESKTOP_STARTUP_ID", zeichen, 1);
    }
#else
    (void)n;
#endif
    std::string programm = starter;
    char *argv[] = {programm.data(), nullptr};
    execv(programm.c_str(), argv);
    std::fprintf(stderr, "rimbel: %s konnte nicht gestartet werden: %s\n", Anzeigbar(programm).c_str(),
                 SystemfehlerText(errno).c_str());
    _exit(ExitFehler);
}

void Angeklickt(NotifyNotification *n, char *, gpointer daten)
{
    auto *w = static_cast<Warten *>(daten);
    w->anzeigen = true;
    if (w->starter)
        FensterStarten(*w->starter, n);
    else
        std::fprintf(stderr, "rimbel: Das Programm rimbel, das das Fenster öffnet, wurde nicht gefunden.\n");
    notify_notification_close(n, nullptr);
    g_main_loop_quit(w->schleife);
}

void Geschlossen(NotifyNotification *, gpointer daten)
{
    g_main_loop_quit(static_cast<Warten *>(daten)->schleife);
}

gboolean Abgelaufen(gpointer daten)
{
    g_main_loop_quit(static_cast<Warten *>(daten)->schleife);
    return G_SOURCE_REMOVE;
}

int Benachrichtigen()
{
    const Tag heute = Systemuhr().heute();
    std::vector<Erinnerungszeile> faellig;
    try {
        // The launcher took the remembered folders in before it started
        // this program.
        faellig = FaelligeZeilen(Faellig(Dateiname, heute, heute, {}, {}));
    } catch (const std::runtime_error &e) {
        // A date or number that does not convert, or a file that does not
        // read: as --list reports them.
        std::fprintf(stderr, "rimbel: %s\n", Anzeigbar(e.what()).c_str());
        return ExitDatenfehler;
    }
    if (faellig.empty())
        return 0;

    struct stat ordner {};
    if (::stat(".", &ordner) != 0) {
        std::fprintf(stderr, "rimbel: Das aktuelle Verzeichnis ist nicht lesbar: %s\n",
                     SystemfehlerText(errno).c_str());
        return ExitFehler;
    }
    const std::string vermerkDatei = VermerkDatei(ordner.st_dev, ordner.st_ino);
    Tagesvermerk vermerk = VermerkLesen(Gelesen(vermerkDatei));
    const std::vector<Erinnerungszeile> neu = NochNichtGemeldet(vermerk, heute, faellig);
    if (neu.empty())
        return 0;

    if (!notify_init("rimbel")) {
        std::fprintf(stderr, "rimbel: Die Benachrichtigung ließ sich nicht vorbereiten.\n");
        return ExitFehler;
    }
    // Asking the server first tells "no session bus" and "no server" apart
    // from a notification that was refused.
    char *servername = nullptr;
    if (!notify_get_server_info(&servername, nullptr, nullptr, nullptr)) {
        std::fprintf(stderr, "rimbel: Keine Benachrichtigung möglich: Es läuft kein Benachrichtigungsdienst "
                             "(oder es gibt keinen D-Bus der Sitzung). Die Erinnerungen im Terminal zeigt: "
                             "rimbel --list\n");
        notify_uninit();
        return ExitFehler;
    }
    g_free(servername);

    const Benachrichtigungstext text = BenachrichtigungVerfassen(neu, heute);
    NotifyNotification *n =
        notify_notification_new(text.titel.c_str(), Textkoerper(text, Kann("body-markup")).c_str(), "rimbel");
    notify_notification_set_hint_string(n, "desktop-entry", "rimbel");

    Warten warten;
    warten.schleife = g_main_loop_new(nullptr, FALSE);
    const std::string eigenerPfad = EigenerPfad();
    if (!eigenerPfad.empty())
        warten.starter = ErsterAusfuehrbarer(StarterKandidaten(Verzeichnis(eigenerPfad)));
    const bool aktionen = Kann("actions");
    if (aktionen) {
        // A click on the notification, and a button of its own: servers show
        // no button for the default action, and some offer no click.
        notify_notification_add_action(n, "default", "Anzeigen", Angeklickt, &warten, nullptr);
        notify_notification_add_action(n, "anzeigen", "Anzeigen", Angeklickt, &warten, nullptr);
    }
    g_signal_connect(n, "closed", G_CALLBACK(Geschlossen), &warten);

    int ergebnis = 0;
    GError *fehler = nullptr;
    if (!notify_notification_show(n, &fehler)) {
        std::fprintf(stderr, "rimbel: Die Benachrichtigung wurde nicht angenommen: %s\n",
                     Anzeigbar(fehler != nullptr ? fehler->message : "").c_str());
        g_clear_error(&fehler);
        ergebnis = ExitFehler;
    } else {
        // Recorded once shown: a notification that failed is tried again.
        try {
            VerzeichnisseAnlegen(ZustandsVerzeichnis());
            AtomarErsetzen(vermerkDatei, {VermerkText(vermerk)});
        } catch (const std::exception &e) {
            std::fprintf(stderr, "rimbel: Was heute gemeldet wurde, ließ sich nicht festhalten: %s\n",
                         Anzeigbar(e.what()).c_str());
            ergebnis = ExitFehler;
        }
        if (aktionen) {
            g_timeout_add_seconds(WartezeitSekunden, Abgelaufen, &warten);
            g_main_loop_run(warten.schleife);
        }
    }
    g_object_unref(n);
    g_main_loop_unref(warten.schleife);
    notify_uninit();
    return ergebnis;
}

} // namespace

int main()
{
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return Benachrichtigen();
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "rimbel: Für die Benachrichtigung reicht der Arbeitsspeicher nicht.\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "rimbel: Unerwarteter Fehler: %s\n", Anzeigbar(e.what()).c_str());
    }
    return ExitFehler;
}
