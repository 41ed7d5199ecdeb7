#include "soundfile/sound_file_paths.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files/file.h"
#include "platform/settings/settings_store.h"
#include "platform/threads/mutex.h"

namespace {

constexpr char kSep = '/';

// A shared value replaced as a whole: readers copy the pointer under a short
// lock and keep their copy alive, so a replacement never frees what a reader
// still uses. The lock is held only for the pointer copy or swap.
template <typename T>
class SharedSlot {
public:
    explicit SharedSlot(std::shared_ptr<const T> v) : value(std::move(v)) {}
    std::shared_ptr<const T> load() const EXCLUDES(lock)
    {
        platform::LockGuard guard(lock);
        return value;
    }
    void store(std::shared_ptr<const T> v) EXCLUDES(lock)
    {
        platform::LockGuard guard(lock);
        value.swap(v);
    }  // the old value, if no reader holds it, is freed here, outside the lock

private:
    mutable platform::Mutex lock;
    std::shared_ptr<const T> value GUARDED_BY(lock);
};

SharedSlot<std::vector<std::string>>& ListSlot()
{
    static SharedSlot<std::vector<std::string>> slot{std::make_shared<const std::vector<std::string>>()};
    return slot;
}

// The program's folder with its trailing "/": set by LoadSoundfileDirectories.
SharedSlot<std::string>& ApplicationDirectorySlot()
{
    static SharedSlot<std::string> slot{std::make_shared<const std::string>()};
    return slot;
}

// The open document's folder with its trailing "/"; "" for none.
SharedSlot<std::string>& DocumentDirectorySlot()
{
    static SharedSlot<std::string> slot{std::make_shared<const std::string>()};
    return slot;
}

// That folder, kept open since it was set; null for none. Read on the GUI
// thread alone, so that only it ever closes a handle.
SharedSlot<platform::FolderHandle>& DocumentFolderSlot()
{
    static SharedSlot<platform::FolderHandle> slot{nullptr};
    return slot;
}

struct DialogFolders {
    std::optional<std::string> document;
    std::optional<std::string> application;  // without the trailing "/"
    std::optional<std::string> soundfile;
    std::optional<std::string> outputFile;
};

DialogFolders& Folders()
{
    static DialogFolders folders;
    return folders;
}

std::string ProgramPath()
{
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

bool IsExistingFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::string WithSeparator(std::string dir)
{
    if (!dir.empty() && dir.back() != kSep)
        dir += kSep;
    return dir;
}

std::optional<std::string> FolderOf(const char* path) { return path ? DirectoryOfPath(path) : std::nullopt; }

const std::string& ApplicationDialogDirectory()
{
    InitApplicationDirectory();
    return *Folders().application;
}

}  // namespace

std::shared_ptr<const std::vector<std::string>> SoundfileDirectoryList() { return ListSlot().load(); }

void SetSoundfileDirectoryList(std::vector<std::string> directories)
{
    for (std::string& d : directories)
        d = WithSeparator(std::move(d));
    ListSlot().store(std::make_shared<const std::vector<std::string>>(std::move(directories)));
}

void LoadSoundfileDirectories()
{
    std::string app = ProgramPath();
    const auto cut = app.rfind(kSep);
    app = cut == std::string::npos ? std::string() : app.substr(0, cut + 1);
    ApplicationDirectorySlot().store(std::make_shared<const std::string>(std::move(app)));

    PLSettingsStore store;
    auto key = store.OpenKey(PLProductSettingsKey(PLSoundfilePathsKeyName), false);
    if (!key)
        return;
    std::vector<std::string> list(*SoundfileDirectoryList());
    for (int n = 0;; ++n) {
        auto value = key->ReadString("Path_" + std::to_string(n));
        if (!value)
            break;
        list.push_back(std::move(*value));
    }
    SetSoundfileDirectoryList(std::move(list));
}

void SaveSoundfileDirectories()
{
    const auto list = SoundfileDirectoryList();
    PLSettingsStore store;
    if (auto key = store.OpenKey(PLProductSettingsKey(PLSoundfilePathsKeyName), true)) {
        std::size_t n = 0;
        for (; n < list->size(); ++n)
            key->WriteString("Path_" + std::to_string(n), (*list)[n]);
        while (key->ValueExists("Path_" + std::to_string(n))) {
            if (!key->DeleteValue("Path_" + std::to_string(n)))
                break;
            ++n;
        }
    }
    SetSoundfileDirectoryList({});
}

std::string SoundfileDocumentDirectory() { return *DocumentDirectorySlot().load(); }

void SetSoundfileDocumentDirectory(std::string directory)
{
    std::shared_ptr<const platform::FolderHandle> folder;
    if (!directory.empty()) {
        folder = std::make_shared<const platform::FolderHandle>(directory);
        if (!folder->IsOpen())
            folder.reset();
    }
    SetSoundfileDocumentDirectory(std::move(directory), std::move(folder));
}

void SetSoundfileDocumentDirectory(std::string directory, std::shared_ptr<const platform::FolderHandle> folder)
{
    DocumentDirectorySlot().store(std::make_shared<const std::string>(WithSeparator(std::move(directory))));
    DocumentFolderSlot().store(std::move(folder));
    SetSoundfileDocumentFiles({});
}

std::shared_ptr<const platform::FolderHandle> SoundfileDocumentFolder() { return DocumentFolderSlot().load(); }

std::string SoundfileDocumentDirectoryOf(std::string_view documentPath)
{
    if (documentPath.empty())
        return {};
    std::error_code ec;
    std::string path = std::filesystem::absolute(std::filesystem::path(documentPath), ec).string();
    if (ec)
        path = std::string(documentPath);
    const auto cut = path.rfind(kSep);
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

namespace {

// A name with every "\" (names written on the original platform) as "/".
std::string Slashed(std::string_view name)
{
    std::string n(name);
    for (char& c : n)
        if (c == '\\')
            c = kSep;
    return n;
}

// The file name means for a document in folder document ("": none): the
// first folder of the look-up order (the document's, each listed directory,
// the program's) that holds a file of that name, joined to it; a full path
// ("/...") is itself; none when no such file exists. isFile answers whether
// a path names an existing regular file.
template <class IsFile>
std::optional<std::string> FindIn(const std::string& n, const std::string& document,
                                  const std::vector<std::string>& list, const std::string& app, IsFile&& isFile)
{
    if (n.empty())
        return std::nullopt;
    if (n.front() == kSep)
        return isFile(n) ? std::optional<std::string>(n) : std::nullopt;
    auto found = [&](const std::string& dir) { return !dir.empty() && isFile(dir + n); };
    if (found(document))
        return document + n;
    for (const std::string& dir : list)
        if (found(dir))
            return dir + n;
    if (found(app))
        return app + n;
    return std::nullopt;
}

// A path cut into its folder (without its last "/", "/" for the root, ""
// when there is none) and the rest after it.
std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    const auto cut = path.rfind(kSep);
    if (cut == std::string::npos)
        return {std::string(), path};
    std::string rest = path.substr(cut + 1);
    if (rest == "." || rest == "..")
        return {path, std::string()};
    return {cut == 0 ? std::string(1, kSep) : path.substr(0, cut), std::move(rest)};
}

std::shared_ptr<const PLSoundfileFiles> NoFiles() { return std::make_shared<const PLSoundfileFiles>(); }

SharedSlot<PLSoundfileFiles>& DocumentFilesSlot()
{
    static SharedSlot<PLSoundfileFiles> slot{NoFiles()};
    return slot;
}

}  // namespace

// What one naming pass has learnt of the file system, each item asked of
// the system once: the status (identity and kind) of each path looked at,
// the real path of each folder, and, for each folder that holds a file
// being named, the forms of that folder below each folder of the look-up
// order.
struct PLSoundfileNaming::Pass {
    using Status = std::optional<platform::FileStatus>;
    // A folder of the look-up order of the folder the names are made for.
    struct Folder {
        std::string text;   // as given, with its "/"
        std::string plain;  // without "." and "..", with its "/"
        Status status;      // once Order has looked
    };
    // A folder holding a file to be named: its path below each folder of
    // the order ("" for the folder itself, otherwise ending with "/"), in
    // the order they are tried: below the folder's text once both have "."
    // and ".." taken away; below the first folder on its way up (as given,
    // less "." and "..") that is the folder itself, however that is
    // reached; the same on the way up of its real path.
    struct Place {
        std::vector<std::vector<std::string>> below;
    };

