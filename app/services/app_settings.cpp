/*
 * Saves and restores the main window's placement, the visibility of its status bar and meters, and
 * whether the first-run help is still due. All of this lives in keys of a PLSettingsStore under
 * the product's settings path. PLNormalPlacement watches the window and remembers its last normal
 * rectangle, which SaveMainWindowPlacement then stores in place of the current geometry. Loading
 * clamps the stored size and position to the primary screen. Meter rows are stored as bit masks.
 */
#include "app/services/app_settings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Every key is opened through the product's settings path.
std::string KeyPath(const char* name) { return PLProductSettingsKey(name); }

// The first coordinate that centres a length inside a span.
int Centred(int spanStart, int spanLength, int length) { return spanStart + (spanLength - length) / 2; }

bool MeetsAScreen(const QRect& rect)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        // A single overlapping pixel on any screen is enough.
        if (screen->geometry().intersects(rect))
            return true;
    }
    return false;
}

}  // namespace

// The watcher is a child of the window, so it is deleted with the window.
PLNormalPlacement::PLNormalPlacement(QWidget& window_)
    : QObject(&window_), window(window_), placement(window_.pos(), window_.size())
{
    window.installEventFilter(this);
}

bool PLNormalPlacement::eventFilter(QObject* watched, QEvent* e)
{
    // While the window shows normal, where it is now. Leaving the maximized
    // state the window may pass through a place of the window manager's on
    // its way back; the last move wins.
    if (watched == &window && (e->type() == QEvent::Move || e->type() == QEvent::Resize) && window.isVisible() &&
        !(window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        placement = QRect(window.pos(), window.size());
    // Events are never consumed; the window still gets every move and resize.
    return QObject::eventFilter(watched, e);
}

void SaveMainWindowPlacement(PLSettingsStore& store, const QWidget& window, const QRect& normal,
                             const QWidget* statusBar)
{
    // The key is created if missing. If it cannot be opened, nothing is saved.
    std::optional<PLSettingsKey> key = store.OpenKey(KeyPath(PLMainWindowKey), true);
    if (!key)
        return;
    // The normal rectangle is written even when maximized, so a maximized window is restored later
    // to its last normal size.
    key->WriteInteger("Maximized", window.isMaximized() ? 1 : 0);
    key->WriteInteger("Left", normal.left());
    key->WriteInteger("Top", normal.top());
    key->WriteInteger("Width", normal.width());
    key->WriteInteger("Height", normal.height());
    if (statusBar)
        key->WriteInteger("StatusBar", statusBar->isHidden() ? 0 : 1);
}

void LoadMainWindowPlacement(PLSettingsStore& store, QWidget& window, QWidget* statusBar)
{
    const std::optional<PLSettingsKey> key = store.OpenKey(KeyPath(PLMainWindowKey), false);
    if (!key) {
        // With no saved placement, as on a first run, the window opens maximized.
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
        return;
    }
    const QSize designed = window.size();
    const std::optional<std::int32_t> storedLeft = key->ReadInteger("Left");
    const std::optional<std::int32_t> storedTop = key->ReadInteger("Top");
    int width = key->ReadInteger("Width").value_or(0);
    int height = key->ReadInteger("Height").value_or(0);
    // A missing or non-positive size falls back to the size the window has before loading.
    if (width <= 0)
        width = designed.width();
    if (height <= 0)
        height = designed.height();

    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect screen = primary ? primary->geometry() : QRect(0, 0, width, height);
    // A size up to 10 pixels larger than the screen is kept. Beyond that it is cut to the screen:
    // on a 1920-wide screen, 1925 stays and 1940 becomes 1920.
    if (width > screen.width() + 10)
        width = screen.width();
    if (height > screen.height() + 10)
        height = screen.height();
    int left = storedLeft.value_or(0);
    int top = storedTop.value_or(0);
    // A missing position, or one past the screen's right or bottom edge, is centred instead.
    if (!storedLeft || left > screen.x() + screen.width())
        left = Centred(screen.x(), screen.width(), width);
    if (!storedTop || top > screen.y() + screen.height())
        top = Centred(screen.y(), screen.height(), height);
    QRect rect(left, top, width, height);
    // A window that would meet no screen at all is centred on the primary screen. With no primary
    // screen this check is skipped.
    if (primary && !MeetsAScreen(rect))
        rect.moveTo(Centred(screen.x(), screen.width(), width), Centred(screen.y(), screen.height(), height));
    // The stored corner is the frame's: the title bar comes back where it was.
    window.move(rect.topLeft());
    window.resize(rect.size());

    // The state is applied after the move and resize, so the normal geometry is already in place
    // when the window is later restored.
    const bool maximized = key->ReadInteger("Maximized").value_or(0) != 0;
    window.setWindowState(maximized ? (window.windowState() | Qt::WindowMaximized)
                                    : (window.windowState() & ~Qt::WindowMaximized));
    if (statusBar) {
        // A missing value leaves the status bar as it is.
        if (const std::optional<std::int32_t> visible = key->ReadInteger("StatusBar"))
            statusBar->setVisible(*visible != 0);
    }
}

// Bit n is set for each visible meter n, and null entries count as hidden. If meters 0 and 2 are
// visible the mask is 5.
int MeterVisibilityMask(const PLMeterRow& meters)
{
    int mask = 0;
    for (std::size_t n = 0; n < meters.size(); ++n) {
        if (meters[n] && !meters[n]->isHidden())
            mask |= 1 << n;
    }
    return mask;
}

void ShowMetersByMask(const PLMeterRow& meters, int mask)
{
    for (std::size_t n = 0; n < meters.size(); ++n) {
        // A set bit shows the meter and a clear bit hides it; null entries are skipped.
        if (meters[n])
            meters[n]->setVisible((mask >> n) & 1);
    }
}

void LoadMeterVisibility(PLSettingsStore& store, const PLMeterRow& inputs, const PLMeterRow& outputs)
{
    const std::optional<PLSettingsKey> key = store.OpenKey(KeyPath(PLMetersKey), false);
    if (!key)
        return;
    // A missing mask leaves that row's meters as they are.
    if (const std::optional<std::int32_t> mask = key->ReadInteger("InputMeters"))
        ShowMetersByMask(inputs, *mask);
    if (const std::optional<std::int32_t> mask = key->ReadInteger("OutputMeters"))
        ShowMetersByMask(outputs, *mask);
}

void SaveMeterVisibility(PLSettingsStore& store, const PLMeterRow& inputs, const PLMeterRow& outputs)
{
    std::optional<PLSettingsKey> key = store.OpenKey(KeyPath(PLMetersKey), true);
    if (!key)
        return;
    key->WriteInteger("InputMeters", MeterVisibilityMask(inputs));
    key->WriteInteger("OutputMeters", MeterVisibilityMask(outputs));
}

// The key's presence alone is the flag. Help is requested until StopRequestingInitialHelp has
// created the key.
bool InitialHelpRequested(PLSettingsStore& store) { return !store.KeyExists(KeyPath(PLInitialHelpKey)); }

void StopRequestingInitialHelp(PLSettingsStore& store) { store.CreateKey(KeyPath(PLInitialHelpKey)); }
