// The animation player: shows a silent clip (a frame strip of the program's
// own) in a control, plays a frame range a number of times or forever, and
// reports opening, closing, starting and stopping. Every stop, commanded or
// at the end of the repetitions, is reported exactly once.
#pragma once

#include "controls/control_align.h"
#include "controls/control_events.h"
#include "controls/control_timer.h"
#include "controls/frame_strip.h"

#include <QColor>
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

// The standard clips of the desktop shell, by their resource numbers there.
enum TCommonAVI {
    aviNone,
    aviFindFolder,    // 150
    aviFindFile,      // 151
    aviFindComputer,  // 152
    aviCopyFiles,     // 160
    aviCopyFile,      // 161
    aviRecycleFile,   // 162
    aviEmptyRecycle,  // 163
    aviDeleteFile,    // 164
};

// The resource number of a standard clip; 0 for aviNone.
int CommonAVIResourceNumber(TCommonAVI avi);

// Where a clip comes from: a file, or a resource by name or number of the
// program or of the desktop shell.
struct KVClipSource {
    enum Kind { None, File, ResourceName, ResourceNumber };
    Kind kind = None;
    QString name;        // the file or the resource name
    int number = 0;      // the resource number
    bool shell = false;  // the resource is the shell's, not the program's
};

// The player control behind a TAnimate: opens a clip, shows a frame and
// plays runs of frames on a timer. A run reports its start at once (within
// Play) and its end, whether it ran out or a command ended it, exactly once
// and later, from the event loop; ending the control drops the reports
// still to come.
class KVFramePlayer : public QObject {
public:
    enum Style { acsCenter = 1, acsTransparent = 2 };

    explicit KVFramePlayer(int style);

    int Style() const { return style; }
    // Only the program's own strips open: a PNG strip file, or the
    // program's strip resources by name. Answers whether the clip opened.
    bool Open(const KVClipSource& source);
    void Close();
    bool IsOpen() const { return open; }
    const KVFrameStrip& Strip() const { return strip; }

    // Plays frames from..to (from 0; to -1 = the last frame) count times
    // (-1 = forever); fails without a clip, for frames outside it, from
    // after to, or a count of 0. A run in progress ends first.
    bool Play(int from, int to, int count);
    // Shows a frame (clamped to the clip), ending a run in progress.
    void Seek(int frame);
    bool Playing() const { return running; }
    // End reports still to come: the running run's and those posted.
    int PendingStops() const { return queuedStops + (running ? 1 : 0); }
    // The frame shown, -1 when none.
    int Frame() const { return frame; }

    std::function<void()> OnStarted;  // a run started
    std::function<void()> OnStopped;  // a run ended (reported later)
    std::function<void()> OnFrame;    // another frame shows

private:
    void Tick();
    void EndRun();

    int style;                              // acsCenter | acsTransparent
    std::unique_ptr<KVControlTimer> timer;  // one tick per frame
    KVFrameStrip strip;
    bool open = false;
    bool running = false;
    int from = 0, to = 0;  // frames of the run
    int remaining = 0;     // passes left, counting the current one; -1 forever
    int frame = -1;
    int queuedStops = 0;  // end reports posted and not yet delivered
};

class TAnimate : public QWidget {
    Q_OBJECT
public:
    explicit TAnimate(QWidget* parent = nullptr);
    ~TAnimate() override;

    // A window description made in code brackets its settings with these:
    // in between, sources are stored without opening and Active true only
    // remembered until Loaded.
    void BeginLoading() { loading = true; }
    void Loaded();
    bool Loading() const { return loading; }

