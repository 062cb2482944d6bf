// vCard 2.1, 3.0 and 4.0, as far as a birthday list needs them: the name and
// the birthday of each contact. Everything else in a card is passed over.
#include "austausch/austauschintern.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "data/datumstext.h"
#include "data/kodierung.h"

namespace rimbel::austausch {
namespace {

constexpr int FristGeburtstag = 7;

// The three views point into the line given to Zerlegen() and are valid only as long as that
// line's storage; for a folded line that is puffer_.
struct Eigenschaft {
    std::string_view name;   // group prefix ("item1.") removed
    std::string_view params; // everything between the name and ':'
    std::string_view wert;
};

// "item1.NAME;P=x;P="a:b":value"; a ':' inside a quoted parameter value does
// not end the head.
bool Zerlegen(std::string_view zeile, Eigenschaft &e)
{
    // Example: "item1.BDAY;VALUE=date:1985-04-12" gives the name BDAY, the params "VALUE=date" and
    // the wert "1985-04-12". A quote left open in the head hides the ':' after it, and the line
    // then counts as having no head.
    bool zitiert = false;
    std::size_t doppelpunkt = std::string_view::npos;
    for (std::size_t i = 0; i < zeile.size(); ++i) {
        if (zeile[i] == '"')
            zitiert = !zitiert;
        else if (zeile[i] == ':' && !zitiert) {
            doppelpunkt = i;
            break;
        }
    }
    if (doppelpunkt == std::string_view::npos)
        return false;
    const std::string_view kopf = zeile.substr(0, doppelpunkt);
    e.wert = zeile.substr(doppelpunkt + 1);
    const std::size_t semikolon = kopf.find(';');
    e.name = Beschnitten(kopf.substr(0, semikolon));
    e.params = semikolon == std::string_view::npos ? std::string_view{} : kopf.substr(semikolon + 1);
    const std::size_t punkt = e.name.rfind('.');
    if (punkt != std::string_view::npos)
        e.name.remove_prefix(punkt + 1);
    return true;
}

// Calls f(name, value) per parameter; a bare 2.1 parameter ("QUOTED-PRINTABLE")
// comes with an empty name.
template <class F> void Parameter(std::string_view params, F f)
{
    while (!params.empty()) {
        bool zitiert = false;
        std::size_t ende = 0;
        while (ende < params.size() && (zitiert || params[ende] != ';')) {
            if (params[ende] == '"')
                zitiert = !zitiert;
            ++ende;
        }
        const std::string_view teil = params.substr(0, ende);
        // The last parameter has no ';' after it, so ende + 1 would reach past the end; min()
        // stops there.
        params.remove_prefix(std::min(params.size(), ende + 1));
        const std::size_t gleich = teil.find('=');
        if (gleich == std::string_view::npos) {
            f(std::string_view{}, Beschnitten(teil));
        } else {
            std::string_view wert = Beschnitten(teil.substr(gleich + 1));
            if (wert.size() >= 2 && wert.front() == '"' && wert.back() == '"')
                wert = wert.substr(1, wert.size() - 2);
            f(Beschnitten(teil.substr(0, gleich)), wert);
        }
    }
}

// The first parameter of that name wins. nullopt means there is none, which dekodieren() tells
// apart from an empty value: a missing ENCODING is accepted as plain bytes, an empty one is not.
std::optional<std::string_view> ParamWert(std::string_view params, std::string_view name)
{
    std::optional<std::string_view> gefunden;
    Parameter(params, [&](std::string_view n, std::string_view w) {
        if (!gefunden && GleichOhneFall(n, name))
            gefunden = w;
    });
    return gefunden;
}

// Any of the comma-separated values of a parameter equals `wert`.
bool ParamHat(std::string_view params, std::string_view name, std::string_view wert)
{
    // An empty name asks for the bare 2.1 parameters, since Parameter() hands those over with an
    // empty name.
    bool gefunden = false;
    Parameter(params, [&](std::string_view n, std::string_view w) {
        if (!GleichOhneFall(n, name))
            return;
        while (!w.empty() && !gefunden) {
            const std::size_t komma = w.find(',');
            gefunden = GleichOhneFall(Beschnitten(w.substr(0, komma)), wert);
            w.remove_prefix(komma == std::string_view::npos ? w.size() : komma + 1);
        }
    });
    return gefunden;
}

bool EnthaeltOhneFall(std::string_view text, std::string_view teil)
{
    for (std::size_t i = 0; i + teil.size() <= text.size(); ++i)
        if (GleichOhneFall(text.substr(i, teil.size()), teil))
            return true;
    return false;
}

// A line whose head announces quoted-printable: a '=' at its end is a soft
// line break, and the value goes on in the next line, indented or not.
bool IstQpZeile(std::string_view zeile)
{
    const std::size_t doppelpunkt = zeile.find(':');
    return doppelpunkt != std::string_view::npos &&
           EnthaeltOhneFall(zeile.substr(0, doppelpunkt), "QUOTED-PRINTABLE");
}

int Hexwert(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Works on bytes, not characters: "M=FCller" gives the byte FC, and dekodieren() maps it by the
// charset afterwards. Inside the value, a '=' without two hex digits after it is kept as written.
std::string QpDekodieren(std::string_view s)
{
    std::string aus;
    aus.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '=' && i + 2 < s.size() && Hexwert(s[i + 1]) >= 0 && Hexwert(s[i + 2]) >= 0) {
            aus += static_cast<char>(Hexwert(s[i + 1]) * 16 + Hexwert(s[i + 2]));
            i += 2;
        } else if (s[i] == '=' && i + 1 == s.size()) {
            break; // a soft line break at the very end
        } else {
            aus += s[i];
        }
    }
    return aus;
}

// ISO-8859-15 differs from ISO-8859-1 in eight places (the euro sign among them).
char32_t AusLatin9(unsigned char b)
{
    switch (b) {
    case 0xa4:
        return 0x20ac;
    case 0xa6:
        return 0x160;
    case 0xa8:
        return 0x161;
    case 0xb4:
        return 0x17d;
    case 0xb8:
        return 0x17e;
    case 0xbc:
        return 0x152;
    case 0xbd:
        return 0x153;
    case 0xbe:
        return 0x178;
    default:
        return b;
    }
}

bool IstZeichensatz(std::string_view name, std::initializer_list<std::string_view> namen)
{
    return std::any_of(namen.begin(), namen.end(),
                       [&](std::string_view n) { return GleichOhneFall(name, n); });
}

// Reads a whole text line by line: logischeZeile() joins folded lines, verarbeiten() fills karte_
// while tiefe_ is 1, and abschliessen() turns the card into a row at its END. The first error
// throws, so there is no partial result. An object serves for a single lesen(), which moves the
// result out.
class Kartenleser {
  public:
    Kartenleser(std::string_view text, const std::string &quelle) : leser_(text), quelle_(quelle)
    {
        ergebnis_.format = Austauschformat::VCard;
    }

