// The per-user settings store: keys and named values in the manner of a
// registry, kept in one text file.
//
// A key path is a list of names separated by backslashes, such as
// "\Software\Fernhollow\Ulmatra\0.8\SFPaths"; leading, trailing and doubled
// backslashes are ignored, and names compare without regard to ASCII case.
// A key holds named values and sub-keys; creating a key creates its parents,
// and a key may exist without values.
//
// Every operation reads the file afresh, and every change is written at once:
// the whole file is replaced through a temporary file in the same folder and
// a rename, under an advisory lock, so two store objects (or two programs)
// never lose each other's changes and a failed write leaves the previous file
// as it was. A missing or damaged file reads as empty or as what could be
// understood of it; nothing here throws. A value of another type than the one
// asked for reads as absent.
//
// GUI thread (or any thread but the audio thread): every operation touches
// the file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The product key under which every setting of the program lies.
inline constexpr std::string_view PLSettingsProductKey = "\\Software\\Fernhollow\\Ulmatra\\0.8\\";

// The product key followed by name: PLProductSettingsKey("SFPaths").
std::string PLProductSettingsKey(std::string_view name);

class PLSettingsKey;

class PLSettingsStore {
public:
    // The store kept in file (created with its folders on the first change).
    explicit PLSettingsStore(std::filesystem::path file);
    // The user's store: $XDG_CONFIG_HOME/Fernhollow/Ulmatra/0.8/settings.ini,
    // with ~/.config in place of an unset or relative $XDG_CONFIG_HOME.
    PLSettingsStore();

    // The file of the user's store, from the environment at the time of call.
    static std::filesystem::path DefaultFilePath();

    const std::filesystem::path& FilePath() const { return file; }

    // Opens the key; with create, creates it (and its parents) when missing.
    // Empty when the key does not exist (or could not be created).
    std::optional<PLSettingsKey> OpenKey(std::string_view keyPath, bool create);

    bool KeyExists(std::string_view keyPath) const;
    // Creates the key and its parents; true when it exists afterwards.
    bool CreateKey(std::string_view keyPath);
    // Deletes the key with all its values and sub-keys; true when it existed
    // and the change was saved.
    bool DeleteKey(std::string_view keyPath);

    bool ValueExists(std::string_view keyPath, std::string_view name) const;
    std::optional<std::string> ReadString(std::string_view keyPath, std::string_view name) const;
    // A 32-bit integer value (the registry's DWORD).
    std::optional<std::int32_t> ReadInteger(std::string_view keyPath, std::string_view name) const;
    // Raw bytes (the registry's binary values; an 8-byte double, for one).
    std::optional<std::vector<std::uint8_t>> ReadBinary(std::string_view keyPath, std::string_view name) const;

    // Writes the value, creating the key when missing and replacing a value
    // of the same name whatever its type. True when the change was saved.
    bool WriteString(std::string_view keyPath, std::string_view name, std::string_view value);
    bool WriteInteger(std::string_view keyPath, std::string_view name, std::int32_t value);
    bool WriteBinary(std::string_view keyPath, std::string_view name, const std::vector<std::uint8_t>& value);
    // True when the value existed and the change was saved.
    bool DeleteValue(std::string_view keyPath, std::string_view name);

    // What the last failed save or load reported ("" when none has failed).
    const std::string& LastError() const { return lastError; }

private:
    std::filesystem::path file;
    mutable std::string lastError;
};

// One open key of a store, as OpenKey gives it: the store's operations with
// the key path filled in. Holds a reference to the store, which must outlive it.
class PLSettingsKey {
public:
    PLSettingsKey(PLSettingsStore& store_, std::string keyPath) : store(&store_), path(std::move(keyPath)) {}

    const std::string& Path() const { return path; }

    bool ValueExists(std::string_view name) const { return store->ValueExists(path, name); }
    std::optional<std::string> ReadString(std::string_view name) const { return store->ReadString(path, name); }
    std::optional<std::int32_t> ReadInteger(std::string_view name) const { return store->ReadInteger(path, name); }
    std::optional<std::vector<std::uint8_t>> ReadBinary(std::string_view name) const
    {
        return store->ReadBinary(path, name);
    }
    bool WriteString(std::string_view name, std::string_view value) { return store->WriteString(path, name, value); }
    bool WriteInteger(std::string_view name, std::int32_t value) { return store->WriteInteger(path, name, value); }
    bool WriteBinary(std::string_view name, const std::vector<std::uint8_t>& value)
    {
        return store->WriteBinary(path, name, value);
    }
    bool DeleteValue(std::string_view name) { return store->DeleteValue(path, name); }

private:
    PLSettingsStore* store;
    std::string path;
};
