/*
 * Works out the dates of a repeating appointment and turns them into table rows. Serientag
 * computes each date from the start and the row number, not from the row before, so a short month
 * does not pull later dates forward. SeriePruefen tells a caller what is wrong, SerienZeilen runs
 * the same check again and throws, and ZeilenAnhaengen adds the finished rows to the table.
 */
#include "reminders/serie.h"

#include <algorithm>
#include <stdexcept>

namespace rimbel {

namespace {

// Counting in 64 bits: an interval of two billion days times the count must
// be caught, not wrapped.
std::optional<Tag> ImKalender(long long tag)
{
    if (tag < ErsterKalendertag() || tag > LetzterKalendertag())
        return std::nullopt;
    return static_cast<Tag>(tag);
}

// Counts months from January of the start year. From 31.01.2024, number 1 gives month index 1 and
// day min(31, 29), so 29.02.2024; number 12 gives index 12, which is one year and January again.
std::optional<Tag> Monatstag(Tag beginn, int nummer)
{
    const Kalenderdatum start = DatumAusTag(beginn);
    const long long monate = static_cast<long long>(start.monat - 1) + nummer;
    // Floor division, so a negative month count would still land in December
    // of an earlier year.
    long long jahre = monate / 12;
    long long monat0 = monate % 12;
    // Division in C++ rounds toward zero: -1 gives year 0 and remainder -1, corrected here to the
    // year before and index 11, December.
    if (monat0 < 0) {
        monat0 += 12;
        --jahre;
    }
    const long long jahr = start.jahr + jahre;
    // Checked in 64 bits before the year is narrowed to int and used for the month's length.
    if (jahr < KalenderJahrMin || jahr > KalenderJahrMax)
        return std::nullopt;
    const int j = static_cast<int>(jahr);
    const int m = static_cast<int>(monat0) + 1;
    return TagAusDatum(j, m, std::min(start.tag, TageImMonat(j, m)));
}

} // namespace

const char *Serienkennung(Serienart art)
{
    switch (art) {
    case Serienart::Woechentlich:
        return "w";
    case Serienart::Monatlich:
        return "m";
    case Serienart::Zyklisch:
        return "z";
    }
    // Reached only by a value outside the three kinds.
    return "z";
}

std::optional<Tag> Serientag(Tag beginn, Serienart art, int intervall, int nummer)
{
    switch (art) {
    case Serienart::Woechentlich:
        // 7LL makes the product 64 bits wide before ImKalender tests it.
        return ImKalender(static_cast<long long>(beginn) + 7LL * nummer);
    case Serienart::Monatlich:
        return Monatstag(beginn, nummer);
    case Serienart::Zyklisch:
        return ImKalender(static_cast<long long>(beginn) + static_cast<long long>(intervall) * nummer);
    }
    return std::nullopt;
}

std::string Serieninformation(std::string_view information)
{
    return Feldtext(std::string(information)) + " [zykl.]";
}

Serienfehler SeriePruefen(const Serie &serie)
{
    if (serie.anzahl > MaxZyklen)
        return Serienfehler::ZuViele;
    // Passes as faultless because no row will be made; it also keeps a row number of -1 out of the
    // check below.
    if (serie.anzahl <= 0)
        return Serienfehler::Keiner;
    // Each kind moves in one direction only, so the first and the last row
    // bound all the others.
    if (!Serientag(serie.beginn, serie.art, serie.intervall, 0) ||
        !Serientag(serie.beginn, serie.art, serie.intervall, serie.anzahl - 1))
        return Serienfehler::AusserhalbKalender;
    return Serienfehler::Keiner;
}

std::vector<Zeile> SerienZeilen(const Serie &serie)
{
    // The dereference in the loop relies on this: once both ends lie in the calendar, no date
    // between them is empty.
    if (SeriePruefen(serie) != Serienfehler::Keiner)
        throw std::invalid_argument("Serie nicht geprüft");
    std::vector<Zeile> zeilen;
    if (serie.anzahl <= 0)
        return zeilen;
    zeilen.reserve(static_cast<std::size_t>(serie.anzahl));
    const std::string information = Serieninformation(serie.information);
    for (int nummer = 0; nummer < serie.anzahl; ++nummer) {
        const Tag tag = *Serientag(serie.beginn, serie.art, serie.intervall, nummer);
        zeilen.push_back({DatumText(tag), Serienkennung(serie.art), serie.frist, information});
    }
    return zeilen;
}

void ZeilenAnhaengen(Termintabelle &termine, const std::vector<Zeile> &zeilen)
{
    // Makes room once for all rows, so the table does not regrow while they are added.
    termine.eintraege().reserve(termine.eintraege().size() + zeilen.size());
    for (const Zeile &z : zeilen)
        termine.eintraege().emplace_back(z);
}

} // namespace rimbel
