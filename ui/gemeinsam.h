#pragma once

#include <string_view>

#include <QColor>
#include <QDate>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QString>

class QCalendarWidget;
class QLabel;
class QPushButton;
class QWidget;

#include "data/datumstext.h"

// Helpers both windows share: fonts, the one colour they have in common, and
// the conversions between the core's types and Qt's.
namespace rimbel {

namespace Farbe {
// Heading row of the appointment table and the calendars' title bars.
inline const QColor Himmelblau(166, 202, 240);
} // namespace Farbe

enum class Schriftart { Tahoma, Verdana, MsSansSerif };

// The face the layout was drawn with first, then the closest ones a Linux
// desktop has. Sizes are pixels, as in the layout.
QFont Schrift(Schriftart art, int pixel, bool fett = false);

// Bold Tahoma: most captions of both windows.
QFont Fett(int pixel);

// The forms name each control's font in the dynamic property "schrift", as
// "<face> <pixels>" with " fett" for bold (faces: Tahoma, Verdana,
// MsSansSerif): Designer stores point sizes and one family only, the layout
// is in pixels and needs the stand-in faces. Sets the font of `wurzel` and of
// every widget below it that names one.
void SchriftenSetzen(QWidget *wurzel);

// Where an edit's caption sits: the label is sized to its text (which depends
// on the face this machine has) and placed `abstand` pixels from the edit,
// centred beside it or left-aligned above it.
enum class Seite { Links, Rechts, Oben };
void BeschriftungAnlegen(QLabel *beschriftung, const QWidget *feld, Seite seite, int abstand);

// Both windows keep this light palette whatever the desktop's is: their
// colours (navy and black captions, blue calendar days, light headings) were
// chosen for a light window and would vanish on a dark one. Disabled colours
// are the style's, so a disabled control looks disabled.
QPalette HellePalette();

// Return or Enter in `feld` presses `knopf` while it is shown and enabled:
// the key that confirms an entry. A date picker whose year is typed only in
// part completes two digits first, or refuses the date and keeps the key.
void EnterDrueckt(QWidget *feld, QPushButton *knopf);

// Controls whose own look does not show the focus (a table without a current
// cell, a calendar) get a frame around them while they have it.
void FokusZeigen(QWidget *fenster, const QList<QWidget *> &steuerelemente);

// Names for a screen reader: the calendar and its view `name`, the month
// arrows and the year field what they do.
void KalenderBenennen(QCalendarWidget *kalender, const QString &name);

// Qt's own texts (the standard buttons of message boxes, the file dialogs,
// the edit fields' context menu) in the desktop's language, from the
// system's translations (Debian: qt6-translations-l10n). Without them they
// stay English. Call once the application exists.
void QtUebersetzungLaden();

QDate AlsQDate(Tag tag);
Tag AlsTag(const QDate &datum);

// The core's texts are UTF-8.
QString AlsText(std::string_view text);

// `Trenner`, which begins every status text.
QString TrennerText();

} // namespace rimbel
