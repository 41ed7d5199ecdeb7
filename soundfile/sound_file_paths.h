// Sound-file search directories, the short names documents store for sound
// files, the folders the file dialogs remember, and path display.
//
// Paths use "/". Names stored by documents written on the original platform
// hold "\" instead; ResolveSoundfilePath turns every "\" of a name into "/"
// before it searches. Prefix comparison is case-sensitive, as Linux paths are.
//
// The folders a stored name is relative to, in the order they are tried
// both ways (the first that holds a file makes its stored name, and names
// are looked for in them in this order): the open document's folder, the
// listed directories, the program's folder. A file that lies beside the
// document (or in a sub-folder of it) is therefore stored relative to the
// document's folder even when a listed directory holds it too, so that a
// patch folder keeps its sound files wherever it is copied; any other file
// keeps the form relative to the first listed directory that holds it.
//
// The directory getters return the module's own string, valid until the next
// call of the matching setter.
//
// Threads: everything runs on the GUI thread, except ResolveSoundfilePath and
// SoundfileExists, which processors may also call on the audio thread when a
// file property changes (they allocate and test files, as the design allows
// there). The directory list, the document's folder and its files are each
// replaced as a whole, so a reader never sees a half-built one.
//
// A document names its files again at every save (PLSoundfileNaming), for
// the folder it is saved into and the file each name means for it, so that
// the names find the same files when it is opened again.
#pragma once

#include "platform/files/folder_handle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The registry-style key the list is kept under: the product key + "SFPaths",
// one string value "Path_" + n per entry, n = 0, 1, 2 ... without gaps.
inline constexpr std::string_view PLSoundfilePathsKeyName = "SFPaths";

// The user's sound-file directories in search order, each ending with "/".
std::shared_ptr<const std::vector<std::string>> SoundfileDirectoryList();
// Replaces the list as a whole (the settings dialog's Apply); entries that do
// not end with "/" get one.
void SetSoundfileDirectoryList(std::vector<std::string> directories);

// Makes the application directory (the program's folder with its trailing
// "/") and reads the list from the settings store; a missing key leaves the
// list as it was. Reading stops at the first missing Path_n.
void LoadSoundfileDirectories();
// Writes the list as Path_0 .. Path_n-1, deletes the later Path_ values a
// longer list left, and empties the list. Store failures are silent.
void SaveSoundfileDirectories();

// The open document's folder with its trailing "/", or "" when there is
// none (an untitled document). The document sets it when it is read and
// written (PLDocument).
std::string SoundfileDocumentDirectory();
// Sets the folder, and keeps the folder open (a FolderHandle) until the
// next set, so that a naming pass can tell where it is after it has been
// renamed or moved; folder, when given, is the handle to keep (one kept
// before on that folder, put back). GUI thread.
void SetSoundfileDocumentDirectory(std::string directory);
void SetSoundfileDocumentDirectory(std::string directory, std::shared_ptr<const platform::FolderHandle> folder);
// The open document's folder as it was kept open when it was set (null:
// none, or it could not be opened). GUI thread.
std::shared_ptr<const platform::FolderHandle> SoundfileDocumentFolder();
// The folder of a document path as SetSoundfileDocumentDirectory takes it:
// made absolute (against the working folder), cut after its last "/".
// Empty: "".
std::string SoundfileDocumentDirectoryOf(std::string_view documentPath);

// The path with the first folder (the document's, then each listed
// directory, then the application directory) that holds it removed;
// otherwise the path. A folder holds a path when it is a strict prefix of
// it once both have "." and ".." taken away, or when it is one of the
// folders on the way up of the path (as given less "." and "..", or its
// real path), whatever path reaches the folder; and the folder followed
// by the rest leads to the path's file: so a file in the document's
// folder or below is named relative to it whatever path (through "..", a
// link, a ".") the document or the file was reached by, and a file outside
// it never is. A folder is passed over when the rest would find another
// file of that name first (a folder looked in before it holds one), or
// the open document means another existing file by it (its files, below),
// so that the stored name always finds the path's file. A full path kept
// is an existing file's by its real folders (no ".", "..", or link on the
// way). The name, when it is not the full path, and the file join the
// open document's files. Empty: "".
std::string MakeSoundfilePathRelative(std::string_view path);
// The first of document folder + name, each listed directory + name, then
// the application directory + name, that names an existing file; otherwise
// name. A full path ("/...") is not joined to the folders: it is itself.
// Empty: "".
std::string ResolveSoundfilePath(std::string_view name);
// ResolveSoundfilePath names an existing file; false for an empty name.
bool SoundfileExists(std::string_view name);
// The form in which a text that leaves the document (the clipboard)
// carries a sound-file name: the full path, by its real folders, of the
// file the name means for the open document (as a save takes it,
// PLSoundfileNaming::Rebase), which means that file in any document and
// any folder; a name that finds no file, as it is. Empty: "". A text of
// many names takes them from one pass (PLSoundfileNaming::Portable).
std::string PortableSoundfileName(std::string_view name);
// The name a document in folder `to` stores for the file that name means in
// a document in folder `from` (each as SoundfileDocumentDirectory gives
// it), with no files of an open document: PLSoundfileNaming::Rebase in a
// pass of its own.
std::string RebaseSoundfileName(std::string_view name, std::string_view from, std::string_view to);

