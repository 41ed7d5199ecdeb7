/*
 * Plays a clip's frame strip inside a widget through a KVFramePlayer that TAnimate creates on
 * first need and may destroy and rebuild when a style or source kind changes. The player steps
 * frames on a timer, calls OnFrame so the widget repaints, reports a run's start at once and posts
 * its end through the event loop. TAnimate keeps one clip source at a time, opens it on demand
 * through SetClipOpen and OpenClip, and uses stopsToSwallow so a stop it already reported through
 * DoStop is not reported again when the posted end arrives. Between BeginLoading and Loaded,
 * sources are only stored and an Active request waits until Loaded.
 */
#include "controls/animate.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <stdexcept>

// Each standard clip maps to its shell resource number; aviNone and any value outside the enum
// give 0.
int CommonAVIResourceNumber(TCommonAVI avi)
{
    switch (avi) {
    case aviNone: return 0;
    case aviFindFolder: return 150;
    case aviFindFile: return 151;
    case aviFindComputer: return 152;
    case aviCopyFiles: return 160;
    case aviCopyFile: return 161;
    case aviRecycleFile: return 162;
    case aviEmptyRecycle: return 163;
    case aviDeleteFile: return 164;
    }
    return 0;
}

// ---- KVFramePlayer -----------------------------------------------------------

KVFramePlayer::KVFramePlayer(int playerStyle) : style(playerStyle), timer(KVControlTimer::Create())
{
    // Each timer tick advances the current run by one frame.
    timer->OnTimer = [this] { Tick(); };
}

bool KVFramePlayer::Open(const KVClipSource& source)
{
    // Closing first means a failed open leaves the player closed, not showing the previous clip;
    // it also ends any run.
    Close();
    std::optional<KVFrameStrip> s;
    switch (source.kind) {
    case KVClipSource::File: s = KVReadFrameStripFile(source.name); break;
    case KVClipSource::ResourceName:
        if (!source.shell)
            s = KVFrameStripResource(source.name);
        break;
    // Number sources, including every standard clip, never open, so EnsureOpen throws for them.
    case KVClipSource::ResourceNumber:  // the program has no clips by number, and the shell's are not played
    case KVClipSource::None: break;
    }
    if (!s)
        return false;
    strip = std::move(*s);
    open = true;
    frame = 0;
    if (OnFrame)
        OnFrame();
    return true;
}

void KVFramePlayer::Close()
{
    if (running)
        EndRun();
    open = false;
    // -1 means no frame is shown, and painting then skips the image.
    frame = -1;
    strip = KVFrameStrip();
    if (OnFrame)
        OnFrame();
}

bool KVFramePlayer::Play(int first, int last, int count)
{
    if (!open)
        return false;
    // For example, with a 10-frame strip, Play(0, -1, 2) plays frames 0..9 twice.
    if (last == -1)
        last = strip.frameCount - 1;
    // A count of -1 plays forever; 0 and anything below -1 are rejected.
    if (first < 0 || first > last || last >= strip.frameCount || count == 0 || count < -1)
        return false;
    // The replaced run still posts its end report, so every run gets one.
    if (running)
        EndRun();
    from = first;
    to = last;
    remaining = count;
    frame = from;
    running = true;
    timer->Start(strip.frameInterval);
    if (OnFrame)
        OnFrame();
    if (OnStarted)
        OnStarted();
    return true;
}

void KVFramePlayer::Seek(int f)
{
    if (running)
        EndRun();
    if (open) {
        frame = std::clamp(f, 0, strip.frameCount - 1);
        if (OnFrame)
            OnFrame();
    }
}

void KVFramePlayer::Tick()
{
    if (!running)
        return;
    // Example: from 2, to 4, remaining 2 shows 2,3,4,2,3,4; at the second 4 remaining drops to 0
    // and the run ends. The short-circuit on -1 keeps a forever run from counting down.
    if (frame < to) {
        ++frame;
    } else if (remaining == -1 || --remaining > 0) {
        frame = from;
    } else {
        EndRun();  // the last frame stays shown
        return;
    }
    if (OnFrame)
        OnFrame();
}

