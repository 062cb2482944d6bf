// The exchange program: `rimbel --import DATEI`, `rimbel --export DATEI` and
// `rimbel --abgleich ORDNER` (or --abgleich-wechseln) and `rimbel
// --adressbuch ORDNER` run here, so the launcher itself never loads libical;
// so does the taking in of a remembered address book and calendar folder
// before a list (`--abgleichen`), or before `rimbel --list` together with the
// list (`--liste TT.MM.JJJJ`). The launcher has checked
// the call; this program only takes the forms it passes on, runs the use
// case, prints what it tells and maps it to the exit code.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "app/kommandozeile.h"
#include "app/terminalliste.h"
#include "buch/terminbuch.h"
#include "data/datendatei.h"
#include "data/uhr.h"
#include "faelle/austauschfaelle.h"

namespace {

using namespace rimbel;

// The text as it may reach the terminal, line by line.
std::string Zeilenweise(const std::string &ganz)
{
    std::string text;
    std::string_view rest = ganz;
    while (!rest.empty()) {
        const std::size_t ende = rest.find('\n');
        text += Anzeigbar(rest.substr(0, ende)) + "\n";
        rest.remove_prefix(ende == std::string_view::npos ? rest.size() : ende + 1);
    }
    return text;
}

// What a use case told: its messages on standard error in their order (a
// fault that came after them is thrown again once they are out), then its
// output, or the exit code of a step that did not land.
int Melden(const Fallbericht &bericht)
{
    for (const Falltext &m : bericht.meldungen) {
        if (m.form == Textform::Zeile)
            std::fprintf(stderr, "rimbel: %s\n", Anzeigbar(m.text).c_str());
        else
            std::fputs(m.form == Textform::Zeilen ? Zeilenweise(m.text).c_str() : m.text.c_str(), stderr);
    }
    if (bericht.fehler)
        std::rethrow_exception(bericht.fehler);
    switch (bericht.ausgang) {
    case Ausgang::Erfolg:
        break;
    case Ausgang::Fehler:
        return ExitFehler;
    case Ausgang::Aufruffehler:
        return ExitAufruffehler;
    }
    if (!bericht.ausgabe)
        return 0;
    const Falltext &a = *bericht.ausgabe;
    switch (a.form) {
    case Textform::Zeile:
        return Ausgeben(Anzeigbar(a.text) + "\n");
    case Textform::Zeilen:
        return Ausgeben(Zeilenweise(a.text));
    case Textform::Roh:
        break;
    }
    return Ausgeben(a.text);
}

// The fault a use case threw, on standard error, and its exit code: the data
// file is unchanged.
int FehlerMelden(std::string_view option)
{
    try {
        throw;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "rimbel: Für %s reicht der Arbeitsspeicher nicht.\n",
                     option == "--import"       ? "den Import"
                     : option == "--export"     ? "den Export"
                     : option == "--adressbuch" ? "das Adressbuch"
                                                : "den Abgleich");
        return ExitFehler;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "rimbel: %s\n", Anzeigbar(e.what()).c_str());
        return ExitDatenfehler;
    }
}

// `rimbel --list` when folders are to be taken in: they are, then the list
// for `tag` comes from the book as it now stands. What the taking in had to
// tell comes first and does not stop the list; the data file is read again
// only when the book did not come through or another program wrote since.
int ListeNachEinnahme(Tag tag, const Uhr &uhr)
{
    std::optional<Startliste> liste;
    try {
        Melden(GemerkteOrdnerEinnehmen(Dateiname, uhr, [&](const Terminbuch &buch) {
            if (!buch.aussenGeaendertSeit())
                liste = StartlisteAusTabelle(buch.termine(), buch.tage(), tag);
        }));
    } catch (...) {
        FehlerMelden("--abgleichen");
    }
    return ListeZeigen([&] { return liste ? std::move(*liste) : StartlisteAusDatei(Dateiname, tag); });
}

} // namespace

int main(int argc, char **argv)
{
    // Over a file-size limit a write must fail with EFBIG and be reported,
    // not kill the process half-way.
    std::signal(SIGXFSZ, SIG_IGN);

    const std::string_view option = argc == 3 ? argv[1] : argc == 2 ? argv[1] : "";
    Tag listentag = 0;
    if ((argc == 3 && option != "--import" && option != "--export" && option != "--abgleich" &&
         option != "--abgleich-wechseln" && option != "--adressbuch" &&
         !(option == "--liste" && TextAlsDatum(argv[2], listentag))) ||
        (argc == 2 && option != "--abgleichen") || option.empty()) {
        std::fputs("rimbel-austausch wird von rimbel gestartet: rimbel --import DATEI | --export DATEI | "
                   "--abgleich ORDNER | --abgleich-wechseln ORDNER | --adressbuch ORDNER|aus\n",
                   stderr);
        return ExitAufruffehler;
    }
    try {
        const Systemuhr uhr;
        if (option == "--liste")
            return ListeNachEinnahme(listentag, uhr);
        if (option == "--abgleichen")
            return Melden(GemerkteOrdnerEinnehmen(Dateiname, uhr));
        if (option == "--adressbuch")
            return Melden(AdressbuchSetzen(Dateiname, argv[2], uhr));
        if (option == "--abgleich" || option == "--abgleich-wechseln")
            return Melden(KalenderordnerSetzen(Dateiname, argv[2], option == "--abgleich-wechseln", uhr));
        return Melden(option == "--import" ? Importieren(Dateiname, argv[2], uhr)
                                           : Exportieren(Dateiname, argv[2], uhr));
    } catch (...) {
        return FehlerMelden(option);
    }
}
