// Another game holding a folder: a child process that claims it (os::claim_folder) and waits.
// It claims with files of its own: what the test's process holds is not inherited as held.
// Told to finish, it runs its end (another game that plays on, writes and quits) and exits. The
// guard ends the child on every path out of the case, a failed assertion included, so that no
// case waits for its time-out on a child it left behind.
#pragma once
#include "Core/base/OsServices.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnel::test {

class ClaimHolder {
public:
    // Forks the child and waits for its answer: held() tells whether it holds the folder. at_end
    // (may be empty) is what the child does before it exits once finish() tells it to; true when
    // it did it.
    explicit ClaimHolder(const char* folder, std::function<bool()> at_end = {})
    {
        int ready[2], go[2];
        if (pipe(ready) != 0)
            return;
        if (pipe2(go, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        _pid = fork();
        if (_pid == 0) {
            // A claim this process inherited is the parent's, not the child's own.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != ready[1] && fd != go[0])
                    ::close(fd);
            const char answer = os::claim_folder(folder, nullptr) == os::FolderClaim::held ? 'h' : 'x';
            if (::write(ready[1], &answer, 1) != 1)
                _exit(1);
            // Waits for finish(); the parent's end kills it meanwhile.
            char told = 0;
            if (::read(go[0], &told, 1) != 1)
                _exit(1);
            _exit(!at_end || at_end() ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(go[0]);
        _go = go[1];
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
        close_go();
        if (_pid <= 0)
            return true;
        ::kill(_pid, SIGKILL);
        const bool gone = ::waitpid(_pid, nullptr, 0) == _pid;
        _pid = -1;
        return gone;
    }
    // Tells the child to run its end and exit, and waits for it (its lock dropped then); true when
    // it exited after doing its end.
    bool finish()
    {
        if (_pid <= 0)
            return false;
        const char go = 'g';
        const bool told = ::write(_go, &go, 1) == 1;
        close_go();
        if (!told) {
            end();
            return false;
        }
        int status = 0;
        const bool gone = ::waitpid(_pid, &status, 0) == _pid;
        _pid = -1;
        return gone && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    void close_go()
    {
        if (_go >= 0)
            ::close(_go);
        _go = -1;
    }

    pid_t _pid = -1;
    int _go = -1;
    bool _held = false;
};

} // namespace tarnel::test