    Importergebnis lesen()
    {
        std::string_view zeile;
        while (logischeZeile(zeile))
            verarbeiten(zeile);
        if (tiefe_ > 0)
            Fehler(quelle_, karte_.beginn, "BEGIN:VCARD ohne END:VCARD – die Datei ist unvollständig.");
        return std::move(ergebnis_);
    }

  private:
    // Values gathered from one card. An empty text means not seen yet, so the first non-empty one
    // is kept; jahr, monat and tag count only when hatGeburtstag is set.
    struct Karte {
        int beginn = 0;
        bool version21 = false;
        std::string fn, n, org, uid;
        bool hatGeburtstag = false;
        int jahr = 0, monat = 0, tag = 0;
    };

    // One content line with its folded continuations; its number is that of
    // its first physical line.
    bool logischeZeile(std::string_view &zeile)
    {
        if (!leser_.naechste(zeile))
            return false;
        nummer_ = leser_.nummer();
        bool zusammengesetzt = false;
        std::string_view folge;
        while (leser_.spaehen(folge)) {
            const std::string_view bisher = zusammengesetzt ? std::string_view(puffer_) : zeile;
            // Tested on the joined text, not on the last physical line, because only the first one
            // has the head with the encoding. "FN;QUOTED-PRINTABLE:M=C3=" followed by "=BCller" is
            // joined to "M=C3=BCller" in the value, which decodes to Müller.
            const bool qpWeiter = !bisher.empty() && bisher.back() == '=' && IstQpZeile(bisher);
            const bool eingerueckt = !folge.empty() && (folge.front() == ' ' || folge.front() == '\t');
            if (!qpWeiter && !eingerueckt)
                break;
            if (!zusammengesetzt) {
                puffer_.assign(zeile);
                zusammengesetzt = true;
            }
            leser_.naechste(folge);
            if (qpWeiter) {
                puffer_.pop_back();
                puffer_ += folge;
            } else {
                // 2.1 folds before white space that belongs to the value;
                // 3.0 and 4.0 insert the space when folding.
                puffer_ += tiefe_ > 0 && karte_.version21 ? folge : folge.substr(1);
            }
        }
        // The view is good only until the next call, which may overwrite puffer_.
        if (zusammengesetzt)
            zeile = puffer_;
        return true;
    }

