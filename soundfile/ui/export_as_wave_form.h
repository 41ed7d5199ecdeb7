// The "Export as Wave File..." dialog: what to export (a clock-synchronised
// pattern in bars, a timed segment in seconds, or the processed sound-input
// file in seconds), how long to pre-roll and to record; then the file name,
// and the export itself with the progress window.
#pragma once

#include "controls/number_edit.h"
#include "engine/io/export_render.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

#include <functional>

class PLDocument;
class TProgressForm;

// GUI thread. The dialog's modal loop has returned before the export runs,
// and while it runs the progress window is application-modal and the main
// window disabled, so the patch cannot be edited while it renders.
class TExportAsWaveForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 359;
    static constexpr int ClientHeight = 175;
    static constexpr int HelpContext = 2002;
    // The dialog's result when "Export" was pressed (the file name is asked next).
    static constexpr int ExportResult = 100;

    // Becomes ExportAsWaveForm when that is null.
    explicit TExportAsWaveForm(QWidget* owner = nullptr);
    ~TExportAsWaveForm() override;

    // Shows the dialog modally; after "Export" asks for the file name (the
    // document's name with ".wav" suggested, in the folder of the last
    // export) and runs the export of document (null: PLDocument::Instance)
    // on this thread. The caller stops audio before and starts it again after
    // (audio must be off while the export runs). Shows the dialog again
    // after a refusal (not enough space, too long), each said with the
    // file's path and the reason; a folder that takes no new file (read-only,
    // no permission, gone) is said as a file that cannot be made, before
    // anything is rendered, and ends the export; in every case ends by
    // showing mainWindow (the owner's window when null) and bringing it to
    // the front. Answers what the export did; Cancelled when the dialog or
    // the file dialog was cancelled.
    PLExportResult Execute(PLDocument* document = nullptr, QWidget* mainWindow = nullptr);

    // What the export asks for the file name with: the save dialog unless
    // replaced (tests). Given the initial name, answers the chosen path or
    // an empty text when cancelled.
    using FileNameQuery = std::function<QString(const QString& initial)>;
    void SetFileNameQuery(FileNameQuery query) { fileNameQuery = std::move(query); }
    // Where the progress is shown: ProgressForm unless set (not owned).
    void SetProgressForm(TProgressForm* form) { progress = form; }
    // Free space of the export's volume; QueryFreeDiskSpace unless replaced.
    using FreeSpaceQuery = std::function<std::uint64_t(const std::string& path)>;
    void SetFreeSpaceQuery(FreeSpaceQuery query) { freeSpaceQuery = std::move(query); }

    // Handlers.
    void FormShow();
    void PatternRadioButtonClick();
    void ExportButtonClick();
    void HelpButtonClick();

    // The mode the radio buttons choose, and the edits' lengths in frames.
    PLExportMode Mode() const;
    PLExportLength Lengths(double samplesPerTick) const;
    bool PatternMode() const { return patternMode; }

    QLabel* Label5;  // "Export:"
    QRadioButton* PatternRadioButton;
    QRadioButton* TimedSegmentRadioButton;
    QRadioButton* InputFileRadioButton;
    QLabel* SoundInDurationLabel;
    QLabel* PreRollLabel;
    KVNumberEdit* PreRollNumberEdit;
    QLabel* PreRollUnitsLabel;
    QLabel* RecordLabel;
    KVNumberEdit* RecordNumberEdit;
    QLabel* RecordUnitsLabel;
    QPushButton* ExportButton;
    QPushButton* CancelButton;
    QPushButton* HelpButton;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString AskFileName(const QString& initial);
    // Runs the export with main disabled and the progress window shown.
    PLExportResult Run(PLDocument& document, const QString& path, QWidget* main);
    static void ShowMessage(QWidget* parent, const std::string& text, const std::string& caption, bool stopIcon);

    bool patternMode = true;      // the edits hold bars (else seconds)
    PLDocument* shown = nullptr;  // the document FormShow reads
    FileNameQuery fileNameQuery;
    FreeSpaceQuery freeSpaceQuery;
    TProgressForm* progress = nullptr;
};

// The program's export dialog (null while none exists).
extern TExportAsWaveForm* ExportAsWaveForm;
