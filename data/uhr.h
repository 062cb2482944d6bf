#pragma once

#include <ctime>

#include "data/datumstext.h"

namespace rimbel {

// Where "today" comes from. The rules never read the system time themselves;
// the program passes the system clock, tests a fixed day.
class Uhr {
public:
    virtual ~Uhr() = default;
    virtual Tag heute() const = 0;
    // The moment, for time stamps (an exported calendar's DTSTAMP).
    virtual std::time_t jetzt() const = 0;
};

// Today's date in the local time zone.
class Systemuhr final : public Uhr {
public:
    Tag heute() const override;
    std::time_t jetzt() const override;
};

class FesteUhr final : public Uhr {
public:
    explicit FesteUhr(Tag tag) : tag_(tag) {}
    Tag heute() const override { return tag_; }
    // Noon of the fixed day, UTC.
    std::time_t jetzt() const override
    {
        return static_cast<std::time_t>(tag_ - TagAusDatum(1970, 1, 1)) * 86400 + 12 * 3600;
    }
    void setze(Tag tag) { tag_ = tag; }

private:
    Tag tag_;
};

} // namespace rimbel
