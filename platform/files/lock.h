// Advisory locks on a host file that two runs of the suite write at once: the run that takes the
// lock has the file to itself for a moment (the start of an append, a print job going in), and the
// other waits its turn, without spinning, for as long as the run may go on.
#pragma once

#include <functional>

// Holds the exclusive advisory lock (flock) on an open file while it lives.
class FileLock {
public:
    // Waits for the lock. `whileWaiting` is called between the looks and ends the wait by throwing
    // (a signal, a time limit, a closed window); it is not called when the lock is free at once. A
    // file system that keeps no locks gives the file without one.
    FileLock(int fd, const std::function<void()>& whileWaiting);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};
