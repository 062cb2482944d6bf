#pragma once

#include <exception>
#include <utility>

#include <QString>

#include "buch/terminbuch.h"
#include "data/fehler.h"
#include "ui/nachrichten.h"

namespace rimbel {

// The caption of the general error handler's message box.
inline QString Fehlertitel() { return QStringLiteral("rimbel"); }

// The application's general error handler. Every handler connected to a
// signal runs through here: an error it raises (a text that does not convert,
// a file that cannot be written) stops that handler, is shown once, and the
// program goes on with whatever the handler had changed so far. Nothing
// escapes into Qt's event loop. Returns false when the handler was stopped.
template <typename Handler>
bool Ausfuehren(Nachrichten &nachrichten, Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const Abgebrochen &) {
        // The user said no to a question; that needs no message.
    } catch (const Unausfuehrbar &hinweis) {
        nachrichten.hinweis(QString::fromUtf8(hinweis.what()), QStringLiteral("Hinweis"));
    } catch (const std::exception &fehler) {
        nachrichten.hinweis(QString::fromUtf8(fehler.what()), Fehlertitel());
    } catch (...) {
        nachrichten.hinweis(QStringLiteral("Unbekannter Fehler."), Fehlertitel());
    }
    return false;
}

} // namespace rimbel