// A file the open document means: its real path, and its identity (device
// and inode) when it was found.
struct PLSoundfileFile {
    std::string path;  // "" for none
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const PLSoundfileFile&) const = default;
};
// The open document's files: each relative name the document holds, with
// the file the name found when the document was read, the file was chosen
// (MakeSoundfilePathRelative) or the document was written. While that file
// exists the name means it, though another file of that name has since
// come before it in the look-up order or the folder it was found through
// has gone; a save then names it so that it is found again. A file below
// the document's folder, when that folder has been renamed or moved since
// (SetSoundfileDocumentDirectory), is looked for below where the folder is
// now, and is the one meant when it is the same file (device and inode).
// SetSoundfileDocumentDirectory empties them. Written on the GUI thread.
using PLSoundfileFiles = std::unordered_map<std::string, PLSoundfileFile>;
std::shared_ptr<const PLSoundfileFiles> SoundfileDocumentFiles();
void SetSoundfileDocumentFiles(PLSoundfileFiles files);

// One pass of naming sound files, such as a save: the names a document in
// folder `to` stores for what the names of a document in folder `from`
// mean (each folder as SoundfileDocumentDirectory gives it), with the open
// document's files when `from` is its folder (null: none), and that folder
// as it was kept open (SoundfileDocumentFolder; null: none): when `from`
// no longer leads to that folder (it is gone, or another folder is there
// now), the names are looked for where that folder is now. What the pass
// learns of the file system (the status of each path looked at, whose
// device and inode tell whether two paths lead to one file or folder, and
// the real path of each folder) is asked once and kept for the pass, which
// takes the file system to stay as it is meanwhile: a pass lives for one
// save. GUI thread.
class PLSoundfileNaming {
public:
    PLSoundfileNaming(std::string_view from, std::string_view to,
                      std::shared_ptr<const PLSoundfileFiles> files = nullptr,
                      std::shared_ptr<const platform::FolderHandle> fromFolder = nullptr);
    // The open document where it is: its folder both ways, with its files.
    static PLSoundfileNaming OfOpenDocument();
    ~PLSoundfileNaming();
    PLSoundfileNaming(PLSoundfileNaming&&) noexcept;
    PLSoundfileNaming& operator=(PLSoundfileNaming&&) noexcept;

    struct Named {
        std::string name;      // the stored form
        PLSoundfileFile file;  // the file it means, by its real path; path "" for none
    };
    // What name means in `from` (where its folder is now, when it has
    // moved): the file it finds there, or the file of the document's files
    // while that exists and the name finds another or none; that file made
    // relative as from `to` (as MakeSoundfilePathRelative does, without the
    // document's files). A relative name that means no file stays as it
    // is, unless `from` is another folder than `to` that cannot be reached
    // (gone, or a folder on the way cannot be searched) and was not found
    // elsewhere: it is then kept as its full path there, resolved as far as
    // it can be. A full path that names no file stays.
    Named Rebase(std::string_view name);
    // The file name means in `from` (Rebase); path "" for none.
    PLSoundfileFile FileOf(std::string_view name);
    // FileOf, or name when it means no file (PortableSoundfileName).
    std::string Portable(std::string_view name);
    // The stored form of a file chosen by path for a document in `to`, and
    // the file: MakeSoundfilePathRelative, which passes over a name by
    // which the document's files mean another existing file.
    Named Choose(std::string_view path);

private:
    struct Pass;
    std::unique_ptr<Pass> pass;
};

// The path up to its last "/", which is removed ("/a/b.wav" gives "/a"); ""
// without a "/"; none for an empty path.
std::optional<std::string> DirectoryOfPath(std::string_view path);

// The dialog folders: each setter keeps DirectoryOfPath(path) (null or empty
// clears it). Getters fall back: document folder, else the application
// dialog directory; sound-file and output folders, else the document folder,
// else the application dialog directory. A folder set to "" is returned as is.
void SetDocumentDialogDirectory(const char* path);
const char* GetDocumentDialogDirectory();
void SetSoundfileDialogDirectory(const char* path);
const char* GetSoundfileDialogDirectory();
void SetOutputFileDialogDirectory(const char* path);
const char* GetOutputFileDialogDirectory();
// Once: the application dialog directory = the program's folder without the
// trailing "/". The getters call it.
void InitApplicationDirectory();

// The width of a text in pixels, as a label would draw it.
using PLTextWidthFunction = std::function<int(const std::string&)>;

// Fits path into width pixels for display: unchanged when it fits; else
// front folders + ".../" + back folders with the file name, growing both ends
// while they fit and preferring the back; else ".../" + name, the bare name,
// or "..." + the end of the name.
std::string ShortenPathToWidth(const std::string& path, const PLTextWidthFunction& textWidth, int width);
