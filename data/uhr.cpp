/*
 * Turns the system clock's reading into a day of the local calendar.
 */
#include "data/uhr.h"

#include <ctime>

namespace rimbel {

Tag Systemuhr::heute() const
{
    const std::time_t zeit = jetzt();
    std::tm lokal{};
    localtime_r(&zeit, &lokal);
    // tm counts years from 1900 and months from 0.
    return TagAusDatum(lokal.tm_year + 1900, lokal.tm_mon + 1, lokal.tm_mday);
}

std::time_t Systemuhr::jetzt() const
{
    return std::time(nullptr);
}

} // namespace rimbel