    std::string from;
    std::string to;
    std::shared_ptr<const PLSoundfileFiles> files;
    std::shared_ptr<const platform::FolderHandle> fromFolder;  // null: none
    bool lookedWhere = false;                                  // at where fromFolder is now (Where)
    // When `from` no longer leads to fromFolder's folder and that folder is
    // found elsewhere: where it is now, and its real path when it was
    // opened, each with its "/"; both "" otherwise.
    std::string movedTo;
    std::string movedFrom;
    std::shared_ptr<const std::vector<std::string>> list = SoundfileDirectoryList();
    std::shared_ptr<const std::string> app = ApplicationDirectorySlot().load();
    std::vector<Folder> order;
    bool looked = false;  // at the folders of the order
    std::unordered_map<std::string, Status> statuses;
    std::unordered_map<std::string, std::optional<std::string>> reals;
    std::unordered_map<std::string, Place> places;
    std::unordered_map<std::string, Named> named;

    Pass(std::string_view from_, std::string_view to_, std::shared_ptr<const PLSoundfileFiles> files_,
         std::shared_ptr<const platform::FolderHandle> fromFolder_)
        : from(WithSeparator(std::string(from_))), to(WithSeparator(std::string(to_))),
          files(files_ ? std::move(files_) : NoFiles()), fromFolder(std::move(fromFolder_))
    {
        auto add = [this](const std::string& dir) {
            if (!dir.empty())
                order.push_back({dir, WithSeparator(std::filesystem::path(dir).lexically_normal().string()), {}});
        };
        add(to);
        for (const std::string& dir : *list)
            add(dir);
        add(*app);
    }