void KVFramePlayer::EndRun()
{
    running = false;
    timer->Stop();
    // Counted until delivered so PendingStops includes reports already posted; the call is queued
    // on this player, so destroying the player drops it.
    ++queuedStops;
    QMetaObject::invokeMethod(
        this,
        [this] {
            --queuedStops;
            if (OnStopped)
                OnStopped();
        },
        Qt::QueuedConnection);
}

// ---- TAnimate ----------------------------------------------------------------

TAnimate::TAnimate(QWidget* parent) : QWidget(parent) { resize(100, 80); }

TAnimate::~TAnimate()
{
    // The owner is going away: the clip closes without events.
    destroying = true;
    // With destroying set, closing the clip fires none of the Do handlers.
    if (player)
        DestroyWnd();
}

void TAnimate::Loaded()
{
    // Cleared first so that SetActive and FitToFrame act instead of deferring again.
    loading = false;
    if (activeRequested) {
        activeRequested = false;
        SetActive(true);
    }
    FitToFrame();
}

// ---- the player control ------------------------------------------------------

void TAnimate::HandleNeeded()
{
    if (!player)
        CreateWnd();
}

void TAnimate::CreateWnd()
{
    open = false;
    recreateNeeded = false;
    player = std::make_unique<KVFramePlayer>((center ? KVFramePlayer::acsCenter : 0) |
                                             (transparent ? KVFramePlayer::acsTransparent : 0));
    player->OnStarted = [this] { DoStart(); };
    player->OnStopped = [this] { PlayerStopped(); };
    player->OnFrame = [this] { update(); };
    // OpenClip opens the clip itself after making the player, and while loading nothing opens yet.
    if (loading || openingClip)
        return;
    SetClipOpen(true);
    if (active) {
        // Cleared so SetActive's equality check does not skip restarting the run on the new
        // player.
        active = false;
        SetActive(true);
    }
}

void TAnimate::DestroyWnd()
{
    // SetClipOpen(false) clears both flags, but CreateWnd needs the old values to reopen the clip
    // and restart playing.
    const bool wasActive = active, wasOpen = open;
    SetClipOpen(false);
    // The reports the player still had to deliver go with it.
    player.reset();
    // The reports went with the old player, so no echo is left to drop.
    stopsToSwallow = 0;
    open = wasOpen;
    active = wasActive;
}

void TAnimate::RecreateWnd()
{
    if (!player)
        return;
    DestroyWnd();
    CreateWnd();
}

// ---- sources -----------------------------------------------------------------

KVClipSource TAnimate::Source() const
{
    KVClipSource s;
    // Sources are checked in this order; the setters clear the other sources, so normally only one
    // is set.
    if (commonAVI != aviNone) {
        s.kind = KVClipSource::ResourceNumber;
        s.number = CommonAVIResourceNumber(commonAVI);
        s.shell = true;
    } else if (!fileName.isEmpty()) {
        s.kind = KVClipSource::File;
        s.name = fileName;
    } else if (!resourceName.isEmpty()) {
        s.kind = KVClipSource::ResourceName;
        s.name = resourceName;
    } else if (resourceNumber != 0) {
        s.kind = KVClipSource::ResourceNumber;
        s.number = resourceNumber;
    }
    return s;
}

void TAnimate::SetCommonAVI(TCommonAVI avi)
{
    if (avi == commonAVI)
        return;
    // The player is rebuilt before the next open when the source moves from a non-shell source to
    // a shell clip.
    recreateNeeded = commonAVI == aviNone;
    commonAVI = avi;
    fileName.clear();
    resourceName.clear();
    resourceNumber = 0;
    if (avi != aviNone)
        SourceChanged();
    else
        SetClipOpen(false);
}

void TAnimate::SetFileName(const QString& name)
{
    // Names differing only in letter case count as the same file.
    if (name.compare(fileName, Qt::CaseInsensitive) == 0)
        return;
    const QString oldFile = fileName, oldResource = resourceName;
    const TCommonAVI oldCommon = commonAVI;
    const int oldNumber = resourceNumber;
    try {
        fileName = name;
        commonAVI = aviNone;
        resourceName.clear();
        resourceNumber = 0;
        if (!name.isEmpty())
            SourceChanged();
        else
            SetClipOpen(false);
    } catch (...) {
        fileName = oldFile;
        commonAVI = oldCommon;
        resourceName = oldResource;
        resourceNumber = oldNumber;
        throw;
    }
}

