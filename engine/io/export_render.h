// Offline export of the patch into a 44,100 Hz 16-bit stereo WAVE file: the
// lengths of an export, the free-space check and the render loop, with no
// window involved. The export dialog and the progress window (GUI) drive it
// through the callbacks; the render harness drives it from the command line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class PLDocument;

// Frames rendered, and written, at a time: 512 blocks, about 2.97 s.
inline constexpr std::uint32_t PLExportChunkFrames = 0x20000;
// Clock ticks in one bar (24 per beat, four beats).
inline constexpr int PLExportTicksPerBar = 96;
// Clock position where the recorded part starts after a pre-roll, ticks (bar 80).
inline constexpr double PLExportRecordStartTicks = 7680.0;
// Frames the free-space check adds to the recording as a margin.
inline constexpr std::uint64_t PLExportSpareFrames = 2048;
// The most 16-bit stereo frames a WAVE file holds: both 32-bit size fields
// of its 44-byte header stay in range (about 6 hours 45 minutes at 44,100 Hz).
inline constexpr std::uint64_t PLExportMaxFrames = (0xFFFFFFFFull - 36) / 4;

// What the export renders.
enum class PLExportMode {
    Pattern,       // a clock-synchronised pattern: lengths in bars
    TimedSegment,  // a timed segment: lengths in seconds
    SoundInFile,   // the sound input contraption's file, processed: lengths in seconds
};

// The two lengths the export dialog edits: bars in pattern mode, seconds
// otherwise.
struct PLExportEdits {
    double preRoll;  // rendered and discarded before the recording; 0 .. 1000
    double record;   // written to the file; 0.1 .. 10000
};

// The lengths of an export in frames.
struct PLExportLength {
    std::uint64_t preRollFrames;  // frames rendered before the recording starts
    std::uint64_t recordFrames;   // frames written to the file
};

// Bars to seconds when the dialog leaves pattern mode: samplesPerTick × bars
// × 96 / 44100, cut to thousandths; the record edit gets one thousandth more
// than its cut value.
PLExportEdits PLExportEditsToSeconds(PLExportEdits bars, double samplesPerTick);
// Seconds to bars when the dialog returns to pattern mode: seconds × 44100
// / (samplesPerTick × 96), each cut to thousandths.
PLExportEdits PLExportEditsToBars(PLExportEdits seconds, double samplesPerTick);
// The edits as frames, truncated, computed in 64 bits: pattern mode
// samplesPerTick × bars × 96, the seconds modes seconds × 44100. A negative
// or non-finite edit counts as 0.
PLExportLength PLExportFrames(PLExportMode mode, PLExportEdits edits, double samplesPerTick);

// True when recordFrames fit a WAVE file (at most PLExportMaxFrames).
bool PLExportFitsWaveFile(std::uint64_t recordFrames);
// True when freeBytes hold the recording: (recordFrames + 2048) × 4 bytes or
// more. A free space of all ones (unknown) always fits.
bool PLExportFitsFreeSpace(std::uint64_t freeBytes, std::uint64_t recordFrames);
// The space available to this user on the volume that holds path (a file
// that need not exist yet), bytes; all ones when it cannot be determined.
std::uint64_t QueryFreeDiskSpace(const std::string& path);

// Whether the sound input contraption can supply a "processed sound-input
// file" export: it exists, is in the graph's processing order, plays a file
// ("UseADC" false) and the file is good ("FileIsGood"). durationMs is then
// set to its "Duration" (milliseconds). GUI thread.
bool PLExportSoundInFile(double& durationMs);
// "SoundIn file duration is " + durationMs / 1000 with two decimals + " seconds".
std::string PLExportSoundInDurationText(double durationMs);

// Renders frames / 256 blocks of the document's patch into buffer
// (interleaved left, right 16-bit samples): per block, the sound input
// fills its outlets without device samples (it plays its file or is
// silent), the document processes one block, and output slot
// 0's two signals are converted (× 32767, truncated toward zero, held within
// -32767 .. 32767); a missing output gives silence. Returns the blocks
// rendered.
//
// GUI thread, with the audio stream stopped; takes the graph lock per block.
int RenderExportChunk(PLDocument& document, short* buffer, std::uint32_t frames);

