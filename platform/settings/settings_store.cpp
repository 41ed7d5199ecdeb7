/*
 * Stores a registry-like tree of keys and typed values in one text file, with no cache between
 * calls. Every read parses the whole file again under the process mutex. Every change goes through
 * Modify, which takes the process mutex and a lock file, then loads the tree and lets a lambda
 * edit it. If the loaded file held bad lines, Modify copies it aside before writing the whole tree
 * back through the atomic writer. Key components and value names compare without regard to ASCII
 * case. A key also exists when only one of its descendants is stored.
 */
#include "platform/settings/settings_store.h"

#include "platform/files/atomic_file_writer.h"
#include "platform/threads/mutex.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

// File format, one item a line ("\n"; a "\r" before it is ignored):
//   ; comment
//   [Software\Fernhollow\Ulmatra\0.8\SFPaths]     a key, by its full path
//   Path_0=string:/home/user/samples/             a value of the key above
//   InDevice0=integer:-1                          a 32-bit integer, decimal
//   SyncOffset=binary:0000000000000000            bytes, two hex digits each
// Names and strings are stored with "%XX" for "%", control characters and the
// characters that would end them early ("=" "[" ";" in value names, "]" in
// key names). A line that does not parse is skipped and the rest is kept.

namespace {

// Files larger than this are not settings written by this program.
constexpr std::uintmax_t kMaxFileBytes = 4u << 20;

enum class ValueType { String, Integer, Binary };

// Only the field that matches type carries data; the other two keep their defaults.
struct Value {
    std::string name;
    ValueType type;
    std::string text;                 // String
    std::int32_t integer = 0;         // Integer
    std::vector<std::uint8_t> bytes;  // Binary
};

struct Key {
    std::vector<std::string> path;  // components, never empty ones
    std::vector<Value> values;
};

// The two flags lead to different outcomes. An unreadable file blocks every write. A damaged one
// is still rewritten, after a copy of it is kept.
struct Tree {
    std::vector<Key> keys;    // in file order; parents may be implied only
    bool damaged = false;     // some lines could not be understood
    bool unreadable = false;  // the file exists but could not be read
};

// One process-wide lock around every read-modify-write, beside the file lock
// that keeps other processes out.
platform::Mutex& StoreMutex()
{
    // One static mutex serves every store object in the process, whatever file it uses.
    static platform::Mutex m;
    return m;
}

// Only ASCII letters are folded; bytes above 0x7F must match exactly.
char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    return true;
}