    void verarbeiten(std::string_view zeile)
    {
        Eigenschaft e;
        if (!Zerlegen(zeile, e)) {
            // Inside a card, such lines are the tails of base64 photos that
            // some 2.1 exporters do not indent.
            if (tiefe_ == 0 && !Beschnitten(zeile).empty())
                Fehler(quelle_, nummer_, Verketten({"'", Zitat(zeile), "' steht außerhalb einer vCard."}));
            return;
        }
        // BEGIN and END count only with VCARD as their value; another BEGIN inside a card is
        // passed over like an unknown property.
        const bool istVCard = GleichOhneFall(Beschnitten(e.wert), "VCARD");
        if (GleichOhneFall(e.name, "BEGIN") && istVCard) {
            // A nested card only raises the depth. Resetting karte_ for it too would lose what the
            // outer card has given so far.
            if (tiefe_++ == 0) {
                karte_ = Karte();
                karte_.beginn = nummer_;
            }
            return;
        }
        if (GleichOhneFall(e.name, "END") && istVCard) {
            if (tiefe_ == 0)
                Fehler(quelle_, nummer_, "END:VCARD ohne vorheriges BEGIN:VCARD.");
            if (--tiefe_ == 0)
                abschliessen();
            return;
        }
        if (tiefe_ == 0)
            Fehler(quelle_, nummer_, Verketten({"'", Zitat(zeile), "' steht außerhalb einer vCard."}));
        // A 2.1 AGENT may hold a whole card of someone else.
        if (tiefe_ > 1)
            return;

        // Only the properties a row needs are decoded, so an encoding or charset that dekodieren()
        // refuses does not stop the import when it belongs to a photo or a note. VERSION acts on
        // the folding of the lines after it.
        if (GleichOhneFall(e.name, "VERSION"))
            karte_.version21 = Beschnitten(e.wert) == "2.1";
        else if (GleichOhneFall(e.name, "FN") && karte_.fn.empty())
            karte_.fn = TextBereinigen(Entschluesseln(dekodieren(e)));
        else if (GleichOhneFall(e.name, "N") && karte_.n.empty())
            karte_.n = NameAusN(dekodieren(e));
        else if (GleichOhneFall(e.name, "ORG") && karte_.org.empty())
            karte_.org = TextBereinigen(Entschluesseln(Teile(dekodieren(e), ';').front()));
        else if (GleichOhneFall(e.name, "UID") && karte_.uid.empty())
            karte_.uid = Entschluesseln(Beschnitten(dekodieren(e)));
        else if (GleichOhneFall(e.name, "BDAY") && !karte_.hatGeburtstag)
            geburtstag(e);
    }

    void abschliessen()
    {
        // Counted rather than reported: a contact without a birthday is no error. Nothing goes
        // into zeilen or uids then.
        if (!karte_.hatGeburtstag) {
            ++ergebnis_.ohneGeburtstag;
            return;
        }
        std::string name = !karte_.fn.empty() ? karte_.fn : !karte_.n.empty() ? karte_.n : karte_.org;
        ergebnis_.zeilen.emplace_back(Eintrag(karte_.jahr, karte_.monat, karte_.tag, KennungGeburtstag,
                                              FristGeburtstag, std::move(name)));
        // One uid per row, even an empty one, keeps uids[i] and zeilen[i] the same contact.
        ergebnis_.uids.push_back(std::move(karte_.uid));
    }

