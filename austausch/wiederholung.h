#pragma once

#include <libical/ical.h>

#include <string>
#include <vector>

#include "austausch/ereignis.h"
#include "data/datumstext.h"

// Which day an event falls on for the user, and a rimbel edit of a recurring
// one. libical expands the recurrence (RRULE, RDATE, EXDATE); instances
// changed on their own (RECURRENCE-ID) take the place of the one they
// replace. Times with a zone are read in the process's local zone (TZ)
// before the day is taken: a meeting at 00:30 in Berlin is on that day in
// Berlin, whatever the file wrote in UTC.
namespace rimbel::austausch {

// The day as the time value writes it, with no zone applied.
Tag Geschrieben(const icaltimetype &t);

// The day `t`, read from `eigenschaft` (for its TZID; may be null), falls on
// here: all-day dates and floating times as written, UTC and zoned times in
// the local zone. A TZID that names no zone of the calendar or of the
// system is taken as floating.
Tag LokalerTag(icalproperty *eigenschaft, icaltimetype t);

struct Vorkommen {
    Tag datum = 0;
    // Whose title the occurrence has: a changed instance or the main event.
    icalcomponent *ereignis = nullptr;
    // RRULE, RDATE or instances changed on their own.
    bool wiederkehrend = false;
    // A recurring event with no occurrence on or after the day asked for:
    // `datum` is its last one.
    bool beendet = false;
};

// `ereignisse` are the events of one UID, the main event first, then its
// changed instances. A single event's day; for a recurring one the first
// occurrence on or after `heute`, else the last.
Vorkommen NaechstesVorkommen(const std::vector<icalcomponent *> &ereignisse, Tag heute);

// A rimbel edit of an entry's date from `alt` to `neu`. A single event moves
// with its end and an alarm at a fixed time. Of a recurring event only the
// occurrence shown on `alt` moves, as a changed instance in the same
// calendar, the way a phone keeps "only this event"; its rule (BYDAY and all)
// stays. `kalender` is the parsed item; a bare event is put into a calendar
// when an instance must go beside it. `ganzesEreignis`: the entry stands for
// the event itself (a birthday's date is its first), so all of it moves.
void DatumVerschieben(Komponente &kalender, icalcomponent *haupt, Tag alt, Tag neu, bool ganzesEreignis);

// A rimbel edit of an entry's text applies to the series: the main event,
// the changed instance shown on `gezeigt`, and every changed instance that
// still had the series' old title.
void TextSetzen(icalcomponent *kalender, icalcomponent *haupt, Tag gezeigt, const std::string &text);

} // namespace rimbel::austausch