// Empty components are dropped. For example, "\A\\B\" gives ["A","B"], and an empty string gives
// no parts, which callers treat as the root.
std::vector<std::string> SplitKeyPath(std::string_view keyPath)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= lets the text after the last backslash become the final component.
    while (start <= keyPath.size()) {
        std::size_t end = keyPath.find('\\', start);
        if (end == std::string_view::npos)
            end = keyPath.size();
        if (end > start)
            parts.emplace_back(keyPath.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool SamePath(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameName(a[i], b[i]))
            return false;
    return true;
}

// True when prefix is an ancestor of path or path itself.
bool StartsWithPath(const std::vector<std::string>& path, const std::vector<std::string>& prefix)
{
    if (prefix.size() > path.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (!SameName(path[i], prefix[i]))
            return false;
    return true;
}

const char kHex[] = "0123456789ABCDEF";

// Control characters, DEL, "%" and the caller's special characters become %XX. For example, "50%"
// becomes "50%25", and "=" in a value name becomes "%3D".
std::string Escape(std::string_view s, std::string_view special)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '%' || special.find(c) != std::string_view::npos) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A malformed escape returns nullopt, and the caller then treats the whole line as damaged.
// Lowercase hex digits are accepted too.
std::optional<std::string> Unescape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Two characters must follow the "%"; a trailing "%4" fails.
        if (i + 2 >= s.size())
            return std::nullopt;
        const int hi = HexDigit(s[i + 1]);
        const int lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

Key* FindKey(Tree& tree, const std::vector<std::string>& path)
{
    // This is a linear search that takes the first match. EnsureKey merges paths that compare
    // equal, so the tree holds at most one such key.
    for (Key& k : tree.keys)
        if (SamePath(k.path, path))
            return &k;
    return nullptr;
}

const Key* FindKey(const Tree& tree, const std::vector<std::string>& path)
{
    return FindKey(const_cast<Tree&>(tree), path);
}

bool KeyExistsIn(const Tree& tree, const std::vector<std::string>& path)
{
    // The empty path is the root, which always exists.
    if (path.empty())
        return true;
    // A stored descendant implies its ancestors. For example, a file holding only [A\B\C] makes A
    // and A\B exist.
    for (const Key& k : tree.keys)
        if (StartsWithPath(k.path, path))
            return true;
    return false;
}

Key& EnsureKey(Tree& tree, const std::vector<std::string>& path)
{
    if (Key* k = FindKey(tree, path))
        return *k;
    // New keys are appended, so they are written after all existing keys. The returned reference
    // lasts until the next push_back.
    tree.keys.push_back(Key{path, {}});
    return tree.keys.back();
}

Value* FindValue(Key& key, std::string_view name)
{
    for (Value& v : key.values)
        if (SameName(v.name, name))
            return &v;
    return nullptr;
}

const Value* FindValue(const Tree& tree, std::string_view keyPath, std::string_view name)
{
    // The path is split again on every lookup, so "A\B" and "a\\b\" find the same key.
    const Key* k = FindKey(tree, SplitKeyPath(keyPath));
    if (!k)
        return nullptr;
    return FindValue(const_cast<Key&>(*k), name);
}

// Replaces in place, keeping the value's position and its first-stored spelling. For example,
// writing "indevice0" over "InDevice0" keeps "InDevice0".
void SetValue(Key& key, Value value)
{
    if (Value* old = FindValue(key, value.name)) {
        value.name = old->name;  // keep the stored spelling
        *old = std::move(value);
    } else {
        key.values.push_back(std::move(value));
    }
}

std::optional<Value> ParseValue(std::string_view line)
{
    // The line is split at the first "=", and the data at the first ":" after it, so string data
    // may itself contain both characters.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    auto name = Unescape(line.substr(0, eq));
    if (!name || name->empty())
        return std::nullopt;
    const std::string_view rest = line.substr(eq + 1);
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view type = rest.substr(0, colon);
    const std::string_view data = rest.substr(colon + 1);
    Value v;
    v.name = std::move(*name);
    // Type names must be lowercase exactly as written; "String" is rejected.
    if (type == "string") {
        auto text = Unescape(data);
        if (!text)
            return std::nullopt;
        v.type = ValueType::String;
        v.text = std::move(*text);
    } else if (type == "integer") {
        std::int64_t n = 0;
        const char* end = data.data() + data.size();
        // The number is parsed as 64-bit so out-of-range input can be caught. The whole data must
        // be consumed. "", "12 " and "2147483648" are all rejected.
        auto [p, ec] = std::from_chars(data.data(), end, n);
        if (ec != std::errc() || p != end || n < INT32_MIN || n > INT32_MAX)
            return std::nullopt;
        v.type = ValueType::Integer;
        v.integer = static_cast<std::int32_t>(n);
    } else if (type == "binary") {
        // Odd-length hex is rejected. Empty data gives an empty byte vector.
        if (data.size() % 2 != 0)
            return std::nullopt;
        v.type = ValueType::Binary;
        for (std::size_t i = 0; i < data.size(); i += 2) {
            const int hi = HexDigit(data[i]);
            const int lo = HexDigit(data[i + 1]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            v.bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
    } else {
        return std::nullopt;
    }
    return v;
}

Tree ParseText(std::string_view text)
{
    Tree tree;
    Key* current = nullptr;
    std::size_t start = 0;
    // A last line without "\n" is still read.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Blank lines and comments are skipped without marking the tree damaged.
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // The current key is cleared first, so values under a bad header count as damaged
            // instead of joining the previous key.
            current = nullptr;
            if (line.size() < 2 || line.back() != ']') {
                tree.damaged = true;
                continue;
            }
            auto path = Unescape(line.substr(1, line.size() - 2));
            if (!path) {
                tree.damaged = true;
                continue;
            }
            std::vector<std::string> parts = SplitKeyPath(*path);
            // "[]" or "[\]" yields no components and is treated as damaged.
            if (parts.empty()) {
                tree.damaged = true;
                continue;
            }
            // A repeated header merges into the existing key. The pointer stays valid because keys
            // are added only at headers, and each header reassigns it.
            current = &EnsureKey(tree, parts);
            continue;
        }
        auto value = ParseValue(line);
        // A value line before any good header is damaged.
        if (!value || !current) {
            tree.damaged = true;
            continue;
        }
        // With duplicate names in one key, the later line's data wins.
        SetValue(*current, std::move(*value));
    }
    return tree;
}

// The text is rebuilt wholly from the tree, so comments and skipped lines from the old file are
// not carried over; key and value order are kept.
std::string FormatText(const Tree& tree)
{
    std::string out = "; Ulmatra settings: [key path], then name=type:value lines. Written by the program.\n";
    for (const Key& k : tree.keys) {
        std::string path;
        for (const std::string& part : k.path) {
            if (!path.empty())
                path += '\\';
            // Components cannot contain backslashes because they were split on them, so only "]"
            // needs escaping beyond the common set.
            path += Escape(part, "]");
        }
        out += '[';
        out += path;
        out += "]\n";
        for (const Value& v : k.values) {
            // These characters are escaped so a name cannot end at "=" or read as a header or a
            // comment.
            out += Escape(v.name, "=[;");
            out += '=';
            switch (v.type) {
            case ValueType::String:
                out += "string:";
                // Strings need no extra escapes, since the parser splits only at the first "=" and
                // ":".
                out += Escape(v.text, "");
                break;
            case ValueType::Integer: {
                char buf[16];
                // Any int32 takes at most 11 characters, so the 16-char buffer always suffices and
                // ec is not checked.
                auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v.integer);
                (void)ec;
                out += "integer:";
                out.append(buf, p);
                break;
            }
            case ValueType::Binary:
                out += "binary:";
                for (std::uint8_t b : v.bytes) {
                    out += kHex[b >> 4];
                    out += kHex[b & 15];
                }
                break;
            }
            out += '\n';
        }
    }
    return out;
}

