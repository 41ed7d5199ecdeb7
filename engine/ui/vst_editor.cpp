#include "engine/ui/vst_editor.h"

#include "engine/model/contraption.h"
#include "engine/model/vst_plugin.h"
#include "engine/model/vst_processor.h"
#include "engine/ui/embedded_window_keys.h"
#include "forms/form_support.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>

#include <algorithm>

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TVSTContraptionForm>(VSTContraptionMaker::EditorKey);

// Where the grid's controls stand when they are shown, and out of sight.
constexpr int Hidden = -1000;
constexpr int GridLeft = 3;
constexpr int LabelsLeft = 189;
constexpr int SliderLeft = 204;

QLabel* CentredLabel(const QString& caption, QWidget* parent, int left, int top)
{
    auto* label = new QLabel(caption, parent);
    label->setGeometry(left, top, 56, 15);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

TVSTContraptionForm::TVSTContraptionForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), processor(static_cast<VSTSignalProcessor*>(contraption_->GetProcessor()))
{
    setWindowTitle(QStringLiteral("VST Shell"));
    SetClientSize(ClientWidth, ClientHeight);
    // Embedding the plug-in's window needs an X11 window of ours.
    pluginEditor = processor->HasEditor() && QGuiApplication::platformName() == QLatin1String("xcb");

    Panel1 = new QWidget(ClientArea());
    ParametersGrid = new QTableWidget(Panel1);
    ParametersGrid->setGeometry(4, 5, 185, 179);
    ParametersGrid->setColumnCount(3);
    ParametersGrid->setColumnWidth(0, 55);
    ParametersGrid->setColumnWidth(1, 55);
    ParametersGrid->setColumnWidth(2, 68);
    ParametersGrid->horizontalHeader()->hide();
    ParametersGrid->verticalHeader()->hide();
    ParametersGrid->verticalHeader()->setMinimumSectionSize(RowHeight);
    ParametersGrid->verticalHeader()->setDefaultSectionSize(RowHeight);
    ParametersGrid->setShowGrid(true);
    ParametersGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ParametersGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ParametersGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    ParametersGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ParametersGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ParametersGrid->setFont(PLFormFont());
    ParametersGrid->viewport()->installEventFilter(this);
    connect(ParametersGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { ParametersGridSelectCell(row, column); });

    ValueSlider = new KVDWSlider(Panel1);
    ValueSlider->setGeometry(190, 47, 25, 137);
    ValueSlider->SetOrientation(soVertical);
    ValueSlider->SetMin(0.0);
    ValueSlider->SetMax(1.0);
    ValueSlider->SetFrequency(1.0);
    ValueSlider->setEnabled(false);
    ValueSlider->OnChange = [this](QObject*, double value) { ValueSliderChange(value); };
    ValueLabel = CentredLabel(QStringLiteral("Value"), Panel1, 175, 17);
    NameLabel = CentredLabel(QStringLiteral("Name"), Panel1, 175, 2);
    LabelLabel = CentredLabel(QStringLiteral("Label"), Panel1, 175, 32);

    VSTIdleTimer = new QTimer(this);
    VSTIdleTimer->setInterval(IdleInterval);
    connect(VSTIdleTimer, &QTimer::timeout, this, &TVSTContraptionForm::VSTIdleTimerTimer);
    RefreshTimer = new QTimer(this);
    RefreshTimer->setInterval(RefreshInterval);
    connect(RefreshTimer, &QTimer::timeout, this, &TVSTContraptionForm::RefreshTimerTimer);

    if (!pluginEditor) {
        const int count = processor->GetParameterCount();
        for (int i = 0; i < count; ++i)
            BindNotifyEventByIndex([this](int index) { ParameterChanged(index); }, i, 0);
    }
    LayOutPanel();
}

TVSTContraptionForm::~TVSTContraptionForm()
{
    VSTIdleTimer->stop();
    RefreshTimer->stop();
    keys.reset();
    // Before the panel's window, which holds the plug-in's, goes.
    processor->CloseEditor();
}

// --- showing ---------------------------------------------------------------------------

void TVSTContraptionForm::ShowInPane(TContraptionFormState& formState)
{
    bool sized = true;
    if (pluginEditor) {
        for (QWidget* w :
             {static_cast<QWidget*>(ParametersGrid), static_cast<QWidget*>(NameLabel),
              static_cast<QWidget*>(ValueLabel), static_cast<QWidget*>(LabelLabel), static_cast<QWidget*>(ValueSlider)})
            w->move(Hidden, w->y());
        // A plug-in that knows its size only once its editor is open is
        // asked again then.
        sized = SizeForEditor();
    } else {
        ParametersGrid->move(GridLeft, ParametersGrid->y());
        for (QLabel* label : {NameLabel, ValueLabel, LabelLabel})
            label->move(LabelsLeft, label->y());
        ValueSlider->move(SliderLeft, ValueSlider->y());
        SetBounds(x(), y(), GridWidth, GridHeight);
        FormShow();
    }
    sizedBeforeOpening = sized;
    TContraptionForm::ShowInPane(formState);
    OpenPluginEditor();
    RefreshTimer->start();
}