    // The look-up order of `to`, each folder looked at once (not before a
    // name is made for it).
    const std::vector<Folder>& Order()
    {
        if (!looked)
            for (Folder& folder : order)
                folder.status = Stat(folder.text);
        looked = true;
        return order;
    }

    const Status& Stat(const std::string& path)
    {
        auto [it, made] = statuses.try_emplace(path);
        if (made)
            it->second = platform::StatusOf(path);
        return it->second;
    }
    bool IsFile(const std::string& path)
    {
        const Status& s = Stat(path);
        return s && s->regular;
    }
    bool IsSame(const std::string& a, const std::string& b)
    {
        const Status& x = Stat(a);
        const Status& y = Stat(b);
        return x && y && platform::SameFile(*x, *y);
    }
    // A folder's real path, with its "/"; none when it cannot be reached.
    // Found from its parent's, with each folder on the way looked at once
    // (without following a link, which the system then resolves), so that
    // folders that share their way up share the system calls.
    const std::optional<std::string>& RealFolder(std::string dir)
    {
        while (dir.size() > 1 && dir.back() == kSep)
            dir.pop_back();
        if (const auto it = reals.find(dir); it != reals.end())
            return it->second;
        std::optional<std::string> real;
        const auto cut = dir.rfind(kSep);
        if (dir == "/") {
            real = dir;
        } else if (cut == std::string::npos) {
            real = platform::RealPath(dir);  // relative to the working folder
            if (real)
                real = WithSeparator(std::move(*real));
        } else if (const std::optional<std::string>& above = RealFolder(dir.substr(0, cut == 0 ? 1 : cut))) {
            const std::string last = dir.substr(cut + 1);
            if (last.empty() || last == ".") {
                real = above;
            } else if (last == "..") {
                const auto up = above->rfind(kSep, above->size() > 1 ? above->size() - 2 : 0);
                real = above->substr(0, up + 1);
            } else {
                const std::string path = *above + last;
                if (const auto status = platform::StatusOf(path, false)) {
                    if (status->link) {
                        if (auto target = platform::RealPath(path))
                            real = WithSeparator(std::move(*target));
                    } else if (status->folder) {
                        real = path + kSep;
                        statuses.try_emplace(*real, status);  // not a link: as stat tells it
                    }
                }
            }
        }
        return reals.insert_or_assign(std::move(dir), std::move(real)).first->second;
    }
    // An existing file's full path by its real folders: no "." or "..",
    // no link on the way. The path as given when its folder cannot be
    // reached.
    std::string RealFile(const std::string& path)
    {
        const auto [dir, rest] = SplitPath(path);
        const std::optional<std::string>& real = RealFolder(dir);
        return real ? *real + rest : path;
    }