// Returns an empty tree without error when the file is missing. Files that cannot be examined,
// opened or read come back unreadable. An oversized file comes back damaged and empty. Otherwise
// the parsed tree is returned, with error set if any line was skipped.
Tree LoadTree(const std::filesystem::path& file, std::string& error)
{
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    // This check comes before ec, so a missing file counts as empty whether or not status reported
    // an error.
    if (status.type() == std::filesystem::file_type::not_found)
        return {};
    if (ec) {
        error = "cannot examine " + file.string() + ": " + ec.message();
        Tree t;
        t.unreadable = true;
        return t;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = file.string() + " is not a regular file";
        Tree t;
        t.unreadable = true;
        return t;
    }
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = "cannot examine " + file.string() + ": " + ec.message();
        Tree t;
        t.unreadable = true;
        return t;
    }
    // An oversized file is marked damaged, not unreadable. The next write therefore keeps a
    // ".damaged" copy and replaces the file with a tree holding only that change.
    if (size > kMaxFileBytes) {
        error = file.string() + " is too large to be a settings file; it is ignored";
        Tree t;
        t.damaged = true;
        return t;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file.string() + ": " + std::strerror(errno);
        Tree t;
        t.unreadable = true;
        return t;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // bad() signals a stream failure; reaching end of file is normal here.
    if (in.bad()) {
        error = "cannot read " + file.string();
        Tree t;
        t.unreadable = true;
        return t;
    }
    Tree tree = ParseText(text.str());
    if (tree.damaged)
        error = file.string() + " holds lines that could not be read; they are ignored";
    return tree;
}

// Replaces file with the tree's text through the atomic writer. The file
// holds the user's settings: a new one is readable by its owner only.
bool SaveTree(const std::filesystem::path& file, const Tree& tree, std::string& error)
{
    std::string reason;
    if (platform::AtomicFileWriter::Replace(file.string(), FormatText(tree), &reason, 0600))
        return true;
    error = reason;
    return false;
}

