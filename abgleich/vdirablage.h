#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "abgleich/vdirstand.h"
#include "system/dateien.h"

// The vdir as a store of items, the only code that changes files in it: list
// with etags, get, put a new item, replace or delete one by its etag. An etag
// that no longer matches means another program changed the item since it was
// listed; then nothing is done and the caller finds the change next time.
namespace rimbel {

class Vdirablage {
  public:
    // A calendar's items are "*.ics"; an address book's are "*.vcf" and may
    // carry a photo, so they get a limit of their own.
    explicit Vdirablage(std::string ordner, std::string endung = ".ics",
                        long long grenze = MaxVdirDateigroesse)
        : ordner_(std::move(ordner)), endung_(std::move(endung)), grenze_(grenze)
    {
    }

    const std::string &ordner() const { return ordner_; }

    // The regular "*.ics" (or `endung`) files by name; `sonder` gets what carries such a
    // name but is none (a link, a FIFO, a folder), with the German reason.
    // With `aufraeumen`, the same pass removes the temporary files of our own
    // writes that a killed process left behind (its PID no longer runs;
    // errors are ignored). Throws Dateifehler when the folder cannot be read.
    std::vector<Vdirdatei> auflisten(std::vector<std::pair<std::string, std::string>> *sonder = nullptr,
                                     bool aufraeumen = false) const;

    // Reads the item into `puffer`: 0, or the errno (EFBIG above the
    // limit, MaxVdirDateigroesse for a calendar, ELOOP for a link, EINVAL for no regular file).
    int holen(const std::string &name, Lesepuffer &puffer) const;

    // Puts a new item in place under `name`, never over an existing file;
    // returns its etag, or nothing when the name is taken. Not synced one by
    // one (ten thousand syncs make a first mirror take minutes): the caller
    // syncs once (synchronisieren). Throws Dateifehler.
    std::optional<std::string> neuAblegen(const std::string &name, const std::string &inhalt);

    // Replaces the item when it still has `etag` (atomically and synced,
    // through AtomarErsetzen); returns the new etag, or nothing when it
    // changed or went meanwhile. Throws Dateifehler.
    std::optional<std::string> ersetzen(const std::string &name, const std::string &etag,
                                        const std::string &inhalt);

    // Deletes the item when it still has `etag`; true when it is gone
    // (also when it was gone already), false when it changed meanwhile.
    // Throws Dateifehler.
    bool loeschen(const std::string &name, const std::string &etag);

    // Brings what was put since the last call onto the disk. Throws Dateifehler.
    void synchronisieren();

    // The item's etag now, or nothing when it is gone. Throws Dateifehler.
    std::optional<std::string> aktuellerEtag(const std::string &name) const;

    // Whether this store put, replaced or removed anything in the folder
    // (a temporary file included), which changes the folder's own etag.
    bool beruehrt() const { return beruehrt_; }

  private:
    std::string pfad(const std::string &name) const { return ordner_ + "/" + name; }

    std::string ordner_;
    std::string endung_;
    long long grenze_;
    std::vector<std::string> ungesichert_; // put since the last synchronisieren, the first 17
    mutable bool beruehrt_ = false;
};

} // namespace rimbel