    Place& PlaceOf(const std::string& dir)
    {
        auto [it, made] = places.try_emplace(dir);
        Place& place = it->second;
        if (!made)
            return place;
        const std::vector<Folder>& folders = Order();
        place.below.resize(folders.size());
        if (dir.empty())
            return place;
        const std::string plain = WithSeparator(std::filesystem::path(dir).lexically_normal().string());
        const std::optional<std::string> real = RealFolder(dir);
        // The folders on the way up of a path ending with "/", nearest
        // first, that can be reached: the length of each and its status.
        auto way = [this](const std::string& path) {
            std::vector<std::pair<std::size_t, platform::FileStatus>> up;
            for (std::size_t end = path.size(); end > 0;) {
                if (const Status& s = Stat(path.substr(0, end)))
                    up.emplace_back(end, *s);
                const auto cut = end > 1 ? path.rfind(kSep, end - 2) : std::string::npos;
                end = cut == std::string::npos ? 0 : cut + 1;
            }
            return up;
        };
        const auto plainWay = way(plain);
        const auto realWay = real ? way(*real) : decltype(way(plain))();
        for (std::size_t i = 0; i < folders.size(); ++i) {
            std::vector<std::string>& below = place.below[i];
            auto add = [&below](std::string rest) {
                if (std::find(below.begin(), below.end(), rest) == below.end())
                    below.push_back(std::move(rest));
            };
            const Folder& folder = folders[i];
            if (plain.starts_with(folder.plain))
                add(plain.substr(folder.plain.size()));
            if (!folder.status)
                continue;
            auto match = [&](const std::string& path, const auto& up) {
                for (const auto& [length, status] : up)
                    if (platform::SameFile(status, *folder.status)) {
                        add(path.substr(length));
                        return;
                    }
            };
            match(plain, plainWay);
            if (real)
                match(*real, realWay);
        }
        return place;
    }

    // Whether name, stored by a document in the folder `to`, finds the file
    // of path, the form below folder i of the order: no folder looked in
    // before it holds another file of that name (for a path that names no
    // file, no folder holds one at all), and, with taken, the open
    // document does not mean another existing file by it.
    bool Finds(const std::string& name, const std::string& path, std::size_t i, bool exists, bool taken)
    {
        for (std::size_t g = 0; g < (exists ? i : order.size()); ++g) {
            const std::string at = order[g].text + name;
            if (IsFile(at)) {
                if (!exists || !IsSame(at, path))
                    return false;
                break;
            }
        }
        if (taken) {
            const auto it = files->find(name);
            if (it != files->end() && IsFile(it->second.path) && (!exists || !IsSame(it->second.path, path)))
                return false;
        }
        return true;
    }

    // The stored form of path for a document in the folder `to`: the rest
    // of the path below the first folder of the order that holds it, where
    // the folder followed by it leads to the path's file (when it exists)
    // and the name finds that file (Finds); otherwise the full path, an
    // existing file's by its real folders.
    std::string NameFor(const std::string& path, bool taken)
    {
        const bool exists = IsFile(path);
        const auto [dir, rest] = SplitPath(path);
        const Place& place = PlaceOf(dir);
        const std::vector<Folder>& folders = Order();
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (exists && !folders[i].status)
                continue;
            for (const std::string& below : place.below[i]) {
                const std::string name = below + rest;
                if (name.empty())
                    continue;
                if (exists && folders[i].text + name != path && !IsSame(folders[i].text + name, path))
                    continue;
                if (Finds(name, path, i, exists, taken))
                    return name;
                break;
            }
        }
        return exists ? RealFile(path) : path;
    }

    // The folder the names of `from` are looked for in: `from`, or, when
    // it no longer leads to the folder kept open as it (gone, or another
    // folder is there now: renamed or moved), where that folder is now.
    const std::string& Where()
    {
        if (!lookedWhere && fromFolder && !from.empty()) {
            const Status& now = Stat(from);
            if (!now || !platform::SameFile(*now, fromFolder->Status()))
                if (const std::optional<std::string> there = fromFolder->PathNow()) {
                    movedTo = WithSeparator(*there);
                    movedFrom = WithSeparator(fromFolder->RealPathWhenOpened());
                }
        }
        lookedWhere = true;
        return movedTo.empty() ? from : movedTo;
    }

    // Where a file of the document's files is now: its path while a file
    // is there, or, when it lay below the document's folder and that
    // folder has moved, its path below where the folder is now, when that
    // is the same file; none when it cannot be found.
    std::optional<std::string> Remembered(const PLSoundfileFile& file)
    {
        Where();
        if (!movedFrom.empty() && file.path.starts_with(movedFrom)) {
            const std::string there = movedTo + file.path.substr(movedFrom.size());
            const Status& s = Stat(there);
            if (s && s->regular && s->device == file.device && s->inode == file.inode)
                return there;
            return std::nullopt;
        }
        return IsFile(file.path) ? std::optional<std::string>(file.path) : std::nullopt;
    }

