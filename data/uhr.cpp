#include "uhr.h"

#include <ctime>

namespace rimbel {

Tag Systemuhr::heute() const
{
    const std::time_t jetzt = std::time(nullptr);
    std::tm lokal{};
    localtime_r(&jetzt, &lokal);
    return TagAusDatum(lokal.tm_year + 1900, lokal.tm_mon + 1, lokal.tm_mday);
}

} // namespace rimbel
