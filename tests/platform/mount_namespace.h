// Real full and read-only file systems for a test: the test runs again, in
// a child process of its own, inside a user and mount namespace, where it
// may mount small file systems (tmpfs) that no one else sees and that go
// with it. The test's body:
//
//   if (!InMountNamespace()) {
//       const int status = RunThisTestInMountNamespace();
//       if (status == NoMountNamespace)
//           GTEST_SKIP() << "...";
//       EXPECT_EQ(status, 0);  // the child's failures are on the output
//       return;
//   }
//   ... ScopedScratchFileSystem small(folder, 300 * 1024, false); ...
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The exit status of RunThisTestInMountNamespace when the system makes no
// such namespace (unprivileged user namespaces switched off, a sandbox that
// forbids them).
inline constexpr int NoMountNamespace = 77;

// Whether this process is the child of RunThisTestInMountNamespace.
inline bool InMountNamespace() { return std::getenv("ULMATRA_TEST_MOUNT_NAMESPACE") != nullptr; }

namespace mountnamespace {

// Writes text to a file of /proc; only calls a child between fork and exec
// may make.
inline bool WriteProcFile(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const auto length = static_cast<ssize_t>(std::strlen(text));
    const bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
    ::close(fd);
    return written;
}

}  // namespace mountnamespace

// Runs the current test again in a child process inside a new user and
// mount namespace (the superuser without user namespaces: a mount namespace
// alone), with every mount private to it. Answers the child's exit status,
// NoMountNamespace when no namespace could be made.
inline int RunThisTestInMountNamespace()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // Everything the child uses is made before the fork: between fork and
    // exec it may only make system calls.
    const std::string uidMap = "0 " + std::to_string(::geteuid()) + " 1";
    const std::string gidMap = "0 " + std::to_string(::getegid()) + " 1";
    std::vector<std::string> variables = {"ULMATRA_TEST_MOUNT_NAMESPACE=1"};
    for (char** v = environ; *v; ++v)
        variables.emplace_back(*v);
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::vector<char*> argv = {program.data(), const_cast<char*>(filter.c_str()), nullptr};
    const bool superuser = ::geteuid() == 0;

    const pid_t child = ::fork();
    if (child < 0)
        return NoMountNamespace;
    if (child == 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            if (!mountnamespace::WriteProcFile("/proc/self/setgroups", "deny") ||
                !mountnamespace::WriteProcFile("/proc/self/uid_map", uidMap.c_str()) ||
                !mountnamespace::WriteProcFile("/proc/self/gid_map", gidMap.c_str()))
                ::_exit(NoMountNamespace);
        } else if (!superuser || ::unshare(CLONE_NEWNS) != 0) {
            ::_exit(NoMountNamespace);
        }
        // Nothing mounted here reaches the system's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(NoMountNamespace);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(NoMountNamespace);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A tmpfs of the given size mounted on an existing folder, read-only when
// asked, and unmounted when the object goes. Only in a mount namespace.
class ScopedScratchFileSystem {
public:
    ScopedScratchFileSystem(const std::string& folder_, std::size_t bytes, bool readOnly) : folder(folder_)
    {
        const std::string options = "size=" + std::to_string(bytes);
        mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
        error = mounted ? 0 : errno;
    }
    ~ScopedScratchFileSystem()
    {
        if (mounted)
            ::umount2(folder.c_str(), MNT_DETACH);
    }
    ScopedScratchFileSystem(const ScopedScratchFileSystem&) = delete;
    ScopedScratchFileSystem& operator=(const ScopedScratchFileSystem&) = delete;

    bool IsMounted() const { return mounted; }
    int Error() const { return error; }

private:
    std::string folder;
    bool mounted = false;
    int error = 0;
};