    // The path of the file name means for a document in the folder `from`
    // (Where it is now): what it finds there, unless the open document's
    // files say it meant another that can still be found (which a file
    // come before it in the look-up order since, or a folder link gone,
    // would hide); none when it means no existing file.
    std::optional<std::string> Meaning(std::string_view name)
    {
        const std::string n = Slashed(name);
        std::optional<std::string> now =
            FindIn(n, Where(), *list, *app, [this](const std::string& path) { return IsFile(path); });
        if (const auto it = files->find(std::string(name)); it != files->end())
            if (std::optional<std::string> meant = Remembered(it->second); meant && !(now && IsSame(*now, *meant)))
                return meant;
        return now;
    }

    // The file at path (an existing file's) as the document's files keep
    // it: by its real path, with its identity.
    PLSoundfileFile FileAt(const std::string& path)
    {
        PLSoundfileFile file{RealFile(path)};
        if (const Status& s = Stat(path)) {
            file.device = s->device;
            file.inode = s->inode;
        }
        return file;
    }

    // A relative name that finds nothing, in a document whose folder
    // cannot be reached (it is gone, or a folder on the way cannot be
    // searched) and is saved into another: the name cannot be compared
    // with the new folder's, and is kept as the full path it had, with as
    // much of it resolved as can be.
    std::optional<std::string> Unreachable(std::string_view name)
    {
        const std::string n = Slashed(name);
        const std::string& folder = Where();
        if (n.empty() || n.front() == kSep || folder.empty() || folder == to || Stat(folder))
            return std::nullopt;
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::weakly_canonical(folder + n, ec);
        return ec ? std::filesystem::path(folder + n).lexically_normal().string() : full.string();
    }
};

PLSoundfileNaming::PLSoundfileNaming(std::string_view from, std::string_view to,
                                     std::shared_ptr<const PLSoundfileFiles> files,
                                     std::shared_ptr<const platform::FolderHandle> fromFolder)
    : pass(std::make_unique<Pass>(from, to, std::move(files), std::move(fromFolder)))
{
}

PLSoundfileNaming PLSoundfileNaming::OfOpenDocument()
{
    const std::string folder = SoundfileDocumentDirectory();
    return PLSoundfileNaming(folder, folder, SoundfileDocumentFiles(), SoundfileDocumentFolder());
}

PLSoundfileNaming::~PLSoundfileNaming() = default;
PLSoundfileNaming::PLSoundfileNaming(PLSoundfileNaming&&) noexcept = default;
PLSoundfileNaming& PLSoundfileNaming::operator=(PLSoundfileNaming&&) noexcept = default;

PLSoundfileNaming::Named PLSoundfileNaming::Rebase(std::string_view name)
{
    auto [it, made] = pass->named.try_emplace(std::string(name));
    Named& named = it->second;
    if (!made)
        return named;
    named.name = name;
    if (const std::optional<std::string> path = pass->Meaning(name)) {
        named.file = pass->FileAt(*path);
        named.name = pass->NameFor(*path, false);
    } else if (std::optional<std::string> full = pass->Unreachable(name)) {
        named.name = std::move(*full);
    }
    return named;
}

PLSoundfileFile PLSoundfileNaming::FileOf(std::string_view name)
{
    const std::optional<std::string> path = pass->Meaning(name);
    return path ? pass->FileAt(*path) : PLSoundfileFile{};
}

std::string PLSoundfileNaming::Portable(std::string_view name)
{
    PLSoundfileFile file = FileOf(name);
    return file.path.empty() ? std::string(name) : std::move(file.path);
}

PLSoundfileNaming::Named PLSoundfileNaming::Choose(std::string_view path)
{
    const std::string full(path);
    Named named{pass->NameFor(full, true), {}};
    if (pass->IsFile(full))
        named.file = pass->FileAt(full);
    return named;
}

std::string MakeSoundfilePathRelative(std::string_view path)
{
    const auto files = SoundfileDocumentFiles();
    PLSoundfileNaming::Named chosen =
        PLSoundfileNaming(SoundfileDocumentDirectory(), SoundfileDocumentDirectory(), files).Choose(path);
    if (!chosen.file.path.empty() && !chosen.name.starts_with(kSep)) {
        PLSoundfileFiles more(*files);
        more[chosen.name] = std::move(chosen.file);
        SetSoundfileDocumentFiles(std::move(more));
    }
    return chosen.name;
}

