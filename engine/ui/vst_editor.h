// The editor of every plug-in type: the plug-in's own editor window
// embedded in the panel (on the X11 platform), or a grid of the parameters
// with a value slider.
#pragma once

#include "controls/slider.h"
#include "forms/contraption_form.h"

#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <memory>

class PLEmbeddedWindowKeys;
class VSTSignalProcessor;

// GUI thread. The plug-in's automation reaches it through the processor's
// flags, which the editor's refresh timer takes; the plug-in's callback
// never touches the window.
class TVSTContraptionForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 226;   // as designed
    static constexpr int ClientHeight = 208;  // as designed
    static constexpr int GridWidth = 250;     // the window of the parameter grid
    static constexpr int GridHeight = 210;
    static constexpr int RowHeight = 15;  // the grid's rows, pixels
    // The plug-in editor's idle timer, ms. On X11 the windows of the common
    // plug-in frameworks handle their events and draw only in the idle
    // call, so it comes often enough to follow the mouse.
    static constexpr int IdleInterval = 30;
    static constexpr int RefreshInterval = 50;  // the automation refresh, ms

    TVSTContraptionForm(QWidget* owner, PLContraption* contraption);
    // Closes the plug-in's editor when it is still open.
    ~TVSTContraptionForm() override;

    // Shows the window: the plug-in's editor or the grid (FormShow).
    void ShowInPane(TContraptionFormState& formState) override;
    // With the plug-in's editor: the changed parameters are sent.
    void UpdateDisplay() override;

    // Whether the plug-in's own editor is shown (not the grid).
    bool ShowsPluginEditor() const { return pluginEditor; }
    VSTSignalProcessor* Processor() const { return processor; }

    // Handlers.
    void FormShow();
    void FormClose();
    // A parameter changed from outside the window (MIDI control, a preset,
    // Set Value): sent to the plug-in and its value text refreshed.
    void ParameterChanged(int index);
    void ValueSliderChange(double value);
    void ParametersGridSelectCell(int row, int column);
    void ParametersGridMouseDown(Qt::MouseButton button, QPoint position);
    void VSTIdleTimerTimer();
    // The refresh of what the plug-in automated.
    void RefreshTimerTimer();

    QWidget* Panel1;
    KVDWSlider* ValueSlider;
    QLabel* ValueLabel;
    QTableWidget* ParametersGrid;
    QLabel* NameLabel;
    QLabel* LabelLabel;
    QTimer* VSTIdleTimer;
    QTimer* RefreshTimer;

protected:
    void closeEvent(QCloseEvent* e) override;
    // A window shown after it was opened in a hidden pane opens the
    // plug-in's editor then.
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The window sized for the plug-in's editor rectangle, the panel
    // centred in it; false for an empty rectangle.
    bool SizeForEditor();
    // Column 1 of a row: the plug-in's display text.
    QString DisplayText(int index) const;
    void SetCell(int row, int column, const QString& text);
    QString Cell(int row, int column) const;
    // The labels and the slider for the current row.
    void ShowRow(int row);
    void LayOutPanel();
    // The plug-in's editor embedded in the panel of the window shown in the
    // pane; nothing when it is open already or the window is not shown.
    void OpenPluginEditor();

    VSTSignalProcessor* processor;   // the contraption's; not owned
    bool pluginEditor = false;       // the plug-in's editor is embedded
    bool panelAligned = true;        // the panel fills the client area below the header
    bool sizedBeforeOpening = true;  // the plug-in gave its editor's size before its editor opened
    // The program's shortcuts over the plug-in's window, while it is open.
    std::unique_ptr<PLEmbeddedWindowKeys> keys;
};