// What an export is asked to do.
struct PLExportRequest {
    std::string path;  // the WAVE file to write
    PLExportMode mode = PLExportMode::TimedSegment;
    std::uint64_t preRollFrames = 0;  // rendered and discarded first
    std::uint64_t recordFrames = 0;   // written to the file
};

// What the progress window shows while the export runs.
enum class PLExportStage {
    PreRolling,  // "Pre-rolling..."
    Writing,     // "Exporting to:" and the file name
    Cancelling,  // "Cancelling..."
};

// How the export talks to its window; each may be empty.
struct PLExportCallbacks {
    std::function<void(PLExportStage)> stage;  // the export entered a stage
    std::function<void(float)> progress;       // fraction done, 0 .. 1, after every chunk; the
                                               // GUI processes its pending messages here
    std::function<bool()> cancelled;           // polled before every chunk and after the last
};

enum class PLExportStatus {
    Finished,     // the file holds every recorded frame
    Cancelled,    // stopped by the user; no file was kept
    TooLong,      // refused before rendering: longer than a WAVE file holds
    NoSpace,      // refused before rendering: not enough free space
    NotCreated,   // the file could not be created
    WriteFailed,  // writing, flushing or closing failed; the new file was removed
};

struct PLExportResult {
    PLExportStatus status = PLExportStatus::Finished;
    std::uint64_t framesWritten = 0;  // frames the kept file holds; 0 unless Finished
    std::string message;              // the message box text; empty when Finished or Cancelled; when the file
                                      // could not be made or written, PLExportSaveErrorMessage, then the
                                      // file's path, ": " and the system's reason; for NoSpace,
                                      // PLExportNoSpaceMessage, a line end, the path, ": " and the reason
    std::string caption;              // the message box caption
    std::string detail;               // the step that failed and the system's reason when the file could not
                                      // be made or written ("cannot create a file in <folder>: <reason>")
};

// Message box texts of the export.
inline constexpr const char* PLExportNoSpaceMessage =
    "There is not enough space on the specified drive to export\rthe file. Reduce the export duration or select "
    "another drive.";
inline constexpr const char* PLExportNoSpaceCaption = "Not enough disk space";
inline constexpr const char* PLExportTooLongMessage =
    "The export is too long for a WAVE file, which holds at most 6 hours 45 minutes of\rsound. Reduce the export "
    "duration.";
inline constexpr const char* PLExportTooLongCaption = "Export too long";
inline constexpr const char* PLExportSaveErrorMessage = "An error occurred while saving the file.\n";
inline constexpr const char* PLExportSaveErrorCaption = "Ulmatra";

// What an export of recordFrames into path meets before anything is
// rendered, in this order: TooLong for a recording that a WAVE file cannot
// hold; NotCreated when the folder of path takes no new file, said as a
// save error with the path and the system's reason ("Read-only file
// system", "Permission denied", "No such file or directory"); NoSpace when
// freeBytes (the volume's free space, all ones when unknown) do not hold
// it, with the path and "No space left on device" and the bytes needed and
// available after the message. Finished (and nothing else set) when none
// of these holds.
PLExportResult PLExportCheckTarget(const std::string& path, std::uint64_t recordFrames, std::uint64_t freeBytes);

// Runs an export of the document's patch. Refuses what PLExportCheckTarget
// refuses, with the volume's free space (QueryFreeDiskSpace) (nothing is
// rendered and the clock is untouched). Otherwise resets every processor,
// runs the clock from the pattern's start (tick 7680 less the pre-roll, or
// 0 without one), renders the pre-roll in whole chunks and discards it,
// then writes the recording chunk by chunk to a file made anew (an earlier
// file of that name is replaced only when the export finishes). A cancel,
// or a failed write, flush or close, stops the export and removes the new
// file, keeping any earlier one. Finally the clock is restored (running at
// its former whole tick, or stopped at 0) and, in sound-input file mode,
// the sound input contraption's "Location" and "Active".
//
// In sound-input file mode while the sound input contraption cannot supply
// it (PLExportSoundInFile false: it was deleted, or takes the device) the
// export runs as a timed segment and touches no sound input. GUI thread,
// with the audio stream stopped.
PLExportResult PLExportAsWave(PLDocument& document, const PLExportRequest& request, const PLExportCallbacks& callbacks);
