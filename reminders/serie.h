#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/datumstext.h"
#include "data/tabelle.h"

namespace rimbel {

// The three kinds of repeating appointments the series window makes.
enum class Serienart { Woechentlich, Monatlich, Zyklisch };

// Kind marker of a series row: "w", "m" or "z". Only "*" marks a birthday,
// so every rule treats these rows as appointments.
const char *Serienkennung(Serienart art);

// More rows than this in one go are refused: a slip of the finger in the
// count must neither freeze the program nor swell the data file.
inline constexpr int MaxZyklen = 10000;

// Date of row `nummer` (0 is the start) of a series. Weekly: 7 days apart;
// cyclic: `intervall` days apart. Monthly: the start's day of the month,
// `nummer` months on; a month that lacks that day takes its last day, and the
// months after it go back to the start's day (31.01. -> 29.02. -> 31.03.).
// Nothing when the date falls outside the calendar (KalenderJahrMin..KalenderJahrMax).
std::optional<Tag> Serientag(Tag beginn, Serienart art, int intervall, int nummer);

// The information of a series row: ';' would split the line in the data
// file, so it becomes ','; " [zykl.]" marks where the row came from.
std::string Serieninformation(std::string_view information);

struct Serie {
    Serienart art = Serienart::Monatlich;
    Tag beginn = 0;
    int intervall = 7; // days between rows, read for Zyklisch only
    int anzahl = 0;    // 0 or less makes no rows
    std::string frist;
    std::string information;
};

enum class Serienfehler { Keiner, ZuViele, AusserhalbKalender };

// What stands against making the series; checked before any row is added.
Serienfehler SeriePruefen(const Serie &serie);

// The rows of a series, in date order of making. Throws std::invalid_argument
// when SeriePruefen finds a fault.
std::vector<Zeile> SerienZeilen(const Serie &serie);

// Appends the rows to the appointment table.
void ZeilenAnhaengen(Termintabelle &termine, const std::vector<Zeile> &zeilen);

} // namespace rimbel