    bool Active() const { return active; }
    void SetActive(bool b);
    bool AutoSize() const { return autoSize; }
    void SetAutoSize(bool b);
    QString FileName() const { return fileName; }
    void SetFileName(const QString& name);
    bool Center() const { return center; }
    void SetCenter(bool b);
    TCommonAVI CommonAVI() const { return commonAVI; }
    void SetCommonAVI(TCommonAVI avi);
    int Repetitions() const { return repetitions; }
    void SetRepetitions(int n);
    QString ResourceName() const { return resourceName; }
    void SetResourceName(const QString& name);
    bool Timers() const { return timers; }
    void SetTimers(bool b);
    bool Transparent() const { return transparent; }
    void SetTransparent(bool b);
    int StartFrame() const { return startFrame; }
    void SetStartFrame(int frame);
    int StopFrame() const { return stopFrame; }
    void SetStopFrame(int frame);
    TAlign Align() const { return align; }
    void SetAlign(TAlign a);
    // The background where the clip does not cover the control (when not
    // Transparent); the parent's window colour until set.
    QColor Color() const;
    void SetColor(const QColor& c);

    int FrameCount() const { return frameCount; }
    int FrameWidth() const { return frameWidth; }
    int FrameHeight() const { return frameHeight; }
    bool IsOpen() const { return open; }
    // The frame shown, numbered from 1; 0 when none.
    int ShownFrame() const;
    // Where the frame is drawn: at the top left, or centred with Center.
    QRect FrameRect() const;
    // The size AutoSize gives a control asked to take size s: the frame's
    // size, or only its height (aligned top or bottom) or width (left or
    // right); s itself without AutoSize, without a clip, or aligned to the
    // whole client area.
    QSize ConstrainedSize(QSize s) const;
    // The player control, while it exists.
    const KVFramePlayer* Player() const { return player.get(); }

    // Plays frames from..to (numbered from 1) count times, 0 or -1 forever.
    // Raises "Can't open AVI" when the source does not open.
    void PlayFrames(int from, int to, int count);
    // Shows StartFrame and stops.
    void StopPlaying();
    // Shows a frame (from 1). Raises "Can't open AVI" when the source does not open.
    void ShowFrame(int frame);

    KVNotifyEvent OnOpen;
    KVNotifyEvent OnClose;
    KVNotifyEvent OnStart;
    KVNotifyEvent OnStop;  // once per stop; Active already reads false

protected:
    virtual void DoOpen();
    virtual void DoClose();
    virtual void DoStart();
    virtual void DoStop();

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void HandleNeeded();
    void CreateWnd();
    void DestroyWnd();
    void RecreateWnd();
    KVClipSource Source() const;
    void EnsureOpen();
    void SetClipOpen(bool v);
    bool OpenClip();
    void CloseClip();
    void SourceChanged();
    void FitToFrame();
    void ReadFrameInfo();
    void PlayerStopped();

    bool active = false;             // playing
    bool autoSize = true;            // the control takes the clip's frame size
    QString fileName;                // the clip's file
    bool center = true;              // the frame is centred in the control
    TCommonAVI commonAVI = aviNone;  // a standard clip of the shell
    int frameCount = 0;              // of the open clip
    int frameHeight = 0;             // pixels
    int frameWidth = 0;              // pixels
    bool open = false;               // a clip is open
    bool recreateNeeded = false;     // the player must be made again before the next open
    int repetitions = 0;             // 0 = forever
    QString resourceName;            // the clip's resource
    int resourceNumber = 0;          // the clip's resource of the program, by number; 0 none
    bool activeRequested = false;    // Active set true while loading
    bool timers = false;             // stored; the player needs nothing of it
    bool transparent = true;         // the control's background shows around the frame
    std::int16_t startFrame = 1;     // frames are numbered from 1
    std::int16_t stopFrame = 0;      // 0 = the last frame
    int stopsToSwallow = 0;          // end reports still to come of runs already reported stopped
    TAlign align = alNone;
    QColor color;  // invalid = the parent's window colour
    bool loading = false;
    bool openingClip = false;               // the player is being made for an open
    bool destroying = false;                // no events once destruction began
    std::unique_ptr<KVFramePlayer> player;  // the "window": exists from the first need
};
