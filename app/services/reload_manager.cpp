/*
 * Holds the recent-files list in memory between the load in the constructor and the write in Save,
 * which the destructor also calls. Add and BuildMenu only work on the vector. ValueName makes the
 * value names, and the number in each name is the entry's position in the list.
 */
#include "app/services/reload_manager.h"

#include <QAction>

#include <algorithm>

namespace {

std::string ValueName(int i) { return "File_" + std::to_string(i); }

}  // namespace

KVReloadManager::KVReloadManager(PLSettingsStore& store_, std::string keyPath_)
    : store(store_), keyPath(std::move(keyPath_))
{
    // With false, a missing key leaves the list empty and creates nothing in the store.
    const std::optional<PLSettingsKey> key = store.OpenKey(keyPath, false);
    if (!key)
        return;
    for (int i = 0; i < MaxFiles; ++i) {
        std::optional<std::string> path = key->ReadString(ValueName(i));
        // File_0=a, File_1 missing and File_2=b load as [a, b], which Save rewrites as File_0 and
        // File_1.
        if (path && !path->empty())
            files.push_back(std::move(*path));
    }
}

KVReloadManager::~KVReloadManager() { Save(); }

void KVReloadManager::Add(const std::string& path)
{
    if (path.empty())
        return;
    const auto found = std::find(files.begin(), files.end(), path);
    if (found != files.end())
        files.erase(found);
    // Trimming to 9 before the insert keeps the list at 10: a new path drops the oldest entry. A
    // path already present was erased first, so nothing is dropped.
    if (files.size() > static_cast<std::size_t>(MaxFiles - 1))
        files.resize(MaxFiles - 1);
    files.insert(files.begin(), path);
}

void KVReloadManager::BuildMenu(QMenu& menu, const std::string& openPath,
                                const std::function<void(const std::string& path)>& clicked) const
{
    menu.clear();
    // key counts only the entries shown, so the numbers stay consecutive when openPath is skipped.
    int key = 0;
    for (const std::string& path : files) {
        if (path == openPath)
            continue;
        // "&" in a path is shown, not taken for an access key.
        const QString shown = QString::fromStdString(path).replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = menu.addAction(QLatin1Char('&') + QString::number(key++) + QLatin1Char(' ') + shown);
        // The lambda copies path and clicked, so it does not depend on the list or the caller
        // afterwards. With item as the context, the connection goes when menu.clear() deletes the
        // item.
        QObject::connect(item, &QAction::triggered, item, [clicked, path] {
            if (clicked)
                clicked(path);
        });
    }
    menu.menuAction()->setEnabled(key > 0);
}

void KVReloadManager::Save()
{
    std::optional<PLSettingsKey> key = store.OpenKey(keyPath, true);
    if (!key)
        return;
    for (std::size_t i = 0; i < files.size(); ++i)
        key->WriteString(ValueName(static_cast<int>(i)), files[i]);
    // Deleting the values past the list keeps old entries from coming back on the next load. For
    // example, a list loaded from File_0 and File_2 saves as File_0 and File_1, and File_2 is
    // deleted.
    for (int i = static_cast<int>(files.size()); i < MaxFiles; ++i) {
        if (key->ValueExists(ValueName(i)))
            key->DeleteValue(ValueName(i));
    }
}
