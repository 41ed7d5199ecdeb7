// The one way the program replaces a file: documents, the settings file and
// WAVE files are written through it.
#pragma once

#include "platform/files/file.h"

#include <string>
#include <string_view>

namespace platform {

// Replaces a file whole, so that a failed or interrupted save never destroys
// the file it replaces. The new content goes into a temporary file in the
// target's folder, named ".<target name>.ulmatra-save-<process>-<number>";
// Commit writes it to the disk, renames it over the target and writes the
// folder's entry to the disk. A save that is killed midway leaves only its
// temporary file, which the next save of the same target removes. A target
// that is a symbolic link stays one: the file it leads to (LinkedFile, as
// Begin finds it) is replaced, in that file's folder.
//
// Failures keep the system's reason (Reason()), such as "cannot create a
// file in /music: Permission denied".
//
// Threads: one thread per writer; any threads for different writers. Not for
// the audio thread (it touches the file system and allocates).
class AtomicFileWriter {
public:
    // mode: the permission bits (before the umask) when the target does not
    // exist yet; a target that exists keeps its own.
    explicit AtomicFileWriter(std::string target, unsigned mode = 0666);
    // Discards the temporary file unless Commit succeeded.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Removes what interrupted saves of the target left (RemoveLeftovers),
    // then creates the temporary file, empty. False with Reason() set.
    bool Begin();
    // The temporary file, open for reading and writing after Begin.
    File& Output() { return file; }
    // Writes bytes at the temporary file's position. False with Reason()
    // set when not all of them reached it (a full disk).
    bool Write(std::string_view bytes);
    // Syncs and closes the temporary file, renames it over the target and
    // syncs the folder. False with Reason() set; the target is then as it
    // was and the temporary file is gone.
    bool Commit();
    // Closes and removes the temporary file; the target stays as it was.
    void Discard();

    const std::string& Target() const { return target; }
    // The temporary file's path (empty before Begin).
    const std::string& TemporaryPath() const { return temporary; }
    const std::string& Reason() const { return reason; }
    // The system's error number of the last failure (errno; 0 when none):
    // SystemErrorText makes its text, such as "Permission denied".
    int Error() const { return error; }

    // Writes bytes as the whole new content of target (Begin, Write,
    // Commit). False with *reason set, and *error to the system's error
    // number.
    static bool Replace(const std::string& target, std::string_view bytes, std::string* reason = nullptr,
                        unsigned mode = 0666, int* error = nullptr);
    // Removes the temporary files that saves of target left behind: those
    // of processes that no longer run. A save in progress (in this process
    // or another) keeps its file.
    static void RemoveLeftovers(const std::string& target);
    // Whether fileName (without folder) names a temporary file of a save of
    // a target whose file name is targetName; pid is then the process that
    // made it.
    static bool IsTemporaryOf(std::string_view fileName, std::string_view targetName, long& pid);

private:
    bool Fail(const std::string& what, int errorNumber);

    std::string target;     // the file to replace, as given
    std::string replaced;   // the file replaced: target, or where a link there leads
    unsigned mode;          // permission bits of a new target
    std::string temporary;  // the temporary file; empty when there is none
    File file;              // open on the temporary file between Begin and Commit
    bool committed = false;
    std::string reason;  // the last failure, "" when none
    int error = 0;       // its error number, 0 when none
};

}  // namespace platform
