#include "gemeinsam.h"

#include "erinnerung.h"

namespace rimbel {

// DejaVu Sans Condensed is about as narrow as Tahoma and MS Sans Serif,
// DejaVu Sans shares Verdana's wide letters.
QFont Schrift(Schriftart art, int pixel, bool fett)
{
    QFont schrift;
    switch (art) {
    case Schriftart::Tahoma:
        schrift.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                             QStringLiteral("DejaVu Sans")});
        break;
    case Schriftart::Verdana:
        schrift.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
        break;
    case Schriftart::MsSansSerif:
        schrift.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                             QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
        break;
    }
    schrift.setPixelSize(pixel);
    schrift.setBold(fett);
    return schrift;
}

QFont Fett(int pixel)
{
    return Schrift(Schriftart::Tahoma, pixel, true);
}

QDate AlsQDate(Tag tag)
{
    const Kalenderdatum d = DatumAusTag(tag);
    return QDate(d.jahr, d.monat, d.tag);
}

Tag AlsTag(const QDate &datum)
{
    return TagAusDatum(datum.year(), datum.month(), datum.day());
}

QString AlsText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString TrennerText()
{
    return AlsText(Trenner);
}

} // namespace rimbel