void TVSTContraptionForm::showEvent(QShowEvent* e)
{
    TContraptionForm::showEvent(e);
    // Shown with the pane it was opened in while that was hidden (View >
    // Properties Pane off, or a document saved so): the plug-in's editor
    // opens once the pane is laid out and on the screen.
    if (pluginEditor && !processor->IsEditorOpen())
        QMetaObject::invokeMethod(this, &TVSTContraptionForm::OpenPluginEditor, Qt::QueuedConnection);
}

void TVSTContraptionForm::OpenPluginEditor()
{
    // Into the panel of a window that is shown: one opened in a hidden
    // pane waits for the pane (showEvent).
    if (!pluginEditor || !GetState() || !isVisible() || processor->IsEditorOpen())
        return;
    Panel1->setAttribute(Qt::WA_DontCreateNativeAncestors);
    Panel1->setAttribute(Qt::WA_NativeWindow);
    processor->OpenEditor(reinterpret_cast<void*>(Panel1->winId()));
    keys = std::make_unique<PLEmbeddedWindowKeys>(Panel1);
    // What the user did in the plug-in's window comes before the key or
    // click the program handles next.
    keys->SetCatchUp([this] { processor->IdleEditor(); });
    // A click into the plug-in's window brings the editor to the front,
    // as a click into any other part of it does.
    keys->SetPressed([this] { BringToFront(); });
    keys->WatchChildren();
    if (!sizedBeforeOpening)
        SizeForEditor();
    VSTIdleTimer->start();
}

void TVSTContraptionForm::FormShow()
{
    // The grid: name, value text and label of every parameter.
    const int count = processor->GetParameterCount();
    ParametersGrid->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        QString name, label;
        {
            PLGraphLockGuard guard(processor);
            name = QString::fromStdString(processor->ParameterText(VstGetParameterName, i, 8));
            label = QString::fromStdString(processor->ParameterText(VstGetParameterLabel, i, 8));
        }
        SetCell(i, 0, name);
        SetCell(i, 1, DisplayText(i));
        SetCell(i, 2, label);
        ParametersGrid->setRowHeight(i, RowHeight);
    }
    if (count > 0)
        ParametersGrid->setCurrentCell(0, 0);
}

bool TVSTContraptionForm::SizeForEditor()
{
    VstEditorRect rect{};
    processor->GetEditorRect(rect);
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0)
        return false;
    panelAligned = true;
    LayOutPanel();
    SetBounds(x(), y(), width() + w - Panel1->width(), height() + h - Panel1->height());
    // The grid rounds the window up: the panel keeps the editor's size and
    // stands in the middle of what is left.
    LayOutPanel();
    panelAligned = false;
    Panel1->setGeometry(Panel1->x() + (Panel1->width() - w) / 2, Panel1->y() + (Panel1->height() - h) / 2, w, h);
    return true;
}

void TVSTContraptionForm::LayOutPanel()
{
    if (!panelAligned || !Panel1)
        return;
    // From the window's own size: a hidden window's client area is laid out
    // only once it is shown.
    const int clientWidth = std::max(0, width() - 2 * FrameWidth);
    const int clientHeight = std::max(0, height() - 2 * FrameWidth);
    Panel1->setGeometry(0, HeaderHeight, clientWidth, std::max(0, clientHeight - HeaderHeight));
}

void TVSTContraptionForm::resizeEvent(QResizeEvent* e)
{
    TContraptionForm::resizeEvent(e);
    LayOutPanel();
}

// --- closing ---------------------------------------------------------------------------

void TVSTContraptionForm::closeEvent(QCloseEvent* e)
{
    FormClose();
    TContraptionForm::closeEvent(e);
}

void TVSTContraptionForm::FormClose()
{
    VSTIdleTimer->stop();
    RefreshTimer->stop();
    keys.reset();
    processor->CloseEditor();
}

// --- parameters --------------------------------------------------------------------------

QString TVSTContraptionForm::DisplayText(int index) const
{
    PLGraphLockGuard guard(processor);
    return QString::fromStdString(processor->ParameterText(VstGetParameterDisplay, index, 9));
}

void TVSTContraptionForm::SetCell(int row, int column, const QString& text)
{
    QTableWidgetItem* item = ParametersGrid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ParametersGrid->setItem(row, column, item);
    }
    item->setText(text);
}

