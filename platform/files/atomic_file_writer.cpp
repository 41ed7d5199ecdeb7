/*
 * Replaces a file by writing a new one beside it under a temporary name and renaming that over the
 * target, while tracking which temporary names belong to saves still running. Begin resolves a
 * link target, clears leftovers of dead saves, registers a fresh name in the process-wide live set
 * and creates the file. Write fills the file. Commit syncs, closes, renames and syncs the folder,
 * or discards on failure. RemoveLeftovers recognises temporaries by name through IsTemporaryOf and
 * deletes those of processes that have exited, and this process's own only when no writer has them
 * registered.
 */
#include "platform/files/atomic_file_writer.h"

#include "platform/threads/mutex.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <set>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

// Sits between "." plus the target's name and "<pid>-<number>" in every temporary name;
// IsTemporaryOf matches on it.
constexpr std::string_view Infix = ".ulmatra-save-";
// The target's name is cut to this many bytes in a temporary name, so that
// the whole name stays within the system's limit of 255.
constexpr std::size_t MaxNameInTemporary = 200;

// The temporary files this process has open now: a save of the same target
// on another thread must not take them for leftovers.
class LiveTemporaries {
public:
    void Add(const std::string& path) EXCLUDES(mutex)
    {
        LockGuard guard(mutex);
        paths.insert(path);
    }
    void Remove(const std::string& path) EXCLUDES(mutex)
    {
        LockGuard guard(mutex);
        paths.erase(path);
    }
    // Deletes the file unless it is one of them.
    void UnlinkUnlessLive(const std::string& path) EXCLUDES(mutex)
    {
        LockGuard guard(mutex);
        if (paths.count(path) == 0)
            ::unlink(path.c_str());
    }

private:
    Mutex mutex;
    // Full temporary paths as Begin builds them; the set compares whole strings, so a path from
    // RemoveLeftovers counts as live only when it is spelled the same.
    std::set<std::string> paths GUARDED_BY(mutex);
};

LiveTemporaries& Live()
{
    static LiveTemporaries live;
    return live;
}

std::string FolderOf(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as "song.wav" has no parent, so its folder is the current one, ".".
    return folder.empty() ? std::string(".") : folder.string();
}

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string TemporaryPrefix(std::string_view targetName)
{
    std::string prefix = ".";
    // IsTemporaryOf cuts the same way, so a name longer than 200 bytes still matches its own
    // temporaries.
    prefix += targetName.substr(0, MaxNameInTemporary);
    prefix += Infix;
    return prefix;
}

bool ProcessRuns(long pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 only checks that the process exists: EPERM means it exists under another user, so
    // it counts as running. A pid of 0 or below never does.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Writes the folder's entries to the disk, so that a rename survives a crash.
// Best effort: some file systems refuse to sync a folder.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string target_, unsigned mode_) : target(std::move(target_)), mode(mode_) {}

AtomicFileWriter::~AtomicFileWriter()
{
    if (!committed)
        Discard();
}

bool AtomicFileWriter::Fail(const std::string& what, int errorNumber)
{
    reason = what + ": " + SystemErrorText(errorNumber);
    error = errorNumber;
    return false;
}

bool AtomicFileWriter::Write(std::string_view bytes)
{
    if (file.Write(bytes.data(), bytes.size()) == bytes.size())
        return true;
    return Fail("cannot write " + target, file.Error() ? file.Error() : EIO);
}

bool AtomicFileWriter::IsTemporaryOf(std::string_view fileName, std::string_view targetName, long& pid)
{
    const std::string prefix = TemporaryPrefix(targetName);
    // Example: for target "a.wav", a name whose rest after the prefix is "123-7" gives pid 123;
    // "123-" or "123-7x" is refused.
    if (fileName.substr(0, prefix.size()) != prefix)
        return false;
    // "<pid>-<number>"
    const std::string_view rest = fileName.substr(prefix.size());
    long p = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), p);
    if (ec != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '-')
        return false;
    unsigned long n = 0;
    const auto [last, nec] = std::from_chars(end + 1, rest.data() + rest.size(), n);
    if (nec != std::errc() || last != rest.data() + rest.size())
        return false;
    pid = p;
    return true;
}