    // The value's bytes as UTF-8, still with vCard's backslash escapes.
    std::string dekodieren(const Eigenschaft &e)
    {
        // Two steps in fixed order: the transfer encoding gives bytes, then the charset gives
        // characters. "=E9" with ISO-8859-1 becomes the byte E9, then é as C3 A9.
        std::string bytes;
        const auto kodierung = ParamWert(e.params, "ENCODING");
        if (ParamHat(e.params, "", "QUOTED-PRINTABLE") ||
            (kodierung && GleichOhneFall(*kodierung, "QUOTED-PRINTABLE")))
            bytes = QpDekodieren(e.wert);
        else if (!kodierung || IstZeichensatz(*kodierung, {"8BIT", "7BIT"}))
            bytes.assign(e.wert);
        else
            Fehler(quelle_, nummer_,
                   Verketten({"Die Kodierung '", Zitat(*kodierung), "' wird für Namen nicht unterstützt."}));

        // A missing charset counts as UTF-8. The claim is checked, and bytes that do not hold to
        // it go through GemischtZuUtf8() instead of being reported here.
        const std::string_view zeichensatz = ParamWert(e.params, "CHARSET").value_or("UTF-8");
        if (IstZeichensatz(zeichensatz, {"UTF-8", "UTF8", "US-ASCII", "ASCII"}))
            return IstGueltigesUtf8(bytes) ? bytes : GemischtZuUtf8(bytes);
        if (IstZeichensatz(zeichensatz, {"WINDOWS-1252", "CP1252"}))
            return Windows1252ZuUtf8(bytes);
        const bool latin9 = IstZeichensatz(zeichensatz, {"ISO-8859-15", "ISO8859-15", "LATIN-9", "LATIN9"});
        if (latin9 || IstZeichensatz(zeichensatz, {"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "LATIN1"})) {
            std::string aus;
            aus.reserve(bytes.size() * 2);
            for (const char c : bytes) {
                // char may be signed; without the cast a byte such as E9 would become a huge code
                // point.
                const auto b = static_cast<unsigned char>(c);
                Utf8Anhaengen(aus, latin9 ? AusLatin9(b) : b);
            }
            return aus;
        }
        Fehler(quelle_, nummer_,
               Verketten({"Der Zeichensatz '", Zitat(zeichensatz),
                          "' wird nicht unterstützt (lesbar sind UTF-8, ISO-8859-1, ISO-8859-15 und "
                          "Windows-1252)."}));
    }

    // Runs after Teile(), not before: in "Haus\; Hof;Lager" the first ';' belongs to the name and
    // would look like a separator once its backslash is gone. An unknown escape keeps its
    // backslash, and so does a lone one at the end.
    static std::string Entschluesseln(std::string_view s)
    {
        std::string aus;
        aus.reserve(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '\\' || i + 1 == s.size()) {
                aus += s[i];
                continue;
            }
            const char c = s[++i];
            if (c == 'n' || c == 'N')
                aus += '\n';
            else if (c == ',' || c == ';' || c == ':' || c == '\\')
                aus += c;
            else {
                aus += '\\';
                aus += c;
            }
        }
        return aus;
    }

    // Splits at separators that are not escaped; never empty.
    static std::vector<std::string_view> Teile(std::string_view s, char trenner)
    {
        std::vector<std::string_view> teile;
        std::size_t anfang = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Whatever follows a backslash is skipped, so an escaped separator does not split, and
            // an escaped backslash does not shield the separator behind it.
            if (s[i] == '\\')
                ++i;
            else if (s[i] == trenner) {
                teile.push_back(s.substr(anfang, i - anfang));
                anfang = i + 1;
            }
        }
        // A separator at the very end gives an empty last part; an empty input gives one empty
        // part, so front() on the result is valid.
        teile.push_back(s.substr(std::min(anfang, s.size())));
        return teile;
    }

    // N is "family;given;additional;prefix;suffix"; people are called
    // "prefix given additional family suffix".
    static std::string NameAusN(std::string_view wert)
    {
        const std::vector<std::string_view> teile = Teile(wert, ';');
        std::string name;
        // Example: "Müller;Anna,Maria;;Dr.;" is visited as Dr., then Anna and Maria, nothing,
        // Müller, nothing, and gives "Dr. Anna Maria Müller".
        for (const std::size_t i : {3, 1, 2, 0, 4}) {
            if (i >= teile.size())
                continue;
            for (const std::string_view wort : Teile(teile[i], ',')) {
                const std::string text = TextBereinigen(Entschluesseln(wort));
                if (text.empty())
                    continue;
                if (!name.empty())
                    name += ' ';
                name += text;
            }
        }
        return name;
    }

