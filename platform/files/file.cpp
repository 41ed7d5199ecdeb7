/*
 * Wraps POSIX file calls. A File owns one descriptor, opens only regular files and records the
 * errno of each failure instead of throwing. The free functions resolve links, real paths and
 * folder rights for saving. LinkedFile follows a chain of symbolic links step by step, and
 * FolderWriteError uses it to check the folder a save would write into. Read and Write loop over
 * partial transfers and interrupted calls, while Close and the moves pass the descriptor on
 * through std::exchange so that it is closed only once.
 */
#include "platform/files/file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string SystemErrorText(int error)
{
    // Zeroed, so the buffer is an empty string even if strerror_r writes nothing into it.
    char buffer[256] = {};
    // The GNU strerror_r may return its own static text instead of filling
    // the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return text ? std::string(text) : std::string(buffer);
}

namespace {

// The folder of a path: up to its last "/" ("/" for the root, "." for a
// name without a folder).
std::string FolderOfPath(const std::string& path)
{
    const auto cut = path.rfind('/');
    // Examples: "/m/a.wav" gives "/m", "/a.wav" gives "/" and "a.wav" gives ".".
    return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

}  // namespace

int FolderWriteError(const std::string& path)
{
    // A new file is made beside the file a link leads to, not beside the link, so the target's
    // folder is the one checked.
    const std::string folder = FolderOfPath(LinkedFile(path));
    // The look-up of the folder first, as making the file does it: a check
    // for writing alone would answer EACCES for a file in the folder's
    // place, whose reason is that it is no folder.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    // AT_EACCESS checks with the effective ids; adding an entry needs both write and search rights
    // on the folder.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::optional<FileStatus> StatusOf(const std::string& path, bool followLink)
{
    struct stat st {};
    // An empty path answers none without a system call.
    if (path.empty() || (followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return std::nullopt;
    return FileStatus{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), S_ISREG(st.st_mode),
                      S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)};
}

bool SameFile(const FileStatus& a, const FileStatus& b) { return a.device == b.device && a.inode == b.inode; }

std::optional<std::string> RealPath(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    // With a null buffer, realpath allocates the result; the unique_ptr frees it with free on
    // every way out.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return std::nullopt;
    return std::string(real.get());
}

std::string LinkedFile(const std::string& path)
{
    // The system follows at most this many links in one look-up.
    constexpr int MaxLinks = 40;
    std::string file = path;
    int links = 0;
    for (;;) {
        struct stat st {};
        // A missing file also ends the walk, which is how a link to a file not yet made resolves.
        if (file.empty() || ::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        // Beyond 40 links the path itself is answered, not the partial walk.
        if (++links > MaxLinks)
            return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(file.c_str(), target.data(), target.size());
        // readlink does not terminate its text, and a length that fills the whole buffer may be
        // cut short, so the walk gives up.
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return path;
        target.resize(static_cast<std::size_t>(length));
        // A relative target counts from the link's folder: in "/m/song", a target "../x/song"
        // becomes "/m/../x/song".
        if (target.front() != '/') {
            const auto cut = file.rfind('/');
            if (cut != std::string::npos)
                target.insert(0, file, 0, cut + 1);
        }
        file = std::move(target);
    }
    if (links == 0)
        return path;
    const auto cut = file.rfind('/');
    const std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
    // Continuing the example, the folder "/m/../x" resolves to "/x", giving "/x/song"; a folder
    // that cannot be resolved leaves the path as walked.
    const std::optional<std::string> folder = name.empty() ? std::nullopt : RealPath(FolderOfPath(file));
    if (!folder)
        return file;
    // For the root folder this gives "/song", not "//song".
    return (*folder == "/" ? std::string() : *folder) + "/" + name;
}

File::~File()
{
    if (fd >= 0)
        ::close(fd);
}

// The source is left closed, so its destructor closes nothing.
File::File(File&& other) noexcept : fd(std::exchange(other.fd, -1)), error(other.error) {}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        // The check keeps a self-move from closing the descriptor it would keep.
        if (fd >= 0)
            ::close(fd);
        fd = std::exchange(other.fd, -1);
        error = other.error;
    }
    return *this;
}

bool File::Fail(int errorNumber)
{
    error = errorNumber;
    return false;
}

bool File::OpenChecked(const char* path, int flags)
{
    // Any file already open is closed first, so a failed open leaves the object closed.
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!path || !*path)
        return Fail(ENOENT);
    // Without blocking, so that opening a FIFO does not wait for a writer;
    // anything but a regular file is refused right after.
    const int opened = ::open(path, flags | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0)
        return Fail(errno);
    struct stat st {};
    if (::fstat(opened, &st) != 0) {
        // errno is saved first, because close may overwrite it.
        const int e = errno;
        ::close(opened);
        return Fail(e);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(opened);
        return Fail(EINVAL);
    }
    // Regular files never block; reads and writes wait for the disk as usual.
    const int status = ::fcntl(opened, F_GETFL);
    if (status >= 0)
        ::fcntl(opened, F_SETFL, status & ~O_NONBLOCK);
    fd = opened;
    return true;
}

