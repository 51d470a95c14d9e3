// Advisory locks on host files, waited for by polling so that a stop can end the wait.
#include "platform/files/lock.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {
// The first look again after a short moment, then less often: another run's append is over in
// milliseconds, a job that waits longer costs next to nothing.
constexpr auto kFirstPause = std::chrono::milliseconds(2);
constexpr auto kLongestPause = std::chrono::milliseconds(100);

// True once the lock is held, or when the file system keeps no locks at all.
bool tryLock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        return errno != EWOULDBLOCK;
    }
}
}  // namespace

FileLock::FileLock(int fd, const std::function<void()>& whileWaiting) : fd_(fd) {
    auto pause = kFirstPause;
    while (!tryLock(fd_)) {
        if (whileWaiting) whileWaiting();
        // A signal or a limit is seen at the next look, within the longest pause.
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLongestPause);
    }
}

FileLock::~FileLock() { ::flock(fd_, LOCK_UN); }
