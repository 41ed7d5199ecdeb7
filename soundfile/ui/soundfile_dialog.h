// The sound-file dialog: a file dialog for WAVE files with a panel that
// shows the selected file's format and duration, previews it through the
// real-time engine (at once with "Auto play"), and refuses files that cannot
// be read or that the using editor does not accept. The open and save forms
// are PLOpenSoundfileDialog and PLSaveSoundfileDialog.
#pragma once

#include "soundfile/wave_format.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class PLEngineMessageRouter;
class TRealTimeEngine;

// The open options the users set, one bit each, in the class library's order.
enum TOpenOption : unsigned {
    ofReadOnly = 1u << 0,
    ofOverwritePrompt = 1u << 1,
    ofHideReadOnly = 1u << 2,
    ofNoChangeDir = 1u << 3,
    ofShowHelp = 1u << 4,
    ofNoValidate = 1u << 5,
    ofAllowMultiSelect = 1u << 6,
    ofExtensionDifferent = 1u << 7,
    ofPathMustExist = 1u << 8,
    ofFileMustExist = 1u << 9,
    ofCreatePrompt = 1u << 10,
    ofShareAware = 1u << 11,
    ofNoReadOnlyReturn = 1u << 12,
    ofNoTestFileCreate = 1u << 13,
    ofNoNetworkButton = 1u << 14,
    ofNoLongNames = 1u << 15,
    ofOldStyleDialog = 1u << 16,
    ofNoDereferenceLinks = 1u << 17,
};
using TOpenOptions = unsigned;

// "%.2f Hz, %s, %s." of a format: the rate, "8 bit", "16 bit" or "?", and
// "mono", "stereo" or "<n> channels".
QString SoundfileFormatText(const SoundfileFormatInfo& info);
// The length of a format: "mm:ss.mmm", or "hh:mm:ss.mmm" from one hour on.
QString SoundfileDurationText(const SoundfileFormatInfo& info);

// Why a file that ReadWaveFormat refused cannot be opened, and what it must
// be converted to: the text of the "Unsupported format" message. info and
// reason are what ReadWaveFormat gave for the file.
QString SoundfileUnsupportedText(const SoundfileFormatInfo& info, const std::string& reason);

// The preview panel under the file dialog's own controls.
class PLSoundfilePreviewPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int PanelWidth = 450;  // 300 dialog units
    static constexpr int PanelHeight = 52;  // 32 dialog units

    explicit PLSoundfilePreviewPanel(QWidget* parent = nullptr);

    QLabel* FormatCaption;    // "File format:" (1000)
    QLabel* FormatLabel;      // the selected file's format (1001)
    QLabel* DurationCaption;  // "File duration:" (1002)
    QLabel* DurationLabel;    // the selected file's duration (1003)
    QCheckBox* AutoPlayBox;   // "Auto play" (1004)
    QPushButton* PlayButton;  // "Play" / "Stop" (1005)
};

// GUI thread. One object per using editor; each Execute makes the file
// dialog anew.
class PLSoundfileDialog {
public:
    // Asked with the confirmed file's format; false keeps the dialog open.
    using AcceptFileEvent = std::function<bool(const SoundfileFormatInfo& info)>;

    static constexpr const char* UnsupportedCaption = "Unsupported format";

    explicit PLSoundfileDialog(bool isSave);
    ~PLSoundfileDialog();
    PLSoundfileDialog(const PLSoundfileDialog&) = delete;
    PLSoundfileDialog& operator=(const PLSoundfileDialog&) = delete;

    // Runs the dialog modally; true when a file was chosen, FileName then
    // holds its path. Any preview stops when the dialog closes.
    bool Execute();

    QString Title;  // the dialog's caption; empty: the default one
    TOpenOptions Options = 0;
    QString FileName;  // in: a path, or a folder + "/*.wav"; out: the chosen path
    AcceptFileEvent OnAcceptFile;
    const bool IsSave;
    // The engine that plays previews; null: the program's RealTimeEngine.
    TRealTimeEngine* Engine = nullptr;

    // The file dialog while Execute runs (null otherwise), for tests.
    QFileDialog* Dialog() const { return dialog; }
    PLSoundfilePreviewPanel* Panel() const { return panel; }

    // The panel's behaviour (also what the dialog's signals call).
    void SelectionChanged(const QString& path);
    // The confirmation test: false (after its message) refuses the file.
    bool AcceptFile(const QString& path);
    void PlayButtonClick();
    void PreviewEnded();

private:
    TRealTimeEngine* PreviewEngine() const;
    std::uintptr_t PreviewWindow();
    // Starts the preview; on failure reports it once and keeps "Play".
    void StartPreview(const QString& path, const SoundfileFormatInfo* info);
    void StopPreview();

    QFileDialog* dialog = nullptr;             // while Execute runs
    PLSoundfilePreviewPanel* panel = nullptr;  // inside dialog
    QString current;                           // the selected path
    QPointer<PLEngineMessageRouter> router;
    std::uintptr_t previewId = 0;     // the router's id for preview ends
    std::unique_ptr<QObject> anchor;  // the router's window for this object
};

class PLOpenSoundfileDialog : public PLSoundfileDialog {
public:
    PLOpenSoundfileDialog() : PLSoundfileDialog(false) {}
};

class PLSaveSoundfileDialog : public PLSoundfileDialog {
public:
    PLSaveSoundfileDialog() : PLSoundfileDialog(true) {}
};