void TAnimate::SetResourceName(const QString& name)
{
    if (name == resourceName)
        return;
    resourceName = name;
    // Leaving a shell clip or a file also requires a new player.
    recreateNeeded = commonAVI != aviNone || !fileName.isEmpty();
    commonAVI = aviNone;
    fileName.clear();
    resourceNumber = 0;
    if (!name.isEmpty())
        SourceChanged();
    else
        SetClipOpen(false);
}

void TAnimate::SourceChanged()
{
    if (loading)
        return;
    SetClipOpen(false);
    // Reopens with the new source and shows its first frame; throws when it does not open.
    ShowFrame(1);
}

// ---- opening and closing -----------------------------------------------------

void TAnimate::EnsureOpen()
{
    SetClipOpen(true);
    if (!open)
        throw std::runtime_error("Can't open AVI");
}

void TAnimate::SetClipOpen(bool v)
{
    // A no-op when already in that state, so a new source needs a close first, as SourceChanged
    // does.
    if (v == open)
        return;
    if (v) {
        open = OpenClip();
        if (autoSize)
            FitToFrame();
    } else {
        CloseClip();
        open = false;
    }
}

bool TAnimate::OpenClip()
{
    // A clip of another module: the player is made again for it below.
    if (recreateNeeded && player)
        DestroyWnd();
    // Keeps CreateWnd from calling SetClipOpen, which would reenter OpenClip.
    openingClip = true;
    HandleNeeded();
    openingClip = false;
    const bool ok = player->Open(Source());
    if (ok) {
        ReadFrameInfo();
        startFrame = 1;
        // stopFrame is 16-bit: a clip of 40000 frames gets stopFrame 32767.
        stopFrame = static_cast<std::int16_t>(std::min(frameCount, 32767));
        DoOpen();
    }
    return ok;
}

void TAnimate::CloseClip()
{
    // Stopping before closing makes OnStop come before OnClose.
    if (active)
        StopPlaying();
    if (player)
        player->Close();
    DoClose();
    update();
}

void TAnimate::ReadFrameInfo()
{
    const KVFrameStrip& s = player->Strip();
    frameCount = s.frameCount;
    frameWidth = s.frameWidth;
    frameHeight = s.frameHeight;
}

// ---- playing -----------------------------------------------------------------

void TAnimate::SetActive(bool b)
{
    if (loading) {
        // Only a request to play is remembered while loading.
        if (b)
            activeRequested = true;
        return;
    }
    if (b == active)
        return;
    if (b)
        PlayFrames(startFrame, stopFrame, repetitions);
    else
        StopPlaying();
}

void TAnimate::PlayFrames(int from, int to, int count)
{
    HandleNeeded();
    EnsureOpen();
    active = true;
    // Frames change from 1-based to 0-based, and a count of 0 becomes forever. With startFrame 1
    // and stopFrame 0 this calls Play(0, -1, …), which plays through the last frame. active is set
    // before Play because Play runs OnStart synchronously; a rejected range sets it back.
    if (!player->Play(from - 1, to - 1, count == 0 ? -1 : count))
        active = false;
}

void TAnimate::StopPlaying()
{
    // Seek ends any run, posting its end report, and shows StartFrame even when nothing was
    // active.
    if (player && player->IsOpen())
        player->Seek(startFrame - 1);
    if (!active)
        return;  // nothing was playing: no stop to report
    active = false;
    // Every end report still to come belongs to a run stopped here.
    stopsToSwallow = player ? player->PendingStops() : 0;
    DoStop();
}

void TAnimate::ShowFrame(int frame)
{
    HandleNeeded();
    EnsureOpen();
    player->Seek(frame - 1);
}

void TAnimate::PlayerStopped()
{
    if (stopsToSwallow > 0)
        --stopsToSwallow;  // the echo of a stop already reported
    else if (active)
        DoStop();  // the clip ran out
}

void TAnimate::DoOpen()
{
    if (OnOpen && !destroying)
        OnOpen(this);
}

