#pragma once

#include <string_view>

#include <QColor>
#include <QDate>
#include <QFont>
#include <QString>

#include "datumstext.h"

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

QDate AlsQDate(Tag tag);
Tag AlsTag(const QDate &datum);

// The core's texts are UTF-8.
QString AlsText(std::string_view text);

// `Trenner`, which begins every status text.
QString TrennerText();

} // namespace rimbel
