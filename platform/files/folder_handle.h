// A folder held by its identity rather than by its path: it follows the
// folder through a rename or a move (of itself or of a folder above it), so
// that the program can tell where a folder it worked in has gone.
#pragma once

#include "platform/files/file.h"

#include <optional>
#include <string>

namespace platform {

// The folder a path names, kept open (O_PATH: it reads nothing, and needs
// no more rights than a look-up of the path) until the handle is destroyed.
//
// Threads: const after construction; any thread may ask it. Not for the
// audio thread (it asks the system and allocates).
class FolderHandle {
public:
    // Opens the folder at path (absolute, or relative to the working
    // folder; links on the way are followed). IsOpen() is false when path
    // names no folder that can be reached.
    explicit FolderHandle(const std::string& path);
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    bool IsOpen() const { return fd >= 0; }
    // The folder's identity (device and inode); valid when open.
    const FileStatus& Status() const { return status; }
    // The folder's path when it was opened, as the system resolves it
    // (absolute, no ".", ".." or link on the way, without a trailing "/");
    // "" when not open.
    const std::string& RealPathWhenOpened() const { return openedAt; }
    // Where the folder is now, as the system resolves its path: after a
    // rename or move, its new place. None when it is not open, has been
    // removed, or its path cannot be told or does not lead back to it (it
    // lies where this process cannot reach it).
    std::optional<std::string> PathNow() const;

private:
    int fd = -1;  // open with O_PATH | O_DIRECTORY, -1 when not open
    FileStatus status;
    std::string openedAt;
};

}  // namespace platform