    // Reads exactly anzahl digits from position von. On failure zahl may hold a partial number, so
    // it counts only after true.
    static bool Ziffern(std::string_view s, std::size_t von, std::size_t anzahl, int &zahl)
    {
        if (von + anzahl > s.size())
            return false;
        zahl = 0;
        for (std::size_t i = von; i < von + anzahl; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(s[i])))
                return false;
            zahl = zahl * 10 + (s[i] - '0');
        }
        return true;
    }

    void geburtstag(const Eigenschaft &e)
    {
        // 4.0 allows a free text ("circa 1800"): no date to remind of.
        if (ParamHat(e.params, "VALUE", "text"))
            return;
        // Kept in a variable because wert is a view into it, and because the error below quotes
        // the value as it stood before the time was cut off.
        const std::string roh = dekodieren(e);
        std::string_view wert = Beschnitten(roh);
        // A time of day is dropped: "19850412T000000Z" leaves "19850412".
        const std::size_t zeit = wert.find_first_of("Tt");
        if (zeit != std::string_view::npos)
            wert = wert.substr(0, zeit);

        // Year 0 stands for no year until the value is read; the two forms beginning with "--"
        // leave it so.
        int jahr = 0, monat = 0, tag = 0;
        bool gelesen = false;
        // The forms are tried in this order: "--0412", "--04-12", "19850412", "1985-04-12", and
        // last what TextAlsDatum() reads. The size is tested first so that the indexing stays
        // within the value.
        if (wert.size() == 6 && wert.starts_with("--"))
            gelesen = Ziffern(wert, 2, 2, monat) && Ziffern(wert, 4, 2, tag);
        else if (wert.size() == 7 && wert.starts_with("--") && wert[4] == '-')
            gelesen = Ziffern(wert, 2, 2, monat) && Ziffern(wert, 5, 2, tag);
        else if (wert.size() == 8)
            gelesen = Ziffern(wert, 0, 4, jahr) && Ziffern(wert, 4, 2, monat) && Ziffern(wert, 6, 2, tag);
        else if (wert.size() == 10 && wert[4] == '-' && wert[7] == '-')
            gelesen = Ziffern(wert, 0, 4, jahr) && Ziffern(wert, 5, 2, monat) && Ziffern(wert, 8, 2, tag);
        else if (Tag datum; TextAlsDatum(wert, datum)) {
            const Kalenderdatum d = DatumAusTag(datum);
            jahr = d.jahr, monat = d.monat, tag = d.tag;
            gelesen = true;
        }
        // Some cards carry a filler for an unknown year: X-APPLE-OMIT-YEAR=1604 with 1604-03-12
        // makes jahr 0 here and 1900 below. A different year in the parameter leaves the date as
        // it is.
        const auto ohneJahr = ParamWert(e.params, "X-APPLE-OMIT-YEAR");
        if (gelesen && ohneJahr && *ohneJahr == std::to_string(jahr))
            jahr = 0;
        // The table's convention for an unknown year is 1900. Year 0 does not
        // exist; exporters that write it mean "unknown" too. 29 February needs
        // a leap year: 1904 also shows as "age unknown" in the reminder list.
        if (gelesen && jahr == 0)
            jahr = monat == 2 && tag == 29 ? 1904 : 1900;
        if (!gelesen || !GueltigesDatum(jahr, monat, tag))
            Fehler(quelle_, nummer_,
                   Verketten({"Der Geburtstag '", Zitat(roh), "' ist kein gültiges Datum."}));
        // Set only once the date has passed the check; a BDAY given as free text leaves it false,
        // so a later BDAY can still count.
        karte_.hatGeburtstag = true;
        karte_.jahr = jahr, karte_.monat = monat, karte_.tag = tag;
    }

    Zeilenleser leser_;
    // A reference, not a copy: the caller's string must outlive the reader.
    const std::string &quelle_;
    Importergebnis ergebnis_;
    std::string puffer_;
    int nummer_ = 0;
    // 0 outside a card, 1 in a contact's own card, more inside nested ones.
    int tiefe_ = 0;
    Karte karte_;
};

} // namespace

Importergebnis VCardLesen(std::string_view text, const std::string &quelle)
{
    return Kartenleser(text, quelle).lesen();
}

} // namespace rimbel::austausch