void TAnimate::DoClose()
{
    if (OnClose && !destroying)
        OnClose(this);
}

void TAnimate::DoStart()
{
    if (OnStart && !destroying)
        OnStart(this);
}

void TAnimate::DoStop()
{
    // Cleared first, so that a handler may start playing again.
    active = false;
    if (OnStop && !destroying)
        OnStop(this);
}

// ---- settings ----------------------------------------------------------------

void TAnimate::SetAutoSize(bool b)
{
    if (b == autoSize)
        return;
    autoSize = b;
    if (b)
        FitToFrame();
}

void TAnimate::SetCenter(bool b)
{
    if (b == center)
        return;
    center = b;
    RecreateWnd();
    update();
}

void TAnimate::SetTimers(bool b)
{
    if (b == timers)
        return;
    timers = b;
    RecreateWnd();
}

void TAnimate::SetTransparent(bool b)
{
    if (b == transparent)
        return;
    transparent = b;
    RecreateWnd();
    update();
}

void TAnimate::SetRepetitions(int n)
{
    if (n == repetitions)
        return;
    repetitions = n;
    // The new count takes effect from the next start.
    if (!loading)
        StopPlaying();
}

void TAnimate::SetStopFrame(int frame)
{
    // Stored as 16 bits, so the comparison uses the truncated value.
    const auto f = static_cast<std::int16_t>(frame);
    if (f == stopFrame)
        return;
    stopFrame = f;
    if (!loading)
        StopPlaying();
}

void TAnimate::SetStartFrame(int frame)
{
    const auto f = static_cast<std::int16_t>(frame);
    if (f == startFrame)
        return;
    startFrame = f;
    if (!loading) {
        StopPlaying();
        // Shows the new start frame at once.
        ShowFrame(startFrame);
    }
}

void TAnimate::SetAlign(TAlign a)
{
    if (a == align)
        return;
    align = a;
    FitToFrame();
}

QColor TAnimate::Color() const { return color.isValid() ? color : palette().color(QPalette::Window); }

void TAnimate::SetColor(const QColor& c)
{
    if (c == color)
        return;
    color = c;
    // Not rebuilt while loading; the repaint still uses the new colour.
    if (!loading)
        RecreateWnd();
    update();
}

// ---- size and drawing --------------------------------------------------------

QSize TAnimate::ConstrainedSize(QSize s) const
{
    if (!autoSize || !open)
        return s;
    switch (align) {
    case alNone: return QSize(frameWidth, frameHeight);
    case alTop:
    case alBottom: return QSize(s.width(), frameHeight);
    case alLeft:
    case alRight: return QSize(frameWidth, s.height());
    case alClient: break;
    }
    return s;
}

void TAnimate::FitToFrame()
{
    if (loading || !player)
        return;
    // resize leads to resizeEvent, which applies the same constraint again.
    resize(ConstrainedSize(size()));
}

void TAnimate::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const QSize wanted = ConstrainedSize(e->size());
    // While loading the size stays as set; FitToFrame applies it after Loaded.
    if (wanted != e->size() && !loading)
        resize(wanted);
    update();
}

QRect TAnimate::FrameRect() const
{
    QRect r(0, 0, frameWidth, frameHeight);
    if (center)
        r.moveTo((width() - frameWidth) / 2, (height() - frameHeight) / 2);
    return r;
}

int TAnimate::ShownFrame() const
{
    // The player counts frames from 0; callers see them from 1.
    return player && player->IsOpen() && player->Frame() >= 0 ? player->Frame() + 1 : 0;
}

void TAnimate::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Making the player here also opens the stored source, if there is one.
    if (!loading)
        HandleNeeded();
}

void TAnimate::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // When transparent, nothing is filled and whatever lies behind the control shows around the
    // frame.
    if (!transparent)
        p.fillRect(rect(), Color());
    if (player && player->IsOpen() && player->Frame() >= 0) {
        const KVFrameStrip& s = player->Strip();
        const QRect r = FrameRect();
        // Frames sit side by side in one image: with a width of 40, frame 3 is copied from x =
        // 120.
        p.drawImage(r.topLeft(), s.frames, QRect(player->Frame() * s.frameWidth, 0, s.frameWidth, s.frameHeight));
    }
}