QString TVSTContraptionForm::Cell(int row, int column) const
{
    const QTableWidgetItem* item = ParametersGrid->item(row, column);
    return item ? item->text() : QString();
}

void TVSTContraptionForm::ParameterChanged(int index)
{
    {
        PLGraphLockGuard guard(processor);
        MGProperty* p = processor->GetPropertyTable()->GetProperty(index);
        if (p->TestAndClearChanged())
            processor->SetParameter(index, static_cast<MGDoubleProperty*>(p)->Get());
    }
    if (index < 0 || index >= ParametersGrid->rowCount())
        return;
    SetCell(index, 1, DisplayText(index));
    if (index == ParametersGrid->currentRow()) {
        ValueLabel->setText(Cell(index, 1));
        ValueSlider->SetValue(processor->GetParameter(index));
    }
}

void TVSTContraptionForm::ShowRow(int row)
{
    NameLabel->setText(Cell(row, 0));
    ValueLabel->setText(Cell(row, 1));
    LabelLabel->setText(Cell(row, 2));
    ValueSlider->setEnabled(true);
    ValueSlider->SetValue(processor->GetParameter(row));
}

void TVSTContraptionForm::ParametersGridSelectCell(int row, int column)
{
    if (row < 0)
        return;
    // The row is selected by its first cell; after the grid has selected
    // the cell it moved to (keys), which a change now would not outlast.
    if (column != 0) {
        QMetaObject::invokeMethod(
            this,
            [this, row] {
                if (row < ParametersGrid->rowCount())
                    ParametersGrid->setCurrentCell(row, 0);
            },
            Qt::QueuedConnection);
        return;
    }
    ShowRow(row);
}

void TVSTContraptionForm::ValueSliderChange(double value)
{
    const int row = ParametersGrid->currentRow();
    if (ParametersGrid->currentColumn() != 0 || row < 0 || row >= processor->GetParameterCount())
        return;
    QString text;
    {
        PLGraphLockGuard guard(processor);
        auto* p = static_cast<MGDoubleProperty*>(processor->GetPropertyTable()->GetProperty(row));
        p->Set(value);
        p->TestAndClearChanged();
        processor->SetParameter(row, value);
        text = QString::fromStdString(processor->ParameterText(VstGetParameterDisplay, row, 9));
    }
    SetCell(row, 1, text);
    ValueLabel->setText(Cell(row, 1));
    ControlEdited();
}

void TVSTContraptionForm::ParametersGridMouseDown(Qt::MouseButton button, QPoint position)
{
    if (button != Qt::RightButton)
        return;
    // The row under the pointer, also when the grid is scrolled.
    const int row = ParametersGrid->rowAt(position.y());
    if (row < 0 || row >= ParametersGrid->rowCount())
        return;
    const QPoint global = ParametersGrid->viewport()->mapToGlobal(position);
    _PLPropPopupSetValue->setEnabled(true);  // every parameter is a double
    ShowParameterMenuByIndex(global.x(), global.y(), row);
}

bool TVSTContraptionForm::eventFilter(QObject* watched, QEvent* e)
{
    if (TContraptionForm::eventFilter(watched, e))
        return true;
    if (watched == ParametersGrid->viewport() &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton) {
            ParametersGridMouseDown(me->button(), me->position().toPoint());
            return true;
        }
        // A press in any column selects the row by its first cell (the
        // grid's own press would select the cell pressed).
        if (me->button() == Qt::LeftButton) {
            const int row = ParametersGrid->rowAt(me->position().toPoint().y());
            if (row >= 0)
                ParametersGrid->setCurrentCell(row, 0);
            return true;
        }
    }
    return false;
}

// --- refresh ---------------------------------------------------------------------------------

void TVSTContraptionForm::UpdateDisplay()
{
    if (!pluginEditor)
        return;
    PLGraphLockGuard guard(processor);
    processor->SendChangedParameters();
}

void TVSTContraptionForm::VSTIdleTimerTimer()
{
    processor->IdleEditor();
    // The windows the plug-in made in the idle call (or since the editor
    // was opened), watched at once.
    if (keys)
        keys->WatchChildren();
}

void TVSTContraptionForm::RefreshTimerTimer()
{
    if (!processor->TakeAutomation())
        return;
    const int count = processor->GetParameterCount();
    for (int i = 0; i < count; ++i) {
        if (!processor->TakeAutomated(i) || pluginEditor || i >= ParametersGrid->rowCount())
            continue;
        SetCell(i, 1, DisplayText(i));
        if (i == ParametersGrid->currentRow())
            ShowRow(i);
    }
    // The plug-in's callback has made the current preset none.
    UpdatePresetCaption();
}
