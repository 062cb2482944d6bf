#pragma once

// Recurring and zoned events as phones and servers send them, with the day
// each falls on in Berlin: read by the import and by the calendar folder
// alike.
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "data/datumstext.h"

namespace rimbel::test {

struct Kalenderfall {
    const char *name;
    std::string ics; // one item: a calendar with one UID
    const char *datum;
    const char *text;
    bool wiederkehrend; // and still running
};

inline void PrintTo(const Kalenderfall &f, std::ostream *os)
{
    *os << f.name;
}

// A Tuesday.
inline const Tag KalenderHeute = TagAusDatum(2026, 12, 15);

inline std::string Kalenderdatei(const std::string &inhalt)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\n" + inhalt + "END:VCALENDAR\r\n";
}

inline std::vector<Kalenderfall> Kalenderfaelle()
{
    const auto ereignis = [](const std::string &uid, const std::string &rest) {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20261201T090000Z\r\n" + rest + "END:VEVENT\r\n";
    };
    // As Outlook writes a zone: a name of its own, defined in the file.
    const std::string ostkueste =
        "BEGIN:VTIMEZONE\r\nTZID:Eastern Standard Time\r\nBEGIN:STANDARD\r\n"
        "DTSTART:16011104T020000\r\nRRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11\r\n"
        "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
        "DTSTART:16010311T020000\r\nRRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3\r\n"
        "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    return {
        // The next Wednesday is cancelled: the one after it.
        {"ExdateAmNaechstenTag",
         Kalenderdatei(ereignis("chor@telefon", "DTSTART;TZID=Europe/Berlin:20261202T190000\r\n"
                                                "DTEND;TZID=Europe/Berlin:20261202T210000\r\n"
                                                "RRULE:FREQ=WEEKLY;BYDAY=WE\r\n"
                                                "EXDATE;TZID=Europe/Berlin:20261216T190000\r\n"
                                                "SUMMARY:Chorprobe\r\n")),
         "23.12.2026", "Chorprobe", true},
        // Today's own occurrence cancelled, written in UTC.
        {"ExdateHeuteInUtc",
         Kalenderdatei(ereignis("sport@server", "DTSTART;TZID=Europe/Berlin:20261201T180000\r\n"
                                                "RRULE:FREQ=WEEKLY\r\nEXDATE:20261215T170000Z\r\n"
                                                "SUMMARY:Sport\r\n")),
         "22.12.2026", "Sport", true},
        // "Only this event" on a phone: Thursday's meeting moved to
        // Wednesday afternoon and renamed.
        {"RecurrenceIdVerschiebtUndBenennt",
         Kalenderdatei(ereignis("lesekreis@telefon", "DTSTART;TZID=Europe/Berlin:20261203T100000\r\n"
                                                     "RRULE:FREQ=WEEKLY;BYDAY=TH\r\nSUMMARY:Lesekreis\r\n") +
                       ereignis("lesekreis@telefon", "RECURRENCE-ID;TZID=Europe/Berlin:20261217T100000\r\n"
                                                     "DTSTART;TZID=Europe/Berlin:20261216T140000\r\n"
                                                     "SUMMARY:Lesekreis (verlegt)\r\n")),
         "16.12.2026", "Lesekreis (verlegt)", true},
        // The moved occurrence is past; the series goes on from the next
        // regular one, and its own title.
        {"RecurrenceIdVerschobenVorbei",
         Kalenderdatei(ereignis("lesekreis@telefon", "DTSTART;TZID=Europe/Berlin:20261203T100000\r\n"
                                                     "RRULE:FREQ=WEEKLY;BYDAY=TH\r\nSUMMARY:Lesekreis\r\n") +
                       ereignis("lesekreis@telefon", "RECURRENCE-ID;TZID=Europe/Berlin:20261217T100000\r\n"
                                                     "DTSTART;TZID=Europe/Berlin:20261214T100000\r\n"
                                                     "SUMMARY:Lesekreis (verlegt)\r\n")),
         "24.12.2026", "Lesekreis", true},
        // "This and all future events": from the second Thursday on the
        // circle meets on Fridays, under a new title.
        {"ThisAndFutureVerschiebtDieFolgenden",
         Kalenderdatei(ereignis("lesekreis@telefon", "DTSTART;TZID=Europe/Berlin:20261203T100000\r\n"
                                                     "RRULE:FREQ=WEEKLY;BYDAY=TH\r\nSUMMARY:Lesekreis\r\n") +
                       ereignis("lesekreis@telefon",
                                "RECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Berlin:20261210T100000\r\n"
                                "DTSTART;TZID=Europe/Berlin:20261211T100000\r\n"
                                "SUMMARY:Lesekreis (freitags)\r\n")),
         "18.12.2026", "Lesekreis (freitags)", true},
        // A Monday meeting held on Tuesday once, as a phone writes it.
        {"BydayEinmalVerschoben",
         Kalenderdatei(ereignis("team@server", "DTSTART:20261102T090000Z\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\n"
                                               "SUMMARY:Team\r\n") +
                       ereignis("team@server",
                                "RECURRENCE-ID:20261221T090000Z\r\nDTSTART:20261222T090000Z\r\n"
                                "SUMMARY:Team\r\n")),
         "22.12.2026", "Team", true},
        // A cancelled instance (STATUS) is no occurrence.
        {"AbgesagteAusnahme",
         Kalenderdatei(ereignis("kurs@server", "DTSTART;VALUE=DATE:20261201\r\nRRULE:FREQ=DAILY\r\n"
                                               "SUMMARY:Kurs\r\n") +
                       ereignis("kurs@server", "RECURRENCE-ID;VALUE=DATE:20261215\r\n"
                                               "DTSTART;VALUE=DATE:20261215\r\nSTATUS:CANCELLED\r\n"
                                               "SUMMARY:Kurs\r\n")),
         "16.12.2026", "Kurs", true},
        // 00:30 on 13 January in Berlin.
        {"UtcKurzVorMitternacht",
         Kalenderdatei(ereignis("flug@server", "DTSTART:20270112T233000Z\r\nDTEND:20270113T013000Z\r\n"
                                               "SUMMARY:Flug\r\n")),
         "13.01.2027", "Flug", false},
        // 20:00 in New York is 02:00 the next day in Berlin.
        {"TzidKurzVorMitternacht",
         Kalenderdatei(ereignis("anruf@server", "DTSTART;TZID=America/New_York:20261218T200000\r\n"
                                                "DURATION:PT1H\r\nSUMMARY:Anruf\r\n")),
         "19.12.2026", "Anruf", false},
        // Monday evening on the east coast is Tuesday night here.
        {"TzidAusDerDatei",
         Kalenderdatei(ostkueste + ereignis("webinar@outlook",
                                            "DTSTART;TZID=Eastern Standard Time:20261221T190000\r\n"
                                            "DTEND;TZID=Eastern Standard Time:20261221T200000\r\n"
                                            "RRULE:FREQ=WEEKLY;BYDAY=MO\r\nSUMMARY:Webinar\r\n")),
         "22.12.2026", "Webinar", true},
        // Ended by UNTIL: its last date, which stays.
        {"BeendetDurchUntil",
         Kalenderdatei(ereignis("kurs@telefon", "DTSTART;TZID=Europe/Berlin:20261027T100000\r\n"
                                                "RRULE:FREQ=WEEKLY;UNTIL=20261124T090000Z\r\n"
                                                "SUMMARY:Volkshochschule\r\n")),
         "24.11.2026", "Volkshochschule", false},
        {"BeendetDurchCount",
         Kalenderdatei(ereignis("reha@telefon", "DTSTART;VALUE=DATE:20261201\r\nRRULE:FREQ=DAILY;COUNT=3\r\n"
                                                "SUMMARY:Reha\r\n")),
         "03.12.2026", "Reha", false},
        // An extra date beside the rule comes first.
        {"RdateVorDerRegel",
         Kalenderdatei(ereignis("miete@telefon", "DTSTART;VALUE=DATE:20260101\r\nRRULE:FREQ=MONTHLY\r\n"
                                                 "RDATE;VALUE=DATE:20261217\r\nSUMMARY:Miete\r\n")),
         "17.12.2026", "Miete", true},
        // Yearly, but ended: no birthday row.
        {"JaehrlichBeendet",
         Kalenderdatei(ereignis("abo@telefon", "DTSTART;VALUE=DATE:20200301\r\n"
                                               "RRULE:FREQ=YEARLY;COUNT=5\r\nSUMMARY:Abo kündigen\r\n")),
         "01.03.2024", "Abo kündigen", false},
        // Every day since 1990: today, without walking the years.
        {"TaeglichSeitLangem",
         Kalenderdatei(ereignis("tabletten@telefon", "DTSTART;TZID=Europe/Berlin:19900101T080000\r\n"
                                                     "RRULE:FREQ=DAILY\r\nSUMMARY:Tabletten\r\n")),
         "15.12.2026", "Tabletten", true},
    };
}

// The local zone of the cases for as long as a test runs.
class BerlinerZeit {
  public:
    BerlinerZeit()
    {
        if (const char *alt = std::getenv("TZ"))
            alt_ = alt;
        hatte_ = std::getenv("TZ") != nullptr;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    ~BerlinerZeit()
    {
        if (hatte_)
            ::setenv("TZ", alt_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    BerlinerZeit(const BerlinerZeit &) = delete;
    BerlinerZeit &operator=(const BerlinerZeit &) = delete;

  private:
    std::string alt_;
    bool hatte_ = false;
};

} // namespace rimbel::test
