#include "controls/toolbars/toolbar_positions.h"

#include "controls/align_layout.h"
#include "controls/toolbars/edge_dock.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Screen coordinates a stored floating position is held to.
const int maxCoordinate = 32767;

const char* const unnamedWindow = "Cannot save tool window's position because Name property is not set";
const char* const unnamedDock = "Cannot save tool window's position because DockedTo's Name property not set";

// The tool windows among the form's children, in the order they were made.
std::vector<TCustomToolWindow*> ToolWindowsOf(QWidget* form)
{
    std::vector<TCustomToolWindow*> windows;
    for (TCustomToolWindow* w : form->findChildren<TCustomToolWindow*>())
        windows.push_back(w);
    std::sort(windows.begin(), windows.end(), [](const TCustomToolWindow* a, const TCustomToolWindow* b) {
        return a->CreationOrder() < b->CreationOrder();
    });
    return windows;
}

void RequireName(const TCustomToolWindow* w)
{
    if (w->objectName().isEmpty())
        throw std::runtime_error(unnamedWindow);
}

// Places one window from its section: row and position through their
// writers, the floating position and the extras; then docks or floats it.
void ApplyPosition(QWidget* form, TCustomToolWindow* w, TEdgeDock* dock, int rowLimit, TPositionReadIntProc readInt,
                   TPositionReadStringProc readString, void* extraData)
{
    const QString name = w->objectName();
    int row = readInt(name, QStringLiteral("DockRow"), w->DockRow(), extraData);
    int pos = readInt(name, QStringLiteral("DockPos"), w->DockPos(), extraData);
    if (dock) {
        // A dock holds no more rows than the form has tool windows and no
        // position beyond its length.
        row = std::clamp(row, 0, std::max(rowLimit - 1, 0));
        pos = std::clamp(pos, 0, std::max(dock->ClientLength(), 0));
    }
    w->SetDockRow(row);
    w->SetDockPos(pos);
    const int floatLeft =
        std::clamp(readInt(name, QStringLiteral("FloatLeft"), 0, extraData), -maxCoordinate, maxCoordinate);
    const int floatTop =
        std::clamp(readInt(name, QStringLiteral("FloatTop"), 0, extraData), -maxCoordinate, maxCoordinate);
    w->LoadExtraPosition(readInt, readString, extraData);
    if (dock) {
        w->SetParent(dock);
    } else {
        w->SetParent(form);
        w->SetBounds(floatLeft, floatTop, w->width(), w->height());
    }
    w->Rearrange();
    w->AfterPositionLoaded(readInt, readString, extraData);
}

// ---- the settings-store binding --------------------------------------------

struct StoreAccess {
    PLSettingsStore* store;
    std::string keyPath;

    std::string Section(const QString& section) const { return keyPath + "\\" + section.toStdString(); }
};

std::optional<int> ParseInteger(const std::string& text)
{
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty())
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

int ReadStoreInt(const QString& section, const QString& name, int defaultValue, void* extraData)
{
    const auto* access = static_cast<const StoreAccess*>(extraData);
    const std::optional<std::string> text = access->store->ReadString(access->Section(section), name.toStdString());
    if (!text)
        return defaultValue;
    return ParseInteger(*text).value_or(defaultValue);
}

QString ReadStoreString(const QString& section, const QString& name, const QString& defaultValue, void* extraData)
{
    const auto* access = static_cast<const StoreAccess*>(extraData);
    const std::optional<std::string> text = access->store->ReadString(access->Section(section), name.toStdString());
    return text ? QString::fromStdString(*text) : defaultValue;
}

void WriteStoreInt(const QString& section, const QString& name, int value, void* extraData)
{
    const auto* access = static_cast<const StoreAccess*>(extraData);
    access->store->WriteString(access->Section(section), name.toStdString(), std::to_string(value));
}

