#include "abgleich/adressbuchstand.h"

#include <cerrno>
#include <string_view>

#include "system/dateien.h"
#include "system/systemfehler.h"

namespace rimbel {

namespace {

constexpr std::string_view Kennzeile = "rimbel-adressbuch 1";

[[noreturn]] void Unlesbar(const std::string &pfad, int zeile)
{
    throw Dateifehler("Die Adressbuchdatei '" + pfad + "' ist in Zeile " + std::to_string(zeile) +
                      " beschädigt. Nach dem Löschen dieser Datei liest rimbel --adressbuch ORDNER "
                      "das Adressbuch neu ein.");
}

// A name with a path in it would reach outside the folder.
bool Dateiname(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos && name[0] != '.';
}

} // namespace

std::string AdressbuchZustandspfad(const std::string &datendatei)
{
    return datendatei + ".adressbuch";
}

std::optional<Adressbuchzustand> AdressbuchZustandLesen(const std::string &pfad)
{
    Lesepuffer inhalt;
    if (!ZustandsdateiLesen(pfad, "Adressbuchdatei", inhalt))
        return std::nullopt;
    Adressbuchzustand z;
    Satzleser leser(inhalt.text());
    Satzfelder f;
    while (leser.naechster(f)) {
        const int nummer = leser.nummer();
        if (nummer == 1) {
            if (leser.zeile() != Kennzeile)
                throw Dateifehler("Die Datei '" + pfad + "' ist keine Adressbuchdatei von rimbel.");
            continue;
        }
        if (f[0] == "ordner" && f.size() == 2) {
            z.ordner = Demaskiert(f[1]);
        } else if (f[0] == "ordnerstempel" && f.size() == 2) {
            z.ordnerstempel = f[1];
        } else if (f[0] == "f" && f.size() == 4) {
            Kontaktdatei d{Demaskiert(f[1]), std::string(f[2]), Demaskiert(f[3])};
            if (!Dateiname(d.name))
                Unlesbar(pfad, nummer);
            z.dateien.push_back(std::move(d));
        } else if (f[0] == "k" && f.size() == 8) {
            Kontaktverweis k;
            k.uid = Demaskiert(f[1]);
            k.datei = Demaskiert(f[2]);
            for (int s = 0; s < 4; ++s)
                k.zeile[s] = Demaskiert(f[3 + s]);
            k.gefolgt = f[7] == "1";
            if (k.uid.empty() || !Dateiname(k.datei) || (f[7] != "0" && f[7] != "1"))
                Unlesbar(pfad, nummer);
            z.kontakte.push_back(std::move(k));
        } else {
            Unlesbar(pfad, nummer);
        }
    }
    // A last line without its line end was cut off while being written.
    if (leser.abgeschnitten())
        Unlesbar(pfad, leser.nummer());
    if (leser.nummer() == 0 || z.ordner.empty())
        Unlesbar(pfad, leser.nummer() + 1);
    return z;
}

void AdressbuchZustandSchreiben(const std::string &pfad, const Adressbuchzustand &zustand)
{
    // Fields are separated by tabs and records by line ends; a path or a
    // text may hold either, so they are escaped.
    std::string aus;
    aus.reserve(128 + zustand.dateien.size() * 80 + zustand.kontakte.size() * 120);
    aus += Kennzeile;
    aus += "\nordner\t";
    aus += Maskiert(zustand.ordner);
    aus += "\nordnerstempel\t";
    aus += zustand.ordnerstempel;
    aus += '\n';
    for (const Kontaktdatei &d : zustand.dateien) {
        aus += "f\t";
        aus += Maskiert(d.name);
        aus += '\t';
        aus += d.etag;
        aus += '\t';
        aus += Maskiert(d.grund);
        aus += '\n';
    }
    for (const Kontaktverweis &k : zustand.kontakte) {
        aus += "k\t";
        aus += Maskiert(k.uid);
        aus += '\t';
        aus += Maskiert(k.datei);
        for (const std::string &zelle : k.zeile) {
            aus += '\t';
            aus += Maskiert(zelle);
        }
        aus += k.gefolgt ? "\t1\n" : "\t0\n";
    }
    AtomarErsetzen(pfad, {aus}, Stempelsumme::Ohne);
}

std::string GemerktesAdressbuch(const std::string &datendatei)
{
    const std::string pfad = AdressbuchZustandspfad(datendatei);
    if (std::optional<std::string> ordner = OrdnerImKopf(pfad, Kennzeile))
        return *std::move(ordner);
    // Anything unusual goes through the whole reading, which names it.
    const std::optional<Adressbuchzustand> z = AdressbuchZustandLesen(pfad);
    return z ? z->ordner : std::string();
}

bool AdressbuchNoetig(const std::string &datendatei)
{
    try {
        // Runs before every list: the state is only scanned, and the folder
        // costs one stat.
        Lesepuffer inhalt;
        if (!ZustandsdateiLesen(AdressbuchZustandspfad(datendatei), "Adressbuchdatei", inhalt))
            return false;
        std::string ordner;
        std::string_view ordnerstempel;
        // Only the few lines that tell are split: a contact's line is not.
        Satzleser leser(inhalt.text());
        while (leser.naechsteZeile()) {
            const std::string_view zeile = leser.zeile();
            if (leser.nummer() == 1 && zeile != Kennzeile)
                return true;
            // Contacts, and files that did read (their etag is not empty),
            // say nothing here.
            if (zeile.starts_with("k\t") ||
                (zeile.starts_with("f\t") && zeile.find("\t\t") == std::string_view::npos))
                continue;
            const Satzfelder f = Zerlegt(zeile);
            if (f[0] == "ordner" && f.size() == 2)
                ordner = Demaskiert(f[1]);
            else if (f[0] == "ordnerstempel" && f.size() == 2)
                ordnerstempel = f[1];
            // "f NAME ETAG GRUND" with an empty etag: the file could not be
            // opened, and a permission fixed by chmod changes no etag.
            else if (f[0] == "f" && f.size() == 4 && f[2].empty())
                return true;
        }
        if (leser.abgeschnitten())
            return true;
        // Writers replace a contact by rename, which changes the folder's
        // etag; the reading then lists the files once.
        return ordner.empty() || ordnerstempel.empty() || Ordnerstempel(ordner) != ordnerstempel;
    } catch (const std::exception &) {
        return true;
    }
}

const Kontaktverweis *KontaktZu(const Adressbuchzustand &zustand, const Zeile &zeile)
{
    for (const Kontaktverweis &k : zustand.kontakte)
        if (k.gefolgt && k.zeile == zeile)
            return &k;
    return nullptr;
}

} // namespace rimbel