void AtomicFileWriter::RemoveLeftovers(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const std::string name = NameOf(target);
    if (name.empty())
        return;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return;
    const long self = static_cast<long>(::getpid());
    // The iterator advances with an error code, so a failed read ends the scan at the next check
    // instead of throwing.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            return;
        long pid = 0;
        const std::string entry = it->path().filename().string();
        if (!IsTemporaryOf(entry, name, pid))
            continue;
        const std::string path = it->path().string();
        // Another thread of this process may be mid-save under this name; UnlinkUnlessLive checks
        // and deletes under one lock.
        if (pid == self) {
            Live().UnlinkUnlessLive(path);
        } else if (!ProcessRuns(pid)) {
            ::unlink(path.c_str());
        }
    }
}

bool AtomicFileWriter::Begin()
{
    // Begin may be called again: an earlier temporary is closed and removed, and the earlier
    // failure is forgotten.
    Discard();
    committed = false;
    reason.clear();
    error = 0;
    // A link is kept: the file it leads to is the one replaced.
    replaced = LinkedFile(target);
    const std::string name = NameOf(replaced);
    // A target with no file name, such as "/music/", cannot be replaced.
    if (name.empty())
        return Fail("cannot save \"" + target + "\"", EISDIR);
    RemoveLeftovers(replaced);

    // Shared by every writer in the process, so two threads never try the same name.
    static std::atomic<unsigned long> counter{0};
    const std::string folder = FolderOf(replaced);
    const std::string prefix =
        (std::filesystem::path(folder) / TemporaryPrefix(name)).string() + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + std::to_string(counter.fetch_add(1));
        // Registered before creation, so a concurrent RemoveLeftovers never finds the new file
        // unregistered.
        Live().Add(candidate);
        if (file.CreateNew(candidate.c_str(), mode)) {
            temporary = std::move(candidate);
            // A target that exists passes on its own permission bits; otherwise mode, after the
            // umask, stays.
            file.CopyPermissionsFrom(replaced.c_str());
            return true;
        }
        Live().Remove(candidate);
        // Only a taken name is retried, up to 100 times; any other error ends Begin.
        if (file.Error() != EEXIST)
            return Fail("cannot create a file in " + folder, file.Error());
    }
    return Fail("cannot create a file in " + folder, EEXIST);
}

bool AtomicFileWriter::Commit()
{
    if (temporary.empty())
        return reason.empty() ? Fail("cannot save " + target, EBADF) : false;
    // The data reaches the disk before the rename, so after a crash the name never leads to a
    // partly written file.
    bool ok = file.Sync() || Fail("cannot write " + target, file.Error());
    if (!file.Close() && ok)
        ok = Fail("cannot write " + target, file.Error());
    // A rename within one folder replaces the target in one step: readers see either the old file
    // or the new one.
    if (ok && ::rename(temporary.c_str(), replaced.c_str()) != 0)
        ok = Fail("cannot replace " + target, errno);
    if (!ok) {
        Discard();
        return false;
    }
    // After the rename the temporary name no longer exists, so only its registration is dropped.
    Live().Remove(temporary);
    temporary.clear();
    committed = true;
    SyncFolder(FolderOf(replaced));
    return true;
}

void AtomicFileWriter::Discard()
{
    // The file is always closed, even when there is no temporary to remove.
    file.Close();
    if (temporary.empty())
        return;
    ::unlink(temporary.c_str());
    Live().Remove(temporary);
    temporary.clear();
}

bool AtomicFileWriter::Replace(const std::string& target, std::string_view bytes, std::string* reason, unsigned mode,
                               int* error)
{
    AtomicFileWriter writer(target, mode);
    // A failed step stops the chain, and the writer's destructor then discards any temporary left.
    const bool ok = writer.Begin() && writer.Write(bytes) && writer.Commit();
    if (!ok && reason)
        *reason = writer.Reason();
    if (!ok && error)
        *error = writer.Error();
    return ok;
}

}  // namespace platform
