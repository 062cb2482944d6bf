/*
 * Takes an import file from its path to parsed entries. ImportAusDatei checks the path, opens and
 * rechecks the file, reads it up to the size limit and passes the bytes to ImportAusText. That
 * picks the calendar or vCard reader by the first line that is not blank, so the file name's
 * extension plays no part.
 */
#include "austausch/austauschintern.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "data/datendatei.h"
#include "system/dateien.h"
#include "system/systemfehler.h"

namespace rimbel {
namespace {

using namespace austausch;

// Takes the error number as an argument, so building the message cannot change it. The 0 stands
// for a failure that belongs to no line.
[[noreturn]] void Lesefehler(const std::string &pfad, int fehlernummer)
{
    throw Importfehler(
        "Die Datei '" + pfad + "' konnte nicht gelesen werden: " + SystemfehlerText(fehlernummer) + ".", 0);
}

// Checked before opening and again on the open file (the name may have been
// replaced in between). open() on a named pipe does not wait thanks to
// O_NONBLOCK; the check then refuses it before any read.
void Pruefen(const std::string &pfad, const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        throw Importfehler("'" + pfad + "' ist ein Verzeichnis, keine Datei.", 0);
    if (!S_ISREG(st.st_mode))
        throw Importfehler("'" + pfad + "' ist keine gewöhnliche Datei (etwa eine Pipe oder ein Gerät).", 0);
    if (st.st_size > MaxImportgroesse)
        throw Importfehler("Die Datei '" + pfad + "' ist zu groß (" + std::to_string(st.st_size) +
                               " Bytes); importiert werden höchstens " +
                               std::to_string(MaxImportgroesse / (1024 * 1024)) + " MiB.",
                           0);
}

} // namespace

Importergebnis ImportAusText(std::string_view bytes, const std::string &quelle, Tag heute)
{
    // With the UTF-8 byte order mark left in, the first line would not equal either BEGIN line.
    if (bytes.starts_with("\xef\xbb\xbf"))
        bytes.remove_prefix(3);
    if (bytes.starts_with("\xff\xfe") || bytes.starts_with("\xfe\xff"))
        throw Importfehler(
            "'" + quelle +
                "' ist in UTF-16 kodiert; gelesen werden vCard- und iCalendar-Dateien in UTF-8 "
                "oder einem 8-Bit-Zeichensatz.",
            1);
    Zeilenleser leser(bytes);
    std::string_view zeile;
    // Goes round again only for blank lines: the first line with content ends in a return or a
    // throw. Falling out of the loop therefore means there was no content at all.
    while (leser.naechste(zeile)) {
        zeile = Beschnitten(zeile);
        if (zeile.empty())
            continue;
        const bool kalender = GleichOhneFall(zeile, "BEGIN:VCALENDAR");
        if (!kalender && !GleichOhneFall(zeile, "BEGIN:VCARD"))
            throw Importfehler("'" + quelle + "' ist weder eine vCard- noch eine iCalendar-Datei (Zeile " +
                                   std::to_string(leser.nummer()) + ": '" + Zitat(zeile) + "').",
                               leser.nummer());
        // libical reads C strings: a NUL byte would end the file there, and
        // the events after it would be lost without a word.
        const std::size_t null = bytes.find('\0');
        if (null != std::string_view::npos) {
            const int nummer = static_cast<int>(std::count(bytes.begin(), bytes.begin() + null, '\n')) + 1;
            Fehler(quelle, nummer, "Die Zeile enthält ein Null-Byte; das ist keine Textdatei.");
        }
        // The reader gets all the bytes again, not the rest after this line, so its line numbers
        // count from the start of the file.
        return kalender ? ICalLesen(bytes, quelle, heute) : VCardLesen(bytes, quelle);
    }
    throw Importfehler("'" + quelle + "' ist weder eine vCard- noch eine iCalendar-Datei (sie ist leer).", 0);
}

Importergebnis ImportAusDatei(const std::string &pfad, Tag heute)
{
    struct stat st {};
    if (::stat(pfad.c_str(), &st) != 0)
        Lesefehler(pfad, errno);
    Pruefen(pfad, st);
    Dateihandle datei(::open(pfad.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (datei.fd() < 0)
        Lesefehler(pfad, errno);
    if (::fstat(datei.fd(), &st) != 0)
        Lesefehler(pfad, errno);
    Pruefen(pfad, st);

    Lesepuffer inhalt;
    if (const int fehler = GanzLesen(datei.fd(), inhalt, MaxImportgroesse); fehler == EFBIG) {
        // The file can grow after fstat(), so the size noted there may still be within the limit.
        // Raising it to at least one byte over makes Pruefen throw its "zu groß" message;
        // otherwise control would run on to ImportAusText after a failed read.
        st.st_size = std::max<off_t>(st.st_size, MaxImportgroesse + 1);
        Pruefen(pfad, st);
    } else if (fehler != 0) {
        Lesefehler(pfad, fehler);
    }
    return ImportAusText(inhalt.text(), pfad, heute);
}

} // namespace rimbel
