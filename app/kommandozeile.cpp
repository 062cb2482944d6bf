#include "app/kommandozeile.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include <getopt.h>

#include <cerrno>
#include <cstdio>

#include "data/kodierung.h"
#include "system/systemfehler.h"

namespace rimbel {

namespace {

// The sentence for a wrong value, or empty when the value is taken.
using Wertleser = std::string (*)(Aufruf &aufruf, const char *wert);

struct Option {
    const char *name;     // long name, without "--"
    char kurz;            // short letter, or 0
    const char *argument; // name of its value in the help, or nullptr for none
    // The mode the option chooses; Modus::Fenster for one that only refines
    // the mode named in `nurMit`.
    Modus modus;
    Modus nurMit;
    Wertleser lesen; // nullptr when it takes no value
    const char *hilfe;
};

std::string DatumLesen(Aufruf &aufruf, const char *wert)
{
    Tag tag = 0;
    if (!TextAlsDatum(wert, tag))
        return "--datum: '" + std::string(wert) + "' ist kein gültiges Datum (TT.MM.JJJJ oder JJJJ-MM-TT).";
    aufruf.datum = tag;
    return {};
}

std::string EinAusLesen(std::string &ziel, const char *option, const char *wert)
{
    const std::string_view w = wert;
    if (w != "ein" && w != "aus")
        return std::string(option) + " erwartet \"ein\" oder \"aus\", nicht '" + std::string(w) + "'.";
    ziel = w;
    return {};
}

std::string AutostartLesen(Aufruf &aufruf, const char *wert)
{
    return EinAusLesen(aufruf.autostart, "--autostart", wert);
}

std::string BenachrichtigungLesen(Aufruf &aufruf, const char *wert)
{
    return EinAusLesen(aufruf.benachrichtigung, "--benachrichtigung", wert);
}

std::string VerzeichnisLesen(Aufruf &aufruf, const char *wert)
{
    if (*wert == '\0')
        return "Der Verzeichnisname ist leer.";
    aufruf.verzeichnis = wert;
    return {};
}

std::string DateiLesen(Aufruf &aufruf, const char *wert)
{
    if (*wert == '\0')
        return "Der Dateiname ist leer.";
    aufruf.datei = wert;
    return {};
}

std::string OrdnerLesen(Aufruf &aufruf, const char *wert)
{
    if (*wert == '\0')
        return "Der Ordnername ist leer.";
    aufruf.datei = wert;
    return {};
}

// Every option in one place: getopt's table, the usage and the help are made
// from it. Man page and bash completion (app/) list the same options.
constexpr Option Optionen[] = {
    {"list", 0, nullptr, Modus::Liste, Modus::Fenster, nullptr,
     "zeigt die Erinnerungsliste im Terminal, ohne Fenster;\n"
     "die Datei wird dabei nicht verändert"},
    {"datum", 0, "DATUM", Modus::Fenster, Modus::Liste, DatumLesen,
     "mit --list: die Liste, wie sie an diesem Tag aussähe\n"
     "(TT.MM.JJJJ oder JJJJ-MM-TT)"},
    {"autostart", 0, "ein|aus", Modus::Autostart, Modus::Fenster, AutostartLesen,
     "ein: startet rimbel beim Anmelden mit -auto in diesem\n"
     "Verzeichnis; aus: nimmt diesen Start wieder heraus"},
    {"benachrichtigen", 0, nullptr, Modus::Benachrichtigen, Modus::Fenster, nullptr,
     "zeigt als Benachrichtigung auf dem Desktop, was heute\n"
     "ansteht, jeden Eintrag einmal am Tag; \"Anzeigen\" darin\n"
     "öffnet das Fenster"},
    {"verzeichnis", 0, "VERZEICHNIS", Modus::Fenster, Modus::Benachrichtigen, VerzeichnisLesen,
     "mit --benachrichtigen: das Verzeichnis von save.csv\n"
     "statt des aktuellen"},
    {"benachrichtigung", 0, "ein|aus", Modus::Benachrichtigung, Modus::Fenster, BenachrichtigungLesen,
     "ein: benachrichtigt täglich um 8 Uhr und kurz nach dem\n"
     "Anmelden über die Termine dieses Verzeichnisses (ein\n"
     "systemd-Timer); aus: nimmt den Timer wieder heraus"},
    {"import", 0, "DATEI", Modus::Import, Modus::Fenster, DateiLesen,
     "übernimmt Geburtstage aus einem Adressbuch (vCard) oder\n"
     "Termine aus einem Kalender (iCalendar) in save.csv"},
    {"export", 0, "DATEI", Modus::Export, Modus::Fenster, DateiLesen,
     "schreibt alle Einträge als iCalendar-Datei (- für die\n"
     "Standardausgabe); save.csv bleibt unverändert"},
    {"abgleich", 0, "ORDNER", Modus::Abgleich, Modus::Fenster, OrdnerLesen,
     "hält save.csv und einen Kalenderordner (vdir, etwa für\n"
     "vdirsyncer) in beiden Richtungen gleich und merkt sich\n"
     "den Ordner; fehlt er, wird er angelegt. Einen anderen\n"
     "als den gemerkten Ordner nimmt es nicht"},
    {"abgleich-wechseln", 0, "ORDNER", Modus::AbgleichWechseln, Modus::Fenster, OrdnerLesen,
     "wie --abgleich, wechselt aber bewusst vom gemerkten\n"
     "Kalenderordner zu ORDNER; der alte bleibt, wie er ist"},
    {"version", 0, nullptr, Modus::Version, Modus::Fenster, nullptr, "zeigt die Versionsnummer"},
    {"help", 'h', nullptr, Modus::Hilfe, Modus::Fenster, nullptr, "zeigt diesen Text"},
};

// getopt_long reports an option without a short letter by this value plus
// its index in the table.
constexpr int LangeKennung = 256;

const Option *OptionZu(int kennung)
{
    if (kennung >= LangeKennung && kennung < LangeKennung + static_cast<int>(std::size(Optionen)))
        return &Optionen[kennung - LangeKennung];
    for (const Option &o : Optionen)
        if (o.kurz != 0 && o.kurz == kennung)
            return &o;
    return nullptr;
}

std::string Lang(const Option &o)
{
    return std::string("--") + o.name;
}

std::string ModusOption(Modus modus)
{
    for (const Option &o : Optionen)
        if (o.modus == modus)
            return Lang(o);
    return {};
}

// The offending word as the user typed it, up to a '=' that getopt split off.
std::string Wort(const char *argument)
{
    const char *gleich = std::strchr(argument, '=');
    return gleich != nullptr && argument[0] == '-' && argument[1] == '-' ? std::string(argument, gleich)
                                                                         : std::string(argument);
}

// The options an abbreviation could mean, when it could mean more than one
// ("--abgl": --abgleich, --abgleich-wechseln); else empty.
std::string Mehrdeutig(const std::string &wort)
{
    if (wort.size() <= 2 || wort.compare(0, 2, "--") != 0)
        return {};
    std::string moegliche;
    int anzahl = 0;
    for (const Option &o : Optionen) {
        if (Lang(o).compare(0, wort.size(), wort) != 0)
            continue;
        moegliche += (anzahl++ > 0 ? ", " : "") + Lang(o);
    }
    return anzahl > 1 ? moegliche : std::string();
}

Aufruf Fehler(std::string text)
{
    Aufruf a;
    a.fehler = std::move(text);
    return a;
}

} // namespace

Aufruf AufrufLesen(int argc, char *const argv[])
{
    Aufruf aufruf;
    if (argc < 2)
        return aufruf;

    // Log-in entries run "<launcher> -auto". getopt would read it as the
    // short options a, u, t, o, so it is taken here, before getopt sees it.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "-auto") != 0)
            continue;
        if (argc != 2)
            return Fehler("-auto steht nur allein, ohne weitere Argumente.");
        aufruf.modus = Modus::Auto;
        return aufruf;
    }

