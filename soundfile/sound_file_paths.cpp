#include "soundfile/sound_file_paths.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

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

bool IsPrefix(const std::string& dir, std::string_view path)
{
    return !dir.empty() && dir.size() < path.size() && path.compare(0, dir.size(), dir) == 0;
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
    DocumentDirectorySlot().store(std::make_shared<const std::string>(WithSeparator(std::move(directory))));
}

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

std::string ResolveIn(std::string_view name, const std::string& document);

// Whether two paths name one existing file (through links, "." and ".."
// alike).
bool IsSameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// A full path as a document keeps it: without "." and "..", when that
// names the same file (it may not where ".." follows a link), else as given.
std::string PlainPath(const std::string& path)
{
    std::string plain = std::filesystem::path(path).lexically_normal().string();
    return plain != path && IsSameFile(plain, path) ? plain : path;
}

// The names path may have below the folder dir (ending with "/"), in the
// order they are tried: the rest of the path after the folder's text, once
// both have "." and ".." taken away; then the rest after the first folder
// of the path that is dir itself, reached by any other path (a link to it,
// or to a folder on the way), the path taken as given less "." and "..",
// then with every link resolved. None is ".." or above.
std::vector<std::string> NamesBelow(const std::string& dir, std::string_view path)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    auto add = [&names](std::string name) {
        if (!name.empty() && name != "." && name != ".." && !name.starts_with("../") &&
            std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    };
    const fs::path plain = fs::path(path).lexically_normal();
    const std::string folder = WithSeparator(fs::path(dir).lexically_normal().string());
    if (IsPrefix(folder, plain.string()))
        add(plain.string().substr(folder.size()));
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return names;
    std::vector<fs::path> forms = {plain};
    const fs::path real = fs::weakly_canonical(fs::path(path), ec);
    if (!ec)
        forms.push_back(real);
    for (const fs::path& form : forms)
        for (fs::path above = form.parent_path(); !above.empty(); above = above.parent_path()) {
            if (fs::equivalent(above, dir, ec) && !ec) {
                add(form.lexically_relative(above).string());
                break;
            }
            if (above == above.parent_path())
                break;
        }
    return names;
}

// The stored form of path for a document in folder document ("": none):
// the rest of the path below the first folder (the document's, each
// listed directory, the program's) that holds it (NamesBelow), or the
// path. The folder followed by the name must lead to the path's file, when
// it exists, so a file in the folder or below is named relative to it
// whatever path the folder or the file was reached by, and a file outside
// it never is. A folder's form is passed over when a folder looked in
// before it holds another file of that name, which the name would find in
// its place.
std::string RelativeIn(std::string_view path, const std::string& document)
{
    const std::string full(path);
    const bool exists = IsExistingFile(full);
    auto form = [&](const std::string& dir) -> std::optional<std::string> {
        if (dir.empty())
            return std::nullopt;
        for (const std::string& name : NamesBelow(dir, path)) {
            if (exists && !IsSameFile(dir + name, full))
                continue;
            const std::string found = ResolveIn(name, document);
            if (IsExistingFile(found) && !IsSameFile(found, full))
                return std::nullopt;
            return name;
        }
        return std::nullopt;
    };
    if (auto name = form(document))
        return *name;
    const auto list = SoundfileDirectoryList();
    for (const std::string& dir : *list)
        if (auto name = form(dir))
            return *name;
    if (auto name = form(*ApplicationDirectorySlot().load()))
        return *name;
    return exists ? PlainPath(full) : full;
}

// What name means for a document in folder document ("": none).
std::string ResolveIn(std::string_view name, const std::string& document)
{
    std::string n(name);
    if (n.empty())
        return n;
    for (char& c : n)
        if (c == '\\')
            c = kSep;
    if (n.front() == kSep)
        return n;
    auto found = [&n](const std::string& dir) { return !dir.empty() && IsExistingFile(dir + n); };
    if (found(document))
        return document + n;
    const auto list = SoundfileDirectoryList();
    for (const std::string& dir : *list)
        if (found(dir))
            return dir + n;
    const auto app = ApplicationDirectorySlot().load();
    if (found(*app))
        return *app + n;
    return n;
}

}  // namespace

std::string MakeSoundfilePathRelative(std::string_view path) { return RelativeIn(path, SoundfileDocumentDirectory()); }

std::string ResolveSoundfilePath(std::string_view name) { return ResolveIn(name, SoundfileDocumentDirectory()); }

std::string RebaseSoundfileName(std::string_view name, std::string_view from, std::string_view to)
{
    const std::string path = ResolveIn(name, WithSeparator(std::string(from)));
    if (!IsExistingFile(path))
        return std::string(name);
    return RelativeIn(path, WithSeparator(std::string(to)));
}

std::string PortableSoundfileName(std::string_view name)
{
    const std::string path = ResolveSoundfilePath(name);
    if (!IsExistingFile(path))
        return std::string(name);
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : PlainPath(full.string());
}

bool SoundfileExists(std::string_view name) { return !name.empty() && IsExistingFile(ResolveSoundfilePath(name)); }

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