// Holds the process lock and an exclusive lock on "<file>.lock" while one
// change is read, applied and written.
class WriteLock {
public:
    // The guard member is declared before fd, so the process mutex is taken first and released
    // only after the file lock is dropped.
    explicit WriteLock(const std::filesystem::path& file) : guard(StoreMutex())
    {
        std::error_code ec;
        // The directory is created so the lock file can exist in a fresh config directory.
        // Failures are ignored and show up when open fails.
        std::filesystem::create_directories(file.parent_path(), ec);
        const std::string lockName = file.string() + ".lock";
        fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // If the lock file cannot be opened, only the process mutex guards this change.
        if (fd >= 0) {
            // flock is retried when a signal interrupts it. Any other error leaves the file
            // unlocked.
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~WriteLock()
    {
        if (fd >= 0)
            ::close(fd);  // releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    platform::LockGuard<platform::Mutex> guard;
    int fd = -1;
};

// Reads the file, lets change edit the tree (it answers whether anything is to
// be written), and writes the result back.
template <typename Change>
bool Modify(const std::filesystem::path& file, std::string& error, Change change)
{
    // The lock is held from before the load until after the save, so two writers using this lock
    // cannot lose each other's changes.
    WriteLock lock(file);
    std::string loadError;
    Tree tree = LoadTree(file, loadError);
    if (tree.unreadable) {
        // Never replace a file that exists but could not be read.
        error = loadError;
        return false;
    }
    // When change answers false, nothing is written and false is returned, with error left as it
    // was.
    if (!change(tree))
        return false;
    if (tree.damaged) {
        // Keep what could not be understood beside the new file.
        std::error_code ec;
        std::filesystem::path keep = file;
        keep += ".damaged";
        // The old file is copied before SaveTree replaces it. A failed copy is ignored and the
        // save still proceeds.
        std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing, ec);
    }
    return SaveTree(file, tree, error);
}

Tree Snapshot(const std::filesystem::path& file, std::string& error)
{
    // Reads take only the process mutex, not the lock file.
    platform::LockGuard guard(StoreMutex());
    return LoadTree(file, error);
}

}  // namespace

std::string PLProductSettingsKey(std::string_view name)
{
    // The name is appended directly; no separator is added here.
    std::string key(PLSettingsProductKey);
    key += name;
    return key;
}

PLSettingsStore::PLSettingsStore(std::filesystem::path file_) : file(std::move(file_)) {}

PLSettingsStore::PLSettingsStore() : PLSettingsStore(DefaultFilePath()) {}

std::filesystem::path PLSettingsStore::DefaultFilePath()
{
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, and HOME/.config is used instead.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        std::string homeDir;
        if (home && home[0] != '\0') {
            homeDir = home;
        } else {
            struct passwd pw;
            struct passwd* found = nullptr;
            char buf[4096];
            // When HOME is unset or empty, the passwd entry supplies the home directory. If that
            // fails too, "./.config" is used.
            if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found)
                homeDir = found->pw_dir;
        }
        base = std::filesystem::path(homeDir.empty() ? "." : homeDir) / ".config";
    }
    return base / "Fernhollow" / "Ulmatra" / "0.8" / "settings.ini";
}

std::optional<PLSettingsKey> PLSettingsStore::OpenKey(std::string_view keyPath, bool create)
{
    // With create the key is made if missing. Without create it must already exist, explicitly or
    // implied by a descendant.
    if (create ? !CreateKey(keyPath) : !KeyExists(keyPath))
        return std::nullopt;
    return PLSettingsKey(*this, std::string(keyPath));
}

bool PLSettingsStore::KeyExists(std::string_view keyPath) const
{
    // Each call reloads the file. A load failure only adds text to lastError, which is not cleared
    // on success.
    return KeyExistsIn(Snapshot(file, lastError), SplitKeyPath(keyPath));
}

bool PLSettingsStore::CreateKey(std::string_view keyPath)
{
    const auto path = SplitKeyPath(keyPath);
    // The root needs no entry, so it counts as created without touching the file.
    if (path.empty())
        return true;
    // This check first avoids taking the lock and rewriting the file when the key is already
    // there.
    if (KeyExists(keyPath))
        return true;
    return Modify(file, lastError,
                  [&](Tree& tree) {
                      // The lambda checks again under the lock, because another writer may have
                      // added the key since the first check.
                      if (KeyExistsIn(tree, path))
                          return false;
                      EnsureKey(tree, path);
                      return true;
                  }) ||
        KeyExists(keyPath);
}