void WriteStoreString(const QString& section, const QString& name, const QString& value, void* extraData)
{
    const auto* access = static_cast<const StoreAccess*>(extraData);
    access->store->WriteString(access->Section(section), name.toStdString(), value.toStdString());
}

}  // namespace

void LoadToolbarPositions(QWidget* form, TPositionReadIntProc readInt, TPositionReadStringProc readString,
                          void* extraData)
{
    const QList<TEdgeDock*> docks = form->findChildren<TEdgeDock*>();
    for (TEdgeDock* d : docks) {
        // Stored positions are held to the dock's present length.
        if (KVAlignLayout* layout = KVAlignLayout::Of(d))
            layout->Realign();
        d->BeginUpdate();
    }
    struct Unlock {
        const QList<TEdgeDock*>& docks;
        ~Unlock()
        {
            for (auto it = docks.rbegin(); it != docks.rend(); ++it)
                (*it)->EndUpdate();
        }
    } unlock{docks};

    const std::vector<TCustomToolWindow*> windows = ToolWindowsOf(form);
    const int rowLimit = static_cast<int>(windows.size());
    for (TCustomToolWindow* w : windows) {
        RequireName(w);
        const QString name = w->objectName();
        if (readInt(name, QStringLiteral("Rev"), 0, extraData) != 2)
            continue;
        w->setVisible(readInt(name, QStringLiteral("Visible"), w->Visible() ? 1 : 0, extraData) != 0);
        const QString dockName = readString(name, QStringLiteral("DockedTo"), QString(), extraData);
        if (dockName.isEmpty())
            continue;
        if (dockName != QStringLiteral("+")) {
            const auto found = std::find_if(docks.begin(), docks.end(),
                                            [&dockName](const TEdgeDock* d) { return d->objectName() == dockName; });
            if (found != docks.end() && (*found)->AllowDrag())
                ApplyPosition(form, w, *found, rowLimit, readInt, readString, extraData);
        } else {
            ApplyPosition(form, w, nullptr, rowLimit, readInt, readString, extraData);
            w->KeepOnScreen(true);
        }
    }
}

void SaveToolbarPositions(QWidget* form, TPositionWriteIntProc writeInt, TPositionWriteStringProc writeString,
                          void* extraData)
{
    for (TCustomToolWindow* w : ToolWindowsOf(form)) {
        RequireName(w);
        QString dockName;
        if (w->Floating()) {
            dockName = QStringLiteral("+");
        } else if (TEdgeDock* d = w->DockedTo(); d && d->AllowDrag()) {
            if (d->objectName().isEmpty())
                throw std::runtime_error(unnamedDock);
            dockName = d->objectName();
        }
        const QString name = w->objectName();
        writeInt(name, QStringLiteral("Rev"), 2, extraData);
        writeInt(name, QStringLiteral("Visible"), w->Visible() ? 1 : 0, extraData);
        writeString(name, QStringLiteral("DockedTo"), dockName, extraData);
        writeInt(name, QStringLiteral("DockRow"), w->DockRow(), extraData);
        writeInt(name, QStringLiteral("DockPos"), w->DockPos(), extraData);
        writeInt(name, QStringLiteral("FloatLeft"), w->FloatLeft(), extraData);
        writeInt(name, QStringLiteral("FloatTop"), w->FloatTop(), extraData);
        w->SaveExtraPosition(writeInt, writeString, extraData);
    }
}

void LoadToolbarPositionsFromRegistry(QWidget* form, PLSettingsStore& store, std::string_view keyPath)
{
    StoreAccess access{&store, std::string(keyPath)};
    store.CreateKey(keyPath);
    LoadToolbarPositions(form, &ReadStoreInt, &ReadStoreString, &access);
}

void SaveToolbarPositionsToRegistry(QWidget* form, PLSettingsStore& store, std::string_view keyPath)
{
    StoreAccess access{&store, std::string(keyPath)};
    store.CreateKey(keyPath);
    SaveToolbarPositions(form, &WriteStoreInt, &WriteStoreString, &access);
}