std::string ResolveSoundfilePath(std::string_view name)
{
    const std::string n = Slashed(name);
    const auto list = SoundfileDirectoryList();
    const auto app = ApplicationDirectorySlot().load();
    return FindIn(n, SoundfileDocumentDirectory(), *list, *app, IsExistingFile).value_or(n);
}

std::string RebaseSoundfileName(std::string_view name, std::string_view from, std::string_view to)
{
    return PLSoundfileNaming(from, to).Rebase(name).name;
}

std::string PortableSoundfileName(std::string_view name) { return PLSoundfileNaming::OfOpenDocument().Portable(name); }

bool SoundfileExists(std::string_view name) { return !name.empty() && IsExistingFile(ResolveSoundfilePath(name)); }

std::shared_ptr<const PLSoundfileFiles> SoundfileDocumentFiles() { return DocumentFilesSlot().load(); }

void SetSoundfileDocumentFiles(PLSoundfileFiles files)
{
    DocumentFilesSlot().store(std::make_shared<const PLSoundfileFiles>(std::move(files)));
}

std::optional<std::string> DirectoryOfPath(std::string_view path)
{
    if (path.empty())
        return std::nullopt;
    const auto cut = path.rfind(kSep);
    return std::string(cut == std::string_view::npos ? std::string_view() : path.substr(0, cut));
}

void SetDocumentDialogDirectory(const char* path) { Folders().document = FolderOf(path); }

const char* GetDocumentDialogDirectory()
{
    const DialogFolders& f = Folders();
    return f.document ? f.document->c_str() : ApplicationDialogDirectory().c_str();
}

void SetSoundfileDialogDirectory(const char* path) { Folders().soundfile = FolderOf(path); }

const char* GetSoundfileDialogDirectory()
{
    const DialogFolders& f = Folders();
    return f.soundfile ? f.soundfile->c_str() : GetDocumentDialogDirectory();
}

void SetOutputFileDialogDirectory(const char* path) { Folders().outputFile = FolderOf(path); }

const char* GetOutputFileDialogDirectory()
{
    const DialogFolders& f = Folders();
    return f.outputFile ? f.outputFile->c_str() : GetDocumentDialogDirectory();
}

void InitApplicationDirectory()
{
    DialogFolders& f = Folders();
    if (!f.application) {
        const std::string program = ProgramPath();
        f.application = program.empty() ? std::string() : FolderOf(program.c_str()).value_or(std::string());
    }
}

std::string ShortenPathToWidth(const std::string& path, const PLTextWidthFunction& textWidth, int width)
{
    if (path.empty() || textWidth(path) <= width)
        return path;
    const std::string dots = "...";
    const std::string mark = dots + kSep;  // ".../"
    const int e = textWidth("... ");
    const std::size_t n = path.size();

    // Start of the name: after the last "/" before the final character.
    std::size_t b = 0;
    if (n >= 2) {
        const auto s = path.rfind(kSep, n - 2);
        if (s != std::string::npos)
            b = s + 1;
    }
    const std::string name = path.substr(b);
    if (textWidth(name) > width) {
        std::string rest = name;
        while (rest.size() > 1 && textWidth(rest) + e > width)
            rest.erase(0, 1);
        return dots + rest;
    }
    if (textWidth(mark + name) > width)
        return name;
    std::size_t f = path.find(kSep);  // the front keeps path[0..f]
    auto join = [&](std::size_t front, std::size_t back) {
        return path.substr(0, front + 1) + mark + path.substr(back);
    };
    if (textWidth(join(f, b)) > width)
        return mark + name;
    for (;;) {
        const auto j = path.find(kSep, f + 1);
        if (j == std::string::npos || b < 1 || j >= b - 1)
            break;  // no folder left between the two parts
        const auto s = path.rfind(kSep, b - 2);
        const std::size_t k = s + 1;  // start of the folder just before the tail
        if (textWidth(join(j, k)) <= width) {
            f = j;
            b = k;
        } else if (textWidth(join(f, k)) <= width) {
            b = k;
        } else if (textWidth(join(j, b)) <= width) {
            f = j;
        } else {
            break;
        }
    }
    return join(f, b);
}