    std::vector<option> tabelle;
    std::string kurz = ":"; // a missing value is reported as ':', not '?'
    for (std::size_t i = 0; i < std::size(Optionen); ++i) {
        const Option &o = Optionen[i];
        const int kennung = o.kurz != 0 ? o.kurz : LangeKennung + static_cast<int>(i);
        tabelle.push_back({o.name, o.lesen != nullptr ? required_argument : no_argument, nullptr, kennung});
        if (o.kurz != 0) {
            kurz += o.kurz;
            if (o.lesen != nullptr)
                kurz += ':';
        }
    }
    tabelle.push_back({nullptr, 0, nullptr, 0});

    // getopt keeps its position in globals; 0 starts it afresh, also for a
    // second call in the same process.
    optind = 0;
    opterr = 0;
    // The mode's option as typed, for the message when a second one follows.
    std::string modusWort;
    std::vector<const Option *> verfeinernd;
    int kennung = 0;
    while ((kennung = getopt_long(argc, argv, kurz.c_str(), tabelle.data(), nullptr)) != -1) {
        const char *wort = argv[optind - 1];
        if (kennung == ':') {
            const Option *o = OptionZu(optopt);
            return Fehler((o ? Lang(*o) : Wort(wort)) + " erwartet einen Wert" +
                          (o && o->argument ? std::string(": ") + o->argument : std::string()) + ".");
        }
        if (kennung == '?') {
            // getopt sets optopt to the option's value when a long option got
            // a value it does not take, to the letter for an unknown short
            // option, and to 0 for an unknown long one.
            if (const Option *o = OptionZu(optopt); o != nullptr)
                return Fehler(Lang(*o) + " erwartet keinen Wert.");
            if (optopt != 0)
                return Fehler(std::string("Unbekannte Option '-") + static_cast<char>(optopt) + "'.");
            if (const std::string moegliche = Mehrdeutig(Wort(wort)); !moegliche.empty())
                return Fehler("'" + Wort(wort) + "' ist mehrdeutig: " + moegliche + ".");
            return Fehler("Unbekannte Option '" + Wort(wort) + "'.");
        }
        const Option *o = OptionZu(kennung);
        if (o == nullptr)
            return Fehler("Unbekannte Option '" + Wort(wort) + "'.");
        if (o->lesen != nullptr) {
            if (std::string fehler = o->lesen(aufruf, optarg); !fehler.empty())
                return Fehler(std::move(fehler));
        }
        if (o->modus != Modus::Fenster) {
            if (aufruf.modus != Modus::Fenster && aufruf.modus != o->modus)
                return Fehler(modusWort + " und " + Lang(*o) + " lassen sich nicht zusammen angeben.");
            aufruf.modus = o->modus;
            modusWort = Lang(*o);
        } else {
            verfeinernd.push_back(o);
        }
    }
    if (optind < argc)
        return Fehler("Unerwartetes Argument '" + std::string(argv[optind]) + "'.");
    for (const Option *o : verfeinernd)
        if (o->nurMit != aufruf.modus)
            return Fehler(Lang(*o) + " gilt nur zusammen mit " + ModusOption(o->nurMit) + ".");
    return aufruf;
}

