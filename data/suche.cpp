/*
 * Finds one text inside another by trying each start position and comparing bytes with ASCII case
 * folded.
 */
#include "data/suche.h"

namespace rimbel {

namespace {

char Klein(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool EnthaeltOhneGrossKlein(std::string_view text, std::string_view wort)
{
    if (wort.size() > text.size())
        return false;
    // An empty `wort` matches at the first start, even in an empty text.
    for (size_t start = 0; start + wort.size() <= text.size(); ++start) {
        size_t i = 0;
        while (i < wort.size() && Klein(text[start + i]) == Klein(wort[i]))
            ++i;
        if (i == wort.size())
            return true;
    }
    return false;
}

} // namespace rimbel
