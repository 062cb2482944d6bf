#pragma once

#include "datumstext.h"

namespace rimbel {

// Where "today" comes from. The rules never read the system time themselves;
// the program passes the system clock, tests a fixed day.
class Uhr {
public:
    virtual ~Uhr() = default;
    virtual Tag heute() const = 0;
};

// Today's date in the local time zone.
class Systemuhr final : public Uhr {
public:
    Tag heute() const override;
};

class FesteUhr final : public Uhr {
public:
    explicit FesteUhr(Tag tag) : tag_(tag) {}
    Tag heute() const override { return tag_; }
    void setze(Tag tag) { tag_ = tag; }

private:
    Tag tag_;
};

} // namespace rimbel
