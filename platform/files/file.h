// An open file of the file system: reading, writing and positioning by
// bytes, with the system's reason kept for every failure. The only place
// outside the settings store where the program calls the system's file
// functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The system's text for an error number (errno): "No space left on device".
std::string SystemErrorText(int error);

// Why no new file can be made in the folder that holds path (a file that
// need not exist yet), as the system answers making it: ENOENT when the
// folder is gone, ENOTDIR when it is no folder (a file), then, as a check
// of the folder for writing with this process's rights, EROFS on a
// read-only file system and EACCES without permission; 0 when one can be
// made. A path whose last name is a link asks about the folder of the file
// the link leads to (LinkedFile), where a save makes it.
int FolderWriteError(const std::string& path);

// What the system tells of the file or folder a path names: its identity
// (two paths name one file when device and inode are equal) and its kind.
struct FileStatus {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool regular = false;  // a regular file
    bool folder = false;
    bool link = false;  // a symbolic link (only when links are not followed)
};
// One system call; none when the path names nothing that can be reached
// (it is gone, or a folder on the way cannot be searched). A link at the
// end of the path is followed, or, with followLink false, is what is told.
std::optional<FileStatus> StatusOf(const std::string& path, bool followLink = true);
bool SameFile(const FileStatus& a, const FileStatus& b);
// The path as the system resolves it: absolute, with every link, "." and
// ".." of it resolved; none when it names nothing that can be reached.
std::optional<std::string> RealPath(const std::string& path);
// The file a path names when its last name is a symbolic link: the path
// of the file the link leads to (a relative target taken from the link's
// folder, a link it leads to followed in turn), which need not exist yet,
// with its folder as the system resolves it where that folder exists. A
// path whose last name is no link (or cannot be looked at, or ends a chain
// of links longer than the system follows) is itself.
std::string LinkedFile(const std::string& path);

// One open file, closed by the destructor. Only regular files are opened:
// a name of a folder, a FIFO or a device is refused without waiting on it
// (a hostile document may name /dev/stdin).
//
// Threads: one thread at a time. Real-time contract: Read, ReadAt, Write,
// Seek and Size make one system call each (Read and Write repeat after an
// interrupted call) and allocate nothing, so a sample player may call them
// on the audio thread; the other operations belong to other threads.
class File {
public:
    File() = default;
    // Closes the file when open (errors ignored).
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing regular file for reading. False, with Error() set,
    // when it cannot be opened (EINVAL for anything but a regular file).
    bool OpenForReading(const char* path);
    // Opens an existing regular file for reading and writing without
    // changing it. ENOENT when it does not exist.
    bool OpenForUpdate(const char* path);
    // Makes a new, empty regular file for reading and writing; fails with
    // EEXIST when the name is taken. mode: permission bits before the umask.
    bool CreateNew(const char* path, unsigned mode = 0666);

    bool IsOpen() const { return fd >= 0; }
    // The error number of the last failure (0 when none has failed); the
    // next operation that succeeds does not clear it.
    int Error() const { return error; }

    // Reads up to n bytes at the current position and moves past them.
    // Answers the bytes read: fewer at the end of the file, or when reading
    // failed (Error() set).
    std::size_t Read(void* data, std::size_t n);
    // Reads n bytes at offset (the position is then after them); false when
    // the file does not hold them all or reading failed.
    bool ReadAt(std::uint64_t offset, void* data, std::size_t n);
    // Writes n bytes at the current position and moves past them. Answers
    // the bytes written: fewer when writing failed (a full disk, the file
    // size limit), with Error() set.
    std::size_t Write(const void* data, std::size_t n);
    // Moves the position to offset from the start.
    bool Seek(std::uint64_t offset);
    // The current position; false when it cannot be told.
    bool Position(std::uint64_t& offset);
    // The file's length in bytes.
    bool Size(std::uint64_t& bytes);
    // Cuts (or extends with zeros) the file to length bytes.
    bool Truncate(std::uint64_t length);
    // Copies the permission bits of the regular file at path, if there is
    // one (nothing happens otherwise; the result is not checked).
    void CopyPermissionsFrom(const char* path);
    // Asks the system to write the file's data to the disk; true when done.
    bool Sync();
    // Starts writing the file's dirty pages to disk and waits for none of
    // them, so that a later Sync has less to wait for.
    void StartWriteback();
    // Tells the system the file will be read from start to end.
    void AdviseSequential();
    // Closes the file; false (with Error() set) when the system reports a
    // failure, such as data that could not be written after all.
    bool Close();

private:
    bool Fail(int errorNumber);
    bool OpenChecked(const char* path, int flags);

    int fd = -1;    // the open file, -1 when closed
    int error = 0;  // errno of the last failure
};

}  // namespace platform
