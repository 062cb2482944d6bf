#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace rimbel {

// Whether any process holds the file open for writing; `fd` must be open
// read-only. Nothing when the file system cannot tell: it knows no leases
// (a network folder), or the file belongs to another user.
std::optional<bool> ZumSchreibenOffen(int fd);

// Watches an open file through inotify, also one no longer in any folder:
// it reports when the file was written or when a writer closed it.
class Schreibwaechter {
  public:
    Schreibwaechter();
    Schreibwaechter(const Schreibwaechter &) = delete;
    Schreibwaechter &operator=(const Schreibwaechter &) = delete;
    ~Schreibwaechter();

    // Watches one more file; returns false when inotify refuses it.
    bool beobachten(int fd);
    // Stops watching `fd` (before it is closed).
    void vergessen(int fd);
    // The descriptor to wait on: readable when a watched file was written
    // or closed; -1 without inotify.
    int melder() const { return melder_; }
    // Reads every pending event; true when there was one.
    bool abholen();
    // Waits at most `ms` for an event (and takes it); true when one came.
    bool warten(int ms);

  private:
    int melder_ = -1;
    std::vector<std::pair<int, int>> beobachtet_; // file descriptor, watch
};

} // namespace rimbel
