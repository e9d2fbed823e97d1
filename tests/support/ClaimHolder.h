// Another game holding a folder: a child process that claims it (os::claim_folder) and waits.
// It claims with files of its own: what the test's process holds is not inherited as held.
// The guard ends the child on every path out of the case, a failed assertion included, so that
// no case waits for its time-out on a child it left behind.
#pragma once
#include "Core/base/OsServices.h"

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnel::test {

class ClaimHolder {
public:
    // Forks the child and waits for its answer: held() tells whether it holds the folder.
    explicit ClaimHolder(const char* folder)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        _pid = fork();
        if (_pid == 0) {
            // A claim this process inherited is the parent's, not the child's own.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != ready[1])
                    ::close(fd);
            const char answer = os::claim_folder(folder, nullptr) == os::FolderClaim::held ? 'h' : 'x';
            if (::write(ready[1], &answer, 1) != 1)
                _exit(1);
            for (;;)
                pause();
        }
        ::close(ready[1]);
        char answer = 0;
        _held = _pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'h';
        ::close(ready[0]);
    }
    ClaimHolder(const ClaimHolder&) = delete;
    ClaimHolder& operator=(const ClaimHolder&) = delete;
    ~ClaimHolder() { end(); }

    bool held() const { return _held; }
    pid_t pid() const { return _pid; }
    // Kills the child (the system drops its lock) and waits for it; true once it is gone.
    bool end()
    {
        if (_pid <= 0)
            return true;
        ::kill(_pid, SIGKILL);
        const bool gone = ::waitpid(_pid, nullptr, 0) == _pid;
        _pid = -1;
        return gone;
    }

private:
    pid_t _pid = -1;
    bool _held = false;
};

} // namespace tarnel::test
