// The "Parameter Modulation" dialog: every contraption of the patch with its
// preset number and its controllable properties; for the selected one the
// MIDI control sources and, for number and range properties, the limits,
// the smoothing time and the mapping curve, drawn in a small curve editor.
// Every edit acts on the live controllers at once; "Close" only ends it.
#pragma once

#include "engine/ui/midi_source_controls.h"
#include "forms/paint_box.h"

#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <cstdint>

class MGPropertyInfo;
class PLContinuousPropController;
class PLContraption;
class PLPropertyController;
class PLPropControllerTable;
class TRealTimeEngine;

// The state image of a source: 3 with a source and automated, 2 automated
// only, 1 with a source only, 0 otherwise.
int StateIconIndex(bool hasSource, bool automated);

// GUI thread. The audio thread reads a controller's limits, smoothing and
// curve while it delivers MIDI values, so every change of them here is made
// under the MIDI control server's lock.
class TConfigAutomationForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 535;
    static constexpr int ClientHeight = 399;
    static constexpr int PlotSize = 128;  // the curve plot's square, pixels

    // engine null: the program's RealTimeEngine (asked whether MIDI control
    // is on). Becomes ConfigAutomationForm when that is null, and then the
    // dialog of the editors' "Setup Modulation..." item (until destroyed).
    explicit TConfigAutomationForm(QWidget* owner = nullptr, TRealTimeEngine* engine = nullptr);
    ~TConfigAutomationForm() override;

    // Shows the dialog modally with the tree built afresh from the document,
    // the property (contraption, index) selected and its contraption
    // expanded; (null, -1) selects nothing. The dialog result: QDialog::
    // Accepted after "Close", Rejected after the close box.
    int Execute(PLContraption* contraption, int propertyIndex);
    // What Execute shows with (tests show the dialog without its modal loop).
    void SetPreselection(PLContraption* contraption, int propertyIndex);

    // Handlers.
    void FormShow();
    void FormHide();
    void TreeView1Change();
    void PrimaryControllerComboBoxChange();
    void PrimaryChannelComboBoxChange();
    void PrimaryControlNumberEditChange();
    void PrimaryQuickMapButtonClick();
    void SecondaryControllerComboBoxChange();
    void SecondaryChannelComboBoxChange();
    void SecondaryControlNumberEditChange();
    void SecondaryQuickMapButtonClick();
    void UpperLimitEditChange();
    void LowerLimitEditChange();
    void SmoothingEditChange();
    void MappingCurvePaintBoxMouseDown(QMouseEvent* e);
    void MappingCurvePaintBoxMouseMove(QMouseEvent* e);
    void MappingCurvePaintBoxMouseUp(QMouseEvent* e);
    void MappingCurvePaintBoxPaint(QPainter& painter);
    void Timer1Timer();
    void OKButtonClick();
    void HelpButtonClick();
    // A learned control source (the learn message).
    void WMLearnSource(std::uint16_t key);

    void UpdatePrimaryEnables(int type);
    void UpdateSecondaryEnables(int type);
    void UpdateNodeIcons();

    // The selection's controllers (null for none).
    PLPropertyController* SelectedController() const { return controller; }
    PLContinuousPropController* SelectedContinuousController() const { return continuous; }
    // The curve plot's top left corner in the paint box.
    QPoint PlotOrigin() const;
    // The grid colour: window colour + (window text - window) / 5 per channel.
    QColor GridColor() const { return gridColor; }
    bool Dragging() const { return dragging; }
    bool DeletePending() const { return deletePending; }

    QLabel* Label1;
    QTreeWidget* TreeView1;
    QLabel* Label2;
    QLabel* ParameterNameLabel;
    QLabel* Label3;
    QLabel* TotalRangeLabel;
    QTabWidget* PageControl1;
    QWidget* SourcesTabSheet;
    QWidget* RangeTabSheet;
    PLMidiSourceControls Primary;    // GroupBox1 and its controls
    PLMidiSourceControls Secondary;  // GroupBox2 and its controls
    QLabel* UpperLimitLabel;
    KVNumberEdit* UpperLimitEdit;
    QLabel* UpperUnitsLabel;
    QLabel* LowerLimitLabel;
    KVNumberEdit* LowerLimitEdit;
    QLabel* LowerUnitsLabel;
    QLabel* SmoothingLabel;
    KVNumberEdit* SmoothingEdit;
    QLabel* SecondsLabel;
    QLabel* MappingCurveLabel;
    QFrame* Panel1;
    PLPaintBox* MappingCurvePaintBox;
    QLabel* InputLabel;
    QLabel* MapInputLabel;
    QLabel* OutputLabel;
    QLabel* MapOutputLabel;
    QPushButton* HelpButton;
    QPushButton* OKButton;
    QTimer* Timer1;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    TRealTimeEngine* Engine() const;
    bool MidiControllersEnabled() const;
    PLContraption* SelectedContraption() const;
    // Icons: every controller of a contraption's table, or one controller.
    int ContraptionIcon(PLContraption* contraption) const;
    static int ControllerIcon(PLPropertyController* c);
    void SetNodeIcon(QTreeWidgetItem* item, int index);
    void SourceTypeChange(PLMidiSourceControls& controls, bool primary);
    void SourceChannelChange(PLMidiSourceControls& controls, bool primary);
    void SourceNumberChange(PLMidiSourceControls& controls, bool primary);
    void EnableMapping(bool enabled);
    // Curve geometry in the paint box.
    int RowOfInput(int input) const;
    int ColumnOfOutput(double output) const;
    int InputOfRow(int y) const;
    double OutputOfColumn(int x) const;
    QString OutputText(double output) const;
    void ShowInputLabel(int y, int input);
    void ShowOutputLabel(int x, double output);
    void HideMapLabels();
    void DrawCurveHandle(class KVCanvas& c, int a, int b);
    void Repaint();

    TRealTimeEngine* engine;  // null: the program's; not owned
    PLContraption* preselected = nullptr;
    int preselectedIndex = -1;
    PLPropertyController* controller = nullptr;        // the selection's; not owned
    PLContinuousPropController* continuous = nullptr;  // the same when continuous
    const MGPropertyInfo* info = nullptr;              // of the selected property
    QImage backBitmap;                                 // the curve editor's picture
    bool dirty = true;                                 // backBitmap must be drawn again
    QColor gridColor;
    bool dragging = false;
    bool deletePending = false;
    int minRow = 0, maxRow = 0, minColumn = 0, maxColumn = 0;  // a drag's limits
    int dragged = -1;                                          // the dragged point's index
    PLMidiLearnRegistration learn{this, [this](std::uint16_t key) { WMLearnSource(key); }};
};

// The program's modulation dialog (null while none exists).
extern TConfigAutomationForm* ConfigAutomationForm;
