#include "faelle/austauschfaelle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <exception>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string_view>

#include "abgleich/adressbuch.h"
#include "abgleich/adressbuchstand.h"
#include "abgleich/vdirabgleich.h"
#include "austausch/austausch.h"
#include "buch/terminbuch.h"
#include "data/fehler.h"
#include "data/uhr.h"
#include "system/dateien.h"
#include "system/installation.h"
#include "system/systemfehler.h"

namespace rimbel {

namespace {

// Whether the file begins as an iCalendar file does (a byte-order mark and
// blank lines before it allowed).
bool IstKalenderdatei(const std::string &pfad)
{
    Dateihandle h(::open(pfad.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (h.fd() < 0)
        return false;
    char kopf[256];
    const ssize_t n = ::read(h.fd(), kopf, sizeof kopf);
    if (n <= 0)
        return false;
    std::string_view text(kopf, static_cast<size_t>(n));
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n' || text.front() == ' '))
        text.remove_prefix(1);
    constexpr std::string_view Anfang = "BEGIN:VCALENDAR";
    if (text.size() < Anfang.size())
        return false;
    for (size_t i = 0; i < Anfang.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != Anfang[i])
            return false;
    return true;
}

// Without a data file the list starts empty: the window's first entry is
// neither exported nor mixed into an import.
Terminbuch Geladen(const std::string &datei, const Uhr &uhr)
{
    Terminbuch buch(datei);
    buch.laden(uhr.heute());
    buch.ohneErstenTermin();
    return buch;
}

// A program that rewrote the file in place while the command saved may still
// be writing into the file the save replaced: what it writes is taken over
// before the command ends, as nobody else would. Then what could still undo
// the command's steps (`warnungen`) and this one is said.
void NachlaufAbwarten(Terminbuch &buch, Fallbericht &bericht, std::vector<std::string> warnungen)
{
    for (std::string &w : buch.nachlaufUebernehmen(NachlaufGrenzeMs).warnungen)
        warnungen.push_back(std::move(w));
    for (const std::string &w : warnungen)
        bericht.meldungen.push_back({"Warnung: " + w});
}

// A calendar folder that follows the book's steps. What its mirrors had to
// tell (the last word counts) is said after the step: the entries are in
// the data file either way, so it is not an error.
class Ordnerfolge {
  public:
    Ordnerfolge(Terminbuch &buch, const Uhr &uhr)
        : begleiter_(buch, uhr, [this](const std::string &meldung) { meldung_ = meldung; })
    {
    }
    void melden(Fallbericht &bericht) const
    {
        if (!meldung_.empty())
            bericht.meldungen.push_back({meldung_});
    }

  private:
    std::string meldung_;
    Vdirbegleiter begleiter_;
};

std::string Absolut(const std::string &ordner)
{
    std::filesystem::path p(ordner);
    if (p.is_relative())
        p = std::filesystem::path(Arbeitsverzeichnis()) / p;
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Checked before anything is written; true when the folder must be made.
bool OrdnerPruefen(const std::string &ordner)
{
    struct stat st {};
    if (::stat(ordner.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw Dateifehler("'" + ordner + "' ist kein Ordner, sondern " + Dateiartname(st.st_mode) + ".");
        if (::access(ordner.c_str(), R_OK | W_OK | X_OK) != 0)
            throw Dateifehler("Im Ordner '" + ordner + "' darf nicht gelesen und geschrieben werden: " +
                              SystemfehlerText(errno) + ".");
        return false;
    }
    if (errno != ENOENT)
        throw Dateifehler("Der Ordner '" + ordner + "' ist nicht erreichbar: " + SystemfehlerText(errno) +
                          ".");
    const std::string oben = Verzeichnis(ordner);
    if (::stat(oben.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(oben.c_str(), W_OK | X_OK) != 0)
        throw Dateifehler("Der Ordner '" + ordner + "' kann nicht angelegt werden: '" + oben +
                          "' ist kein Ordner, in dem geschrieben werden darf.");
    return true;
}

bool DerselbeOrdner(const std::string &a, const std::string &b)
{
    if (a == b)
        return true;
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void GemerktenOrdnerPruefen(const std::string &datei, const std::string &ordner)
{
    const std::string gemerkt = GemerkterOrdner(datei);
    if (gemerkt.empty() || DerselbeOrdner(gemerkt, ordner))
        return;
    throw Dateifehler(datei + " wird schon mit dem Kalenderordner '" + gemerkt +
                      "' abgeglichen, nicht mit '" + ordner +
                      "'; es wurde nichts verändert. Wer bewusst zu diesem Ordner wechseln will, ruft auf: "
                      "rimbel --abgleich-wechseln '" +
                      ordner + "'");
}

// Why the address book's folder cannot be read, or empty.
std::string AdressbuchordnerFehler(const std::string &ordner)
{
    struct stat st {};
    if (::stat(ordner.c_str(), &st) != 0)
        return SystemfehlerText(errno);
    if (!S_ISDIR(st.st_mode))
        return "er ist kein Ordner, sondern " + Dateiartname(st.st_mode);
    if (::access(ordner.c_str(), R_OK | X_OK) != 0)
        return SystemfehlerText(errno);
    return {};
}

} // namespace

Schrittergebnis<Dublettenpruefung> DateiImportieren(Terminbuch &buch, const std::string &pfad, Tag heute)
{
    return buch.importieren(ImportAusDatei(pfad, heute));
}

std::string KalenderText(const Terminbuch &buch, std::time_t jetzt)
{
    return KalenderExportieren(buch.termine().eintraege(), jetzt);
}

void KalenderSchreiben(const Terminbuch &buch, const std::string &pfad, std::time_t jetzt)
{
    // The calendar replaces only a calendar, an empty file or nothing: a
    // slip of the name must not cost the data file or any other document.
    struct stat ziel {
    }, daten{};
    if (::stat(pfad.c_str(), &ziel) == 0) {
        if (::stat(buch.datei().c_str(), &daten) == 0 && ziel.st_dev == daten.st_dev &&
            ziel.st_ino == daten.st_ino)
            throw Unausfuehrbar("'" + pfad +
                                "' ist die Datendatei der Termine; der Kalender wird nicht über sie "
                                "geschrieben. Bitte einen anderen Dateinamen wählen.");
        if (S_ISREG(ziel.st_mode) && ziel.st_size > 0 && !IstKalenderdatei(pfad))
            throw Unausfuehrbar("'" + pfad +
                                "' ist keine iCalendar-Datei und wird nicht überschrieben. Bitte einen "
                                "anderen Dateinamen wählen.");
    }
    AtomarErsetzen(pfad, {KalenderText(buch, jetzt)});
}

Fallbericht Importieren(const std::string &datei, const std::string &pfad, const Uhr &uhr)
{
    Fallbericht bericht;
    Terminbuch buch = Geladen(datei, uhr);
    // A remembered calendar folder gets the new entries with the same step.
    const Ordnerfolge kalenderordner(buch, uhr);
    Schrittergebnis<Dublettenpruefung> import = DateiImportieren(buch, pfad, uhr.heute());
    // The entries are in the data file either way: what could still undo
    // them, or a calendar folder that did not follow, is said, not an error.
    NachlaufAbwarten(buch, bericht, std::move(import.warnungen));
    kalenderordner.melden(bericht);
    bericht.ausgabe = Falltext{DublettenText(import.wert)};
    return bericht;
}

Fallbericht Exportieren(const std::string &datei, const std::string &pfad, const Uhr &uhr)
{
    Fallbericht bericht;
    const Terminbuch buch = Geladen(datei, uhr);
    const std::time_t jetzt = uhr.jetzt();
    if (pfad == "-") {
        bericht.ausgabe = Falltext{KalenderText(buch, jetzt), Textform::Roh};
        return bericht;
    }
    // The data file was read: what fails now is the output, as when standard
    // output cannot be written.
    try {
        KalenderSchreiben(buch, pfad, jetzt);
    } catch (const std::runtime_error &e) {
        bericht.meldungen.push_back({e.what()});
        bericht.ausgang = Ausgang::Fehler;
    }
    return bericht;
}

Fallbericht KalenderordnerSetzen(const std::string &datei, const std::string &angabe, bool wechseln,
                                 const Uhr &uhr)
{
    Fallbericht bericht;
    const std::string ordner = Absolut(angabe);
    bool anlegen = false;
    try {
        if (!wechseln)
            GemerktenOrdnerPruefen(datei, ordner);
        anlegen = OrdnerPruefen(ordner);
    } catch (const Dateifehler &e) {
        bericht.meldungen.push_back({e.what()});
        bericht.ausgang = Ausgang::Aufruffehler;
        return bericht;
    }
    Terminbuch buch = Geladen(datei, uhr);
    if (anlegen && ::mkdir(ordner.c_str(), 0700) != 0)
        throw Dateifehler("Der Ordner '" + ordner +
                          "' konnte nicht angelegt werden: " + SystemfehlerText(errno) + ".");
    try {
        const Spiegelbericht spiegel = Spiegeln(buch, ordner, uhr.heute(), uhr.jetzt());
        NachlaufAbwarten(buch, bericht, spiegel.warnungen);
        bericht.ausgabe = Falltext{BerichtText(spiegel), Textform::Zeilen};
        return bericht;
    } catch (...) {
        // Nothing half done: a folder made for this call goes again.
        if (anlegen)
            ::rmdir(ordner.c_str());
        throw;
    }
}

Fallbericht AdressbuchSetzen(const std::string &datei, const std::string &angabe, const Uhr &uhr)
{
    Fallbericht bericht;
    if (angabe == "aus") {
        const std::string gemerkt = GemerktesAdressbuch(datei);
        if (!AdressbuchVergessen(datei))
            bericht.ausgabe = Falltext{datei + " folgte keinem Adressbuch.", Textform::Zeilen};
        else
            bericht.ausgabe = Falltext{datei + " folgt dem Adressbuch " + gemerkt +
                                           " nicht mehr; seine Geburtstage bleiben als eigene Einträge.",
                                       Textform::Zeilen};
        return bericht;
    }
    const std::string ordner = Absolut(angabe);
    if (const std::string grund = AdressbuchordnerFehler(ordner); !grund.empty()) {
        bericht.meldungen.push_back({"Der Adressbuchordner '" + ordner +
                                     "' lässt sich nicht lesen: " + grund + ". Es wurde nichts verändert."});
        bericht.ausgang = Ausgang::Aufruffehler;
        return bericht;
    }
    Terminbuch buch = Geladen(datei, uhr);
    // A remembered calendar folder gets the new birthdays with the same step.
    const Ordnerfolge kalenderordner(buch, uhr);
    const Adressbuchbericht gelesen = AdressbuchEinlesen(buch, ordner, uhr.heute());
    NachlaufAbwarten(buch, bericht, gelesen.warnungen);
    kalenderordner.melden(bericht);
    bericht.ausgabe = Falltext{AdressbuchText(gelesen) + "\n" + AdressbuchRegel(), Textform::Zeilen};
    return bericht;
}

Fallbericht GemerkteOrdnerEinnehmen(const std::string &datei, const Uhr &uhr,
                                    const std::function<void(const Terminbuch &)> &danach)
{
    Fallbericht bericht;
    try {
        std::string adressbuch;
        try {
            adressbuch = AdressbuchNoetig(datei) ? GemerktesAdressbuch(datei) : std::string();
        } catch (const std::exception &e) {
            bericht.meldungen.push_back({std::string("Das Adressbuch wurde nicht eingelesen: ") + e.what()});
        }
        const std::string ordner = GemerkterOrdner(datei);
        if (ordner.empty() && adressbuch.empty())
            return bericht;
        Terminbuch buch = Geladen(datei, uhr);
        // What could still undo the steps made, said after the last one.
        std::vector<std::string> warnungen;
        if (!adressbuch.empty()) {
            try {
                const Adressbuchbericht gelesen = AdressbuchEinlesen(buch, adressbuch, uhr.heute());
                warnungen = gelesen.warnungen;
                if (!gelesen.meldungen.empty())
                    bericht.meldungen.push_back({AdressbuchText(gelesen), Textform::Zeilen});
            } catch (const std::exception &e) {
                bericht.meldungen.push_back(
                    {std::string("Das Adressbuch wurde nicht eingelesen: ") + e.what()});
            }
            if (ordner.empty()) {
                NachlaufAbwarten(buch, bericht, std::move(warnungen));
                if (danach)
                    danach(buch);
                return bericht;
            }
        }
        const Spiegelbericht spiegel = Spiegeln(buch, ordner, uhr.heute(), uhr.jetzt());
        warnungen.insert(warnungen.end(), spiegel.warnungen.begin(), spiegel.warnungen.end());
        NachlaufAbwarten(buch, bericht, std::move(warnungen));
        if (!spiegel.meldungen.empty())
            bericht.meldungen.push_back({BerichtText(spiegel), Textform::Zeilen});
        if (danach)
            danach(buch);
    } catch (...) {
        bericht.fehler = std::current_exception();
    }
    return bericht;
}

Eingenommen Einnehmen(Adressbuchbegleiter &adressbuch, Vdirbegleiter &kalenderordner)
{
    Eingenommen eingenommen;
    eingenommen.adressbuch = adressbuch.abgleichen();
    eingenommen.kalenderordner = kalenderordner.abgleichen();
    return eingenommen;
}

} // namespace rimbel
