// The sound-file granulator's editor: the sound file (its name, a mark of
// whether it loaded, and the button that chooses it), the grain ranges, the
// density of onsets, the most grains at once and the clock grid.
#pragma once

#include "contraptions/generators/bubble_blower.h"
#include "contraptions/generators/dl_granulator_editor.h"
#include "controls/toolbars/toolbar_button.h"
#include "soundfile/ui/soundfile_dialog.h"

#include <QFrame>
#include <QTimer>

#include <string>

// "BubbleBlower". File has no binding: UpdateDisplay shows it.
class TBubbleBlowerForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 362;
    static constexpr int ClientHeight = 202;
    static constexpr int FileStateInterval = 50;  // ms between looks at the file's load

    TBubbleBlowerForm(QWidget* owner, PLContraption* contraption);

    // The file's name shortened to the label, and its mark: "ZBLANK" for
    // no name; otherwise what the processor's last load of it gave
    // ("SMALLWAVEFILE" loaded, "SMALLEXCLAMATION" missing, unreadable or
    // too large for memory), or, until the processor has taken the name
    // up, whether the name resolves to an existing file.
    void UpdateDisplay() override;
    // Chooses a file with the sound-file dialog: stored relative to a
    // sound-file folder where it can be, loaded by the processor at its
    // next block.
    void FileOpenButtonClick();
    // The user chose an item of the quantise list: an edit of a control.
    void QuantComboBoxChange();
    // Notify binding of "QuantizeClocks": the list shows its item.
    void ShowQuantizeClocks(int propertyIndex);

    // The resource name of the mark the file icon shows.
    const QString& FileIconName() const { return fileIconName; }
    PLOpenSoundfileDialog& OpenDialog() { return openDialog; }

    QLabel* AmpLabel;  // "Amp"
    KVRangeSlider* AmpSlider;
    QLabel* PanLabel;  // "Pan"
    KVRangeSlider* PanSlider;
    QLabel* InskipLabel;  // "Inskip"
    KVRangeSlider* DelaySlider;
    QLabel* TransLabel;  // "Trans"
    KVRangeSlider* PitchSlider;
    QLabel* DensityLabel;  // "Density"
    KVDWSlider* DensitySlider;
    QLabel* QuantLabel;  // "Quant"
    KVDWSlider* QuantSlider;
    QLabel* GDurLabel;  // "GDur"
    KVRangeSlider* GDurSlider;
    QLabel* ShapeLabel;  // "Shape"
    KVRangeSlider* TrapFactSlider;
    QLabel* SkewLabel;  // "Skew"
    KVRangeSlider* SkewSlider;
    QLabel* MaxGrainsLabel;  // "Max Grains:"
    KVNumberEdit* MaxGrainsNumberEdit;
    PLQuantizeComboBox* QuantComboBox;
    QLabel* FileLabel;  // "File:"
    QFrame* FilePanel;
    QLabel* FileIconImage;
    QLabel* FileNameLabel;
    TDockToolbarButton* FileOpenButton;  // "Select File"
    // While the editor is shown, looks at the file's load and shows its mark.
    QTimer* FileStateTimer;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    // The file's name as stored (taken under the graph lock).
    std::string FileName() const;
    // The mark of the file: anew, or only when the processor's load has
    // moved on since the mark was last made.
    void ShowFileIcon(bool anew);

    PLOpenSoundfileDialog openDialog;
    PLBubbleBlower* Processor;
    QString fileIconName;                               // the mark shown
    bool shownPending = false;                          // the name was not yet taken up when it was made
    PLSoundfileLoad shownLoad = PLSoundfileLoad::None;  // the load it was made from
};
