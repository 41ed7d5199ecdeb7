// A save of a file killed midway, as a crash or a kill -9 would leave it.
#pragma once

#include "platform/files/atomic_file_writer.h"

#include <csignal>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

// Runs a save of target in a child process that is killed after writing
// part of the new content; answers whether the child died that way. The
// target is untouched and the save's temporary file stays beside it.
inline bool KillASaveOf(const std::string& target)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        platform::AtomicFileWriter writer(target);
        if (writer.Begin())
            writer.Output().Write("half a file", 11);
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