bool File::OpenForReading(const char* path) { return OpenChecked(path, O_RDONLY); }

bool File::OpenForUpdate(const char* path) { return OpenChecked(path, O_RDWR); }

bool File::CreateNew(const char* path, unsigned mode)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!path || !*path)
        return Fail(ENOENT);
    // With O_CREAT and O_EXCL, creation fails with EEXIST when any entry has the name, a symbolic
    // link included.
    const int opened = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (opened < 0)
        return Fail(errno);
    fd = opened;
    return true;
}

std::size_t File::Read(void* data, std::size_t n)
{
    if (fd < 0) {
        Fail(EBADF);
        return 0;
    }
    auto* p = static_cast<unsigned char*>(data);
    std::size_t got = 0;
    while (got < n) {
        // An interrupted call is retried, and end of file stops the loop with what was read.
        const ssize_t r = ::read(fd, p + got, n - got);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
        } else if (r == 0) {
            break;
        } else if (errno != EINTR) {
            Fail(errno);
            break;
        }
    }
    return got;
}

bool File::ReadAt(std::uint64_t offset, void* data, std::size_t n) { return Seek(offset) && Read(data, n) == n; }

std::size_t File::Write(const void* data, std::size_t n)
{
    if (fd < 0) {
        Fail(EBADF);
        return 0;
    }
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, p + done, n - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else {
            // A write that reports 0 bytes counts as EIO, so the loop cannot spin.
            Fail(w < 0 ? errno : EIO);
            break;
        }
    }
    return done;
}

bool File::Seek(std::uint64_t offset)
{
    if (fd < 0)
        return Fail(EBADF);
    // Offsets above INT64_MAX do not fit in an off_t and are refused with EINVAL.
    if (offset > static_cast<std::uint64_t>(INT64_MAX) || ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        return Fail(offset > static_cast<std::uint64_t>(INT64_MAX) ? EINVAL : errno);
    return true;
}

bool File::Position(std::uint64_t& offset)
{
    if (fd < 0)
        return Fail(EBADF);
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return Fail(errno);
    offset = static_cast<std::uint64_t>(at);
    return true;
}

bool File::Size(std::uint64_t& bytes)
{
    if (fd < 0)
        return Fail(EBADF);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Fail(errno);
    // A negative size from the system counts as 0.
    bytes = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return true;
}

bool File::Truncate(std::uint64_t length)
{
    if (fd < 0)
        return Fail(EBADF);
    if (length > static_cast<std::uint64_t>(INT64_MAX))
        return Fail(EINVAL);
    while (::ftruncate(fd, static_cast<off_t>(length)) != 0)
        if (errno != EINTR)
            return Fail(errno);
    return true;
}

void File::CopyPermissionsFrom(const char* path)
{
    struct stat st {};
    if (fd >= 0 && path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode))
        (void)::fchmod(fd, st.st_mode & 07777);
}

void File::StartWriteback()
{
    if (fd >= 0)
        (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool File::Sync()
{
    if (fd < 0)
        return Fail(EBADF);
    while (::fsync(fd) != 0)
        if (errno != EINTR)
            return Fail(errno);
    return true;
}

void File::AdviseSequential()
{
    if (fd >= 0)
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool File::Close()
{
    if (fd < 0)
        return true;
    // The descriptor is cleared before close runs, so this object never uses that number again,
    // whatever close answers.
    const int closing = std::exchange(fd, -1);
    // The descriptor is gone after close, whatever it answers (EINTR too).
    if (::close(closing) != 0 && errno != EINTR)
        return Fail(errno);
    return true;
}

}  // namespace platform
