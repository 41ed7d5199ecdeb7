#include "platform/files/folder_handle.h"

#include <climits>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FolderHandle::FolderHandle(const std::string& path)
{
    if (path.empty())
        return;
    fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        fd = -1;
        return;
    }
    status =
        FileStatus{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), false, true, false};
    openedAt = PathNow().value_or(std::string());
}

FolderHandle::~FolderHandle()
{
    if (fd >= 0)
        ::close(fd);
}

std::optional<std::string> FolderHandle::PathNow() const
{
    if (fd < 0)
        return std::nullopt;
    // The system keeps the path of every open file up to date through
    // renames, and tells it as the target of the descriptor's link in /proc.
    // A removed folder has no links left (and "(deleted)" after its path).
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0)
        return std::nullopt;
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size() || path.front() != '/')
        return std::nullopt;
    path.resize(static_cast<std::size_t>(length));
    // Only a path that leads back to this folder (not one outside this
    // process's view, or one taken by another folder meanwhile).
    const std::optional<FileStatus> there = StatusOf(path);
    if (!there || !SameFile(*there, status))
        return std::nullopt;
    return path;
}

}  // namespace platform