std::string Aufrufzeilen()
{
    std::string text = "Aufruf: rimbel [-auto]\n";
    for (const Option &o : Optionen) {
        if (o.modus == Modus::Fenster)
            continue;
        text += "       rimbel ";
        if (o.kurz != 0)
            text += std::string("-") + o.kurz + " | ";
        text += Lang(o);
        if (o.argument != nullptr)
            text += std::string(" ") + o.argument;
        for (const Option &v : Optionen)
            if (v.modus == Modus::Fenster && v.nurMit == o.modus)
                text += " [" + Lang(v) + (v.argument ? std::string(" ") + v.argument : std::string()) + "]";
        text += '\n';
    }
    return text;
}

std::string Hilfetext()
{
    struct Zeile {
        std::string aufruf;
        std::string hilfe;
    };
    std::vector<Zeile> zeilen = {
        {"(ohne Argument)", "öffnet das Programmfenster"},
        {"-auto", "öffnet das Fenster nur, wenn Termine zur Erinnerung\n"
                  "anstehen (z. B. im Autostart); sonst endet es sofort"},
    };
    for (const Option &o : Optionen) {
        std::string aufruf = o.kurz != 0 ? std::string("-") + o.kurz + ", " : std::string();
        aufruf += Lang(o);
        if (o.argument != nullptr)
            aufruf += std::string(" ") + o.argument;
        zeilen.push_back({aufruf, o.hilfe});
    }
    std::size_t breite = 0;
    for (const Zeile &z : zeilen)
        breite = std::max(breite, z.aufruf.size());

    std::string text = Aufrufzeilen() +
                       "\n"
                       "Erinnert an Termine und Geburtstage aus der Datei save.csv im aktuellen\n"
                       "Verzeichnis.\n"
                       "\n";
    const std::string einzug(2 + breite + 2, ' ');
    for (const Zeile &z : zeilen) {
        text += "  " + z.aufruf + std::string(breite + 2 - z.aufruf.size(), ' ');
        for (char c : z.hilfe) {
            text += c;
            if (c == '\n')
                text += einzug;
        }
        text += '\n';
    }
    text += "\nMehr dazu: man rimbel\n";
    return text;
}

std::string Versionstext()
{
    return "rimbel " RIMBEL_VERSION "\n";
}

std::string Anzeigbar(std::string_view text)
{
    std::string aus;
    aus.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t zeichen = 0;
        const std::size_t laenge = Utf8Zeichen(text, pos, zeichen);
        // A byte that is no valid UTF-8 is replaced too: a terminal in an
        // 8-bit mode reads a lone 0x9B as the start of an escape sequence.
        if (laenge == 0 || (zeichen < 0x20 && zeichen != '\t') || (zeichen >= 0x7F && zeichen <= 0x9F)) {
            aus += '?';
            pos += laenge == 0 ? 1 : laenge;
            continue;
        }
        aus.append(text, pos, laenge);
        pos += laenge;
    }
    return aus;
}

int Ausgeben(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "rimbel: Die Ausgabe konnte nicht geschrieben werden: %s\n",
                     SystemfehlerText(errno).c_str());
        return 1;
    }
    return 0;
}

} // namespace rimbel