bool PLSettingsStore::DeleteKey(std::string_view keyPath)
{
    const auto path = SplitKeyPath(keyPath);
    // The root cannot be deleted.
    if (path.empty())
        return false;
    return Modify(file, lastError, [&](Tree& tree) {
        if (!KeyExistsIn(tree, path))
            return false;
        std::vector<std::string> parent(path.begin(), path.end() - 1);
        // Removes the key and every descendant.
        std::erase_if(tree.keys, [&](const Key& k) { return StartsWithPath(k.path, path); });
        // The parent stays, as it would in a registry.
        if (!parent.empty() && !KeyExistsIn(tree, parent))
            EnsureKey(tree, parent);
        return true;
    });
}

bool PLSettingsStore::ValueExists(std::string_view keyPath, std::string_view name) const
{
    // Each read parses the file anew, so it sees changes from other processes.
    const Tree tree = Snapshot(file, lastError);
    return FindValue(tree, keyPath, name) != nullptr;
}

std::optional<std::string> PLSettingsStore::ReadString(std::string_view keyPath, std::string_view name) const
{
    const Tree tree = Snapshot(file, lastError);
    const Value* v = FindValue(tree, keyPath, name);
    // A value of another type is reported the same as a missing one.
    if (!v || v->type != ValueType::String)
        return std::nullopt;
    return v->text;
}

std::optional<std::int32_t> PLSettingsStore::ReadInteger(std::string_view keyPath, std::string_view name) const
{
    const Tree tree = Snapshot(file, lastError);
    const Value* v = FindValue(tree, keyPath, name);
    if (!v || v->type != ValueType::Integer)
        return std::nullopt;
    return v->integer;
}

std::optional<std::vector<std::uint8_t>> PLSettingsStore::ReadBinary(std::string_view keyPath,
                                                                     std::string_view name) const
{
    const Tree tree = Snapshot(file, lastError);
    const Value* v = FindValue(tree, keyPath, name);
    if (!v || v->type != ValueType::Binary)
        return std::nullopt;
    return v->bytes;
}

namespace {

bool WriteValue(const std::filesystem::path& file, std::string& error, std::string_view keyPath, Value value)
{
    const auto path = SplitKeyPath(keyPath);
    // A check here stops the write before any lock is taken or file touched.
    if (path.empty() || value.name.empty()) {
        error = "a value needs a key and a name";
        return false;
    }
    return Modify(file, error, [&](Tree& tree) {
        // The key and any missing ancestors are created as needed. A value whose name compares
        // equal is replaced.
        SetValue(EnsureKey(tree, path), std::move(value));
        return true;
    });
}

}  // namespace

bool PLSettingsStore::WriteString(std::string_view keyPath, std::string_view name, std::string_view value)
{
    Value v;
    v.name = std::string(name);
    v.type = ValueType::String;
    v.text = std::string(value);
    return WriteValue(file, lastError, keyPath, std::move(v));
}

bool PLSettingsStore::WriteInteger(std::string_view keyPath, std::string_view name, std::int32_t value)
{
    Value v;
    v.name = std::string(name);
    v.type = ValueType::Integer;
    v.integer = value;
    return WriteValue(file, lastError, keyPath, std::move(v));
}

bool PLSettingsStore::WriteBinary(std::string_view keyPath, std::string_view name,
                                  const std::vector<std::uint8_t>& value)
{
    Value v;
    v.name = std::string(name);
    v.type = ValueType::Binary;
    v.bytes = value;
    return WriteValue(file, lastError, keyPath, std::move(v));
}

bool PLSettingsStore::DeleteValue(std::string_view keyPath, std::string_view name)
{
    const auto path = SplitKeyPath(keyPath);
    // An empty keyPath matches no stored key, so it answers false.
    return Modify(file, lastError, [&](Tree& tree) {
        Key* k = FindKey(tree, path);
        if (!k)
            return false;
        const auto before = k->values.size();
        std::erase_if(k->values, [&](const Value& v) { return SameName(v.name, name); });
        // Nothing is written when no key or value matched.
        return k->values.size() != before;
    });
}
