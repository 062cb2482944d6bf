#include "system/schreiber.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>

namespace rimbel {

std::optional<bool> ZumSchreibenOffen(int fd)
{
    // The kernel grants a read lease only while nobody holds the file open
    // for writing; it is given back at once. Should a writer open the file
    // in between, the lease break is signalled with SIGURG, which is
    // ignored unless handled, instead of SIGIO, which would end the process.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return std::nullopt;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    if (errno == EAGAIN)
        return true;
    return std::nullopt;
}

Schreibwaechter::Schreibwaechter() : melder_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

Schreibwaechter::~Schreibwaechter()
{
    if (melder_ >= 0)
        ::close(melder_);
}

bool Schreibwaechter::beobachten(int fd)
{
    if (melder_ < 0)
        return false;
    // The file may have no name any more; its entry under /proc still
    // leads to it.
    const std::string pfad = "/proc/self/fd/" + std::to_string(fd);
    const int kennung = ::inotify_add_watch(melder_, pfad.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
    if (kennung < 0)
        return false;
    beobachtet_.emplace_back(fd, kennung);
    return true;
}

void Schreibwaechter::vergessen(int fd)
{
    const auto it =
        std::find_if(beobachtet_.begin(), beobachtet_.end(), [fd](const auto &b) { return b.first == fd; });
    if (it == beobachtet_.end())
        return;
    const int kennung = it->second;
    beobachtet_.erase(it);
    // Two descriptors of one file share the watch.
    if (std::none_of(beobachtet_.begin(), beobachtet_.end(),
                     [kennung](const auto &b) { return b.second == kennung; }))
        ::inotify_rm_watch(melder_, kennung);
}

bool Schreibwaechter::abholen()
{
    if (melder_ < 0)
        return false;
    bool etwas = false;
    alignas(inotify_event) char puffer[4096];
    for (;;) {
        const ssize_t n = ::read(melder_, puffer, sizeof puffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return etwas;
        etwas = true;
    }
}

bool Schreibwaechter::warten(int ms)
{
    if (melder_ < 0)
        return false;
    pollfd p{melder_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return false;
    return abholen();
}

} // namespace rimbel
