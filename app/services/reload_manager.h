// The recent-files list: the documents closed last, most recent first, kept
// under one settings key as "File_0" to "File_9".
#pragma once

#include "platform/settings/settings_store.h"

#include <QMenu>

#include <functional>
#include <string>
#include <vector>

class KVReloadManager {
public:
    static constexpr int MaxFiles = 10;

    // Reads the list from keyPath (a full key path) without creating the
    // key: "File_0" to "File_9" in order, missing and empty values skipped
    // (the ones after a gap move up). The store
    // must outlive the list.
    KVReloadManager(PLSettingsStore& store, std::string keyPath);
    // Writes the list back (Save).
    ~KVReloadManager();
    KVReloadManager(const KVReloadManager&) = delete;
    KVReloadManager& operator=(const KVReloadManager&) = delete;

    // Puts path at the top: an equal entry (exact, case-sensitive) moves
    // there instead of being added twice, and the list keeps at most
    // MaxFiles entries. An empty path adds nothing.
    void Add(const std::string& path);

    // Rebuilds menu from the list: "&0 <path>", "&1 <path>" and on, each
    // calling clicked with its path; the menu's item is enabled exactly
    // when it has entries. An entry equal to openPath (the document that
    // is open, which there is no reopening) is left out.
    void BuildMenu(QMenu& menu, const std::string& openPath,
                   const std::function<void(const std::string& path)>& clicked) const;

    const std::vector<std::string>& Files() const { return files; }
    const std::string& KeyPath() const { return keyPath; }

    // Writes entry i as "File_i", creating the key, and deletes the values
    // after the last entry up to "File_9".
    void Save();

private:
    PLSettingsStore& store;
    std::string keyPath;
    std::vector<std::string> files;  // most recent first, at most MaxFiles
};
