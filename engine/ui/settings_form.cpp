/*
 * The program's settings dialog covers the audio output and input device slots with their buffer
 * sizes and counts, the MIDI controllers and sync devices with the sync offset, and the soundfile
 * directory list. FormShow copies the engine's state into the controls and into the outDevices and
 * inDevices arrays. Each edit changes only those controls or arrays and enables Apply.
 * ApplyButtonClick then writes everything back to the engine, its wave stream and the directory
 * list, stopping audio around the change. Each device grid is edited through one floating combo
 * box, which FocusChanged moves over the current row and otherwise parks off-screen.
 */
#include "engine/ui/settings_form.h"

#include "engine/realtime/realtime_engine.h"
#include "forms/form_support.h"
#include "forms/help.h"
#include "forms/static_memo.h"
#include "soundfile/sound_file_paths.h"
#include "soundfile/ui/directory_selection_form.h"

#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QShowEvent>

#include <cmath>
#include <exception>
#include <stdexcept>

// The first dialog constructed becomes the global one until it is destroyed.
TSettingsForm* SettingsForm = nullptr;

namespace {

// Grid row height in pixels; each grid is Slots rows of this plus 4 pixels tall, so every slot
// shows without a scroll bar.
constexpr int RowHeight = 19;
// Buffer sizes in bytes, offered on both audio pages; DurationText and LatencyText turn them into
// milliseconds.
const char* const BufferSizes[] = {"2048", "4096", "8192", "16384", "32768", "65536"};

// A loudspeaker (output) or a microphone (input), 32 x 32.
QPixmap DeviceIcon(bool output)
{
    // Premultiplied ARGB with a transparent fill, so only the drawn shapes cover the label's
    // background.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::black);
    if (output) {
        p.setBrush(QColor(128, 128, 128));
        // The coordinates end in .5 so that the one-pixel antialiased outlines fall on pixel
        // centres.
        p.drawRect(QRectF(4.5, 11.5, 7, 9));
        p.setBrush(QColor(192, 192, 192));
        p.drawPolygon(QPolygonF({QPointF(11.5, 11.5), QPointF(19.5, 4.5), QPointF(19.5, 27.5), QPointF(11.5, 20.5)}));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree: each arc starts at -60° and spans 120°, so
        // the arcs open to the right of the cone.
        p.drawArc(QRectF(17.5, 10.5, 8, 11), -60 * 16, 120 * 16);
        p.drawArc(QRectF(17.5, 6.5, 12, 19), -60 * 16, 120 * 16);
    } else {
        p.setBrush(QColor(192, 192, 192));
        p.drawRoundedRect(QRectF(11.5, 2.5, 9, 16), 4, 4);
        p.setBrush(Qt::NoBrush);
        // A lower half-arc, 180° from 180°, is drawn under the capsule, followed by the stem and
        // the base line.
        p.drawArc(QRectF(8.5, 8.5, 15, 14), 180 * 16, 180 * 16);
        p.drawLine(QPointF(16, 22.5), QPointF(16, 27.5));
        p.drawLine(QPointF(11, 28.5), QPointF(21, 28.5));
    }
    return QPixmap::fromImage(image);
}

}  // namespace

// --- construction ------------------------------------------------------------------

TSettingsForm::TSettingsForm(QWidget* owner, TRealTimeEngine* engine_)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      engine(engine_)
{
    if (!SettingsForm)
        SettingsForm = this;
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(QStringLiteral("Settings"));
    setFont(PLFormFont());
    // The dialog is laid out with absolute geometries, so its size is fixed.
    setFixedSize(ClientWidth, ClientHeight);

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(8, 8, 362, 376);
    PLSetTabSize(*PageControl1, 80, 18);
    OutputTabSheet = new QWidget;
    InputTabSheet = new QWidget;
    MidiTabSheet = new QWidget;
    DirectoriesTabSheet = new QWidget;
    PageControl1->addTab(OutputTabSheet, QStringLiteral("Audio Output"));
    PageControl1->addTab(InputTabSheet, QStringLiteral("Audio Input"));
    // "&&" shows a literal ampersand, because a single "&" marks a keyboard mnemonic in a tab
    // label.
    PageControl1->addTab(MidiTabSheet, QStringLiteral("MIDI && Sync"));
    PageControl1->addTab(DirectoriesTabSheet, QStringLiteral("Directories"));
    // BuildDevicePage sets the Out* and In* widget members, and the device-list filling and
    // connections below dereference them, so these calls must come first.
    BuildDevicePage(OutputTabSheet, true);
    BuildDevicePage(InputTabSheet, false);

    MidiGroupBox = new QGroupBox(QStringLiteral("MIDI Devices"), MidiTabSheet);
    MidiGroupBox->setGeometry(8, 8, 338, 130);
    MidiControllersLabel = PLMakeLabel(MidiGroupBox, 16, 28, QStringLiteral("MIDI Controllers Device:"));
    MidiControllersDeviceComboBox = new QComboBox(MidiGroupBox);
    MidiControllersDeviceComboBox->setGeometry(150, 24, 172, 21);
    MidiSyncLabel = PLMakeLabel(MidiGroupBox, 16, 60, QStringLiteral("MIDI Sync Device:"));
    MidiSyncDeviceComboBox = new QComboBox(MidiGroupBox);
    MidiSyncDeviceComboBox->setGeometry(150, 56, 172, 21);
    MidiSyncOffsetLabel = PLMakeLabel(MidiGroupBox, 16, 92, QStringLiteral("Sync Offset:"));
    MidiSyncOffsetEdit = new KVNumberEdit(MidiGroupBox);
    MidiSyncOffsetEdit->setGeometry(150, 88, 80, 21);
    MidiSyncOffsetEdit->SetMin(-10000);
    MidiSyncOffsetEdit->SetMax(10000);
    MidiSyncOffsetEdit->SetIncrement(5);
    MidiSyncOffsetEdit->SetAutoIncrement(false);
    MidiSyncOffsetUnitsLabel = PLMakeLabel(MidiGroupBox, 236, 92, QStringLiteral("( ms )"));

    DirectoriesGroupBox = new QGroupBox(QStringLiteral("Soundfile Directories"), DirectoriesTabSheet);
    DirectoriesGroupBox->setGeometry(8, 8, 338, 220);
    DirectoriesListBox = new QListWidget(DirectoriesGroupBox);
    DirectoriesListBox->setGeometry(12, 22, 230, 184);
    AddButton = new QPushButton(QStringLiteral("Add..."), DirectoriesGroupBox);
    AddButton->setGeometry(251, 22, 75, 25);
    RemoveButton = new QPushButton(QStringLiteral("Remove"), DirectoriesGroupBox);
    RemoveButton->setGeometry(251, 53, 75, 25);
    Memo1 = new PLStaticMemo({QStringLiteral("Soundfiles referenced within Ulmatra documents are stored in "),
                              QStringLiteral("relative form if they are contained within directories or "
                                             "sub-directories "),
                              QStringLiteral("of either: the directory the Ulmatra document is contained in, the "),
                              QStringLiteral("directories listed above, or the Ulmatra application directory. "),
                              QStringLiteral("Files are also searched for in that order.")},
                             DirectoriesTabSheet);
    Memo1->setGeometry(8, 238, 338, 100);

    // "&Help" makes Alt+H the button's mnemonic.
    HelpButton = new QPushButton(QStringLiteral("&Help"), this);
    HelpButton->setGeometry(8, 392, 75, 25);
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setGeometry(133, 392, 75, 25);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(214, 392, 75, 25);
    ApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    ApplyButton->setGeometry(295, 392, 75, 25);
    Memo1->SetFocusTarget(OkButton);

    // FormCreate: the device lists of the stream and the MIDI inputs.
    TRealTimeEngine& e = Engine();
    // Engine() throws std::logic_error without an engine, so the dialog cannot be built without
    // one. The combo items follow the stream's device lists in order, so an item index equals a
    // device index; PlaceCombo and DeviceComboChange rely on this.
    for (QComboBox* box : {OutputDeviceComboBox, InputDeviceComboBox}) {
        const std::vector<std::string>& names =
            box == OutputDeviceComboBox ? e.WaveStream().OutputDeviceList() : e.WaveStream().InputDeviceList();
        for (const std::string& name : names)
            box->addItem(QString::fromStdString(name));
    }
    for (QComboBox* box : {MidiControllersDeviceComboBox, MidiSyncDeviceComboBox}) {
        // Item 0 is "(None)", so item i stands for device i - 1, and -1 means no device; the
        // handlers below and FormShow convert between the two.
        box->addItem(QStringLiteral("(None)"));
        const KVMidiIn& input = box == MidiControllersDeviceComboBox ? e.ControllersInput() : e.SyncInput();
        for (const std::string& name : input.DeviceNames())
            box->addItem(QString::fromStdString(name));
    }

    connect(OutBufferSizeComboBox, &QComboBox::activated, this, [this] { OutUpdateDurations(); });
    connect(OutBufferCountComboBox, &QComboBox::activated, this, [this] { OutUpdateDurations(); });
    connect(InBufferSizeComboBox, &QComboBox::activated, this, [this] { InUpdateDurations(); });
    connect(InBufferCountComboBox, &QComboBox::activated, this, [this] { InUpdateDurations(); });
    connect(OverdriveCheckBox, &QCheckBox::clicked, this, [this] { EnableApplyButton(); });
    connect(OutputDeviceComboBox, &QComboBox::activated, this, [this] { DeviceComboChange(true); });
    connect(InputDeviceComboBox, &QComboBox::activated, this, [this] { DeviceComboChange(false); });
    // When the current cell changes, the floating combo is placed over the new row.
    connect(OutputGrid, &QTableWidget::currentCellChanged, this, [this] { PlaceCombo(true); });
    connect(InputGrid, &QTableWidget::currentCellChanged, this, [this] { PlaceCombo(false); });
    connect(MidiControllersDeviceComboBox, &QComboBox::activated, this, [this](int index) {
        midiControllersDevice = index - 1;
        EnableApplyButton();
    });
    connect(MidiSyncDeviceComboBox, &QComboBox::activated, this, [this](int index) {
        midiSyncDevice = index - 1;
        EnableApplyButton();
    });
    MidiSyncOffsetEdit->OnChange = [this](QObject*, double) { EnableApplyButton(); };
    connect(AddButton, &QPushButton::clicked, this, [this] { AddButtonClick(); });
    connect(RemoveButton, &QPushButton::clicked, this, [this] { RemoveButtonClick(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyButtonClick(); });
    // The screen's active-control change: the device grids' combo boxes
    // follow the focus while the dialog is active.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
    PLCentreOnScreen(*this);
}

TSettingsForm::~TSettingsForm()
{
    if (SettingsForm == this)
        SettingsForm = nullptr;
}

TRealTimeEngine& TSettingsForm::Engine() const
{
    // A null engine falls back to the program's RealTimeEngine; when neither exists, this throw
    // stops construction, FormShow and Apply.
    TRealTimeEngine* e = engine ? engine : RealTimeEngine;
    if (!e)
        throw std::logic_error("The settings dialog needs the real-time engine.");
    return *e;
}

void TSettingsForm::BuildDevicePage(QWidget* page, bool output)
{
    // Builds one audio page and stores its widgets in the Out* or In* members; only the output
    // page gets the Overdrive check box.
    auto* group = new QGroupBox(output ? QStringLiteral("Output Device") : QStringLiteral("Input Devices"), page);
    group->setGeometry(8, 8, 338, 290);
    auto* image = new QLabel(group);
    image->setGeometry(14, 22, 32, 32);
    image->setPixmap(DeviceIcon(output));
    QLabel* devices = PLMakeLabel(group, 56, 22, QStringLiteral("Devices:"));
    auto* grid = new QTableWidget(Slots, 2, group);
    grid->setGeometry(56, 38, 250, Slots * RowHeight + 4);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The two columns, 69 and 177 pixels wide, fill 246 of the grid's 250 pixels.
    grid->setColumnWidth(0, 69);
    grid->setColumnWidth(1, 177);
    grid->verticalHeader()->setMinimumSectionSize(RowHeight);
    for (int r = 0; r < Slots; ++r)
        grid->setRowHeight(r, RowHeight);
    // Cells are never edited in place; column 1 changes only through the floating combo box and
    // FillGrid.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int r = 0; r < Slots; ++r) {
        // Row 0 is the main SoundOut or SoundIn slot, and rows 1 onward are AuxOut1, AuxOut2 and
        // so on, or AuxIn; the leading space pads the text from the cell edge.
        const QString name = r == 0 ? (output ? QStringLiteral(" SoundOut") : QStringLiteral(" SoundIn"))
                                    : (output ? QStringLiteral(" AuxOut%1") : QStringLiteral(" AuxIn%1")).arg(r);
        grid->setItem(r, 0, new QTableWidgetItem(name));
        grid->setItem(r, 1, new QTableWidgetItem);
    }
    // The combo is a child of the page rather than of the grid's group, so PlaceCombo can lay it
    // over a cell; it starts at x -1000, out of sight.
    auto* combo = new QComboBox(page);
    combo->move(-1000, 0);
    combo->setFocusPolicy(Qt::StrongFocus);
    QLabel* sizeLabel = PLMakeLabel(group, 14, 214, QStringLiteral("Buffer size (bytes):"));
    auto* size = new QComboBox(group);
    size->setGeometry(170, 210, 70, 21);
    for (const char* s : BufferSizes)
        size->addItem(QString::fromLatin1(s));
    // Placeholder text that the Out or In UpdateDurations call in FormShow replaces.
    QLabel* duration = PLMakeLabel(group, 246, 214, QStringLiteral("( 9999 ms )"));
    QLabel* countLabel = PLMakeLabel(group, 14, 242, QStringLiteral("Number of buffers per device:"));
    auto* count = new QComboBox(group);
    count->setGeometry(170, 238, 70, 21);
    // Offers 2 to 8 buffers per device.
    for (int n = 2; n <= 8; ++n)
        count->addItem(QString::number(n));
    QLabel* latency = PLMakeLabel(group, 170, 266, QStringLiteral("( Total latency = 9999 ms )"));
    if (output) {
        OutputGroupBox = group;
        SpeakerImage = image;
        OutputDevicesLabel = devices;
        OutputGrid = grid;
        OutputDeviceComboBox = combo;
        OutBufferSizeLabel = sizeLabel;
        OutBufferSizeComboBox = size;
        OutBufferDurationLabel = duration;
        OutBufferCountLabel = countLabel;
        OutBufferCountComboBox = count;
        OutLatencyLabel = latency;
        OverdriveCheckBox = new QCheckBox(QStringLiteral("Overdrive"), page);
        OverdriveCheckBox->setGeometry(16, 310, 100, 17);
    } else {
        InputGroupBox = group;
        Image1 = image;
        InputDevicesLabel = devices;
        InputGrid = grid;
        InputDeviceComboBox = combo;
        InBufferSizeLabel = sizeLabel;
        InBufferSizeComboBox = size;
        InBufferDurationLabel = duration;
        InBufferCountLabel = countLabel;
        InBufferCountComboBox = count;
        InLatencyLabel = latency;
    }
}

// --- texts ----------------------------------------------------------------------------------

QString TSettingsForm::DeviceCellText(const int devices[Slots], int slot, const std::vector<std::string>& names,
                                      int channels)
{
    // Builds one slot's cell text: the device name and, for a device with other than two channels
    // or a stereo device used by several slots, which channel pair this slot gets.
    const int d = devices[slot];
    QString text = QStringLiteral(" ");
    if (d >= 0 && d < static_cast<int>(names.size()))
        text += QString::fromStdString(names[static_cast<std::size_t>(d)]);
    // Device 0 shows only its name, without any channel note.
    if (d == 0)
        return text;
    int n = 0;
    int before = 0;
    // n counts the slots on this device, and before counts those ahead of this slot; each slot
    // takes the next stereo pair, so its first channel offset is 2 * before.
    for (int s = 0; s < Slots; ++s)
        if (devices[s] == d) {
            ++n;
            if (s < slot)
                ++before;
        }
    const int e = 2 * before;
    if (channels != 2) {
        const int c = channels > 0 ? channels : 2;  // a device that reports none
        const int k = e % c;
        // k wraps the offset into the device's channels. The pair is marked shared when the slots
        // need at least as many channels as the device has, or when their pairs wrap past the end
        // and this pair lies in the wrapped-over part. Example: three slots on a 4-channel device
        // give 2n = 6 and 6 % 4 = 2; k is 0, 2, 0, shown as (1:2*), (3:4), (1:2*).
        const bool shared = 2 * n >= 2 * c || (c < 2 * n && k + 1 < (2 * n) % c);
        text += QStringLiteral("   (%1:%2%3")
                    .arg(k + 1)
                    .arg(k + 2)
                    .arg(shared ? QStringLiteral("*)") : QStringLiteral(")"));
    } else if (n > 1) {
        // A stereo device shows no pair, only "(*)", when more than one slot uses it.
        text += QStringLiteral("  (*)");
    }
    return text;
}

QString TSettingsForm::DurationText(int bufferBytes)
{
    // The byte count is divided by 4 in integer arithmetic, then by 44100 per second: 4096 bytes
    // give 1024, which is 23.2 ms, truncated to "( 23 ms )".
    const double frames = bufferBytes / 4;
    return QStringLiteral("( %1 ms )").arg(static_cast<long long>(std::trunc(frames / 44100.0 * 1000.0)));
}

QString TSettingsForm::LatencyText(int bufferBytes, int count)
{
    const double frames = bufferBytes / 4;
    // Takes the same per-buffer time times the count: 4096 bytes with 3 buffers give 69.66, which
    // is shown as 69 ms.
    return QStringLiteral("( Total latency = %1 ms )")
        .arg(static_cast<long long>(std::trunc(frames / 44100.0 * 1000.0 * count)));
}

// --- showing ----------------------------------------------------------------------------------

int TSettingsForm::Execute() { return exec(); }

void TSettingsForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only program-initiated shows reload the settings, so a restore by the window system keeps
    // the user's unapplied edits.
    if (!e->spontaneous())
        FormShow();
}

void TSettingsForm::SelectNumber(QComboBox* box, int value)
{
    // findText gives -1 for a value that no item shows, which leaves the box empty;
    // ApplyButtonClick then refuses it through SelectedNumber.
    box->setCurrentIndex(box->findText(QString::number(value)));
}

int TSettingsForm::SelectedNumber(QComboBox* box)
{
    bool ok = false;
    const int value = box->currentText().toInt(&ok);
    // Empty or non-numeric text throws std::invalid_argument naming the text.
    if (!ok)
        throw std::invalid_argument("'" + box->currentText().toStdString() + "' is not a valid integer value");
    return value;
}

void TSettingsForm::FormShow()
{
    TRealTimeEngine& e = Engine();
    KVWaveStream& stream = e.WaveStream();
    // The dialog edits copies of the slot devices; the engine receives them only on Apply.
    for (int s = 0; s < Slots; ++s) {
        inDevices[s] = e.InDevice(s);
        outDevices[s] = e.OutDevice(s);
    }
    SelectNumber(OutBufferCountComboBox, stream.OutputBufferCount());
    SelectNumber(OutBufferSizeComboBox, stream.OutputBufferSize());
    OutUpdateDurations();
    OverdriveCheckBox->setChecked(stream.Overdrive());
    FillGrid(false);
    SelectNumber(InBufferCountComboBox, stream.InputBufferCount());
    SelectNumber(InBufferSizeComboBox, stream.InputBufferSize());
    InUpdateDurations();
    FillGrid(true);
    DirectoriesListBox->clear();
    for (const std::string& d : *SoundfileDirectoryList())
        DirectoriesListBox->addItem(QString::fromStdString(d));
    // Disabled after the duration updates, which call EnableApplyButton, so a freshly shown dialog
    // has nothing to apply.
    ApplyButton->setEnabled(false);
    PageControl1->setCurrentWidget(OutputTabSheet);
    midiControllersDevice = e.ControllersInput().DeviceIndex();
    midiSyncDevice = e.SyncInput().DeviceIndex();
    // The +1 skips the "(None)" item, so a DeviceIndex of -1 selects "(None)".
    MidiControllersDeviceComboBox->setCurrentIndex(midiControllersDevice + 1);
    MidiSyncDeviceComboBox->setCurrentIndex(midiSyncDevice + 1);
    MidiSyncOffsetEdit->SetValue(e.GetSyncOffset());
    MidiSyncOffsetEdit->UpdateText();
    // The device combos start parked; focus entering a grid brings them back.
    HideCombos();
}

void TSettingsForm::FillGrid(bool output)
{
    const KVWaveStream& stream = Engine().WaveStream();
    QTableWidget* grid = output ? OutputGrid : InputGrid;
    const int* devices = output ? outDevices : inDevices;
    const std::vector<std::string>& names = output ? stream.OutputDeviceList() : stream.InputDeviceList();
    for (int r = 0; r < Slots; ++r) {
        // Each slot's device supplies its own channel count, which drives the pair notes in
        // DeviceCellText.
        const int channels =
            output ? stream.OutputDeviceChannelCount(devices[r]) : stream.InputDeviceChannelCount(devices[r]);
        grid->item(r, 1)->setText(DeviceCellText(devices, r, names, channels));
    }
    grid->viewport()->update();
}

void TSettingsForm::OutUpdateDurations()
{
    // toInt returns 0 for an empty box, so a missing size shows as 0 ms instead of throwing.
    const int size = OutBufferSizeComboBox->currentText().toInt();
    const int count = OutBufferCountComboBox->currentText().toInt();
    PLSetCaption(OutBufferDurationLabel, DurationText(size));
    PLSetCaption(OutLatencyLabel, LatencyText(size, count));
    EnableApplyButton();
}

void TSettingsForm::InUpdateDurations()
{
    const int size = InBufferSizeComboBox->currentText().toInt();
    const int count = InBufferCountComboBox->currentText().toInt();
    PLSetCaption(InBufferDurationLabel, DurationText(size));
    PLSetCaption(InLatencyLabel, LatencyText(size, count));
    EnableApplyButton();
}

void TSettingsForm::EnableApplyButton() { ApplyButton->setEnabled(true); }

// --- device grids -------------------------------------------------------------------------

void TSettingsForm::PlaceCombo(bool output)
{
    QTableWidget* grid = output ? OutputGrid : InputGrid;
    QComboBox* combo = output ? OutputDeviceComboBox : InputDeviceComboBox;
    // currentRow is -1 when there is no current cell, and row 0 is used then.
    const int row = std::max(0, grid->currentRow());
    const int* devices = output ? outDevices : inDevices;
    // The combo's items match the device list, so the slot's device index is also the item index.
    combo->setCurrentIndex(devices[row]);
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    // The cell is mapped from the grid's viewport into the page's coordinates, where the combo
    // lives; the combo is offset by 1 pixel and widened by 2 to cover the cell.
    const QPoint at = grid->viewport()->mapTo(combo->parentWidget(), cell.topLeft());
    combo->setGeometry(at.x() + 1, at.y() + 1, cell.width() + 2, cell.height());
    combo->setFocusPolicy(Qt::StrongFocus);
    // raise puts the combo above the group box that holds the grid.
    combo->raise();
}

void TSettingsForm::HideCombos()
{
    for (QComboBox* combo : {OutputDeviceComboBox, InputDeviceComboBox}) {
        // NoFocus keeps Tab from landing on a parked combo; only x changes, so the vertical
        // position is kept.
        combo->setFocusPolicy(Qt::NoFocus);
        combo->move(-500, combo->y());
    }
}

void TSettingsForm::FocusChanged(QWidget* now)
{
    // Focus moving outside this dialog is ignored.
    if (!now || !isAncestorOf(now))
        return;
    // Focus in a grid places its combo. Focus on either combo or its children leaves both combos
    // in place, so using the open list does not hide them. Any other control in the dialog hides
    // both.
    if (now == OutputGrid || OutputGrid->isAncestorOf(now))
        PlaceCombo(true);
    else if (now == InputGrid || InputGrid->isAncestorOf(now))
        PlaceCombo(false);
    else if (now != OutputDeviceComboBox && now != InputDeviceComboBox && !OutputDeviceComboBox->isAncestorOf(now) &&
             !InputDeviceComboBox->isAncestorOf(now))
        HideCombos();
}

void TSettingsForm::DeviceComboChange(bool output)
{
    QTableWidget* grid = output ? OutputGrid : InputGrid;
    QComboBox* combo = output ? OutputDeviceComboBox : InputDeviceComboBox;
    // The row falls back to 0 as in PlaceCombo, and the choice is stored in the dialog's copy; the
    // engine stays untouched until Apply.
    const int row = std::max(0, grid->currentRow());
    (output ? outDevices : inDevices)[row] = combo->currentIndex();
    // The whole grid is refilled, because one change can alter the pair notes of every slot on the
    // old and the new device.
    FillGrid(output);
    EnableApplyButton();
}

// --- directories, help ---------------------------------------------------------------------

void TSettingsForm::AddButtonClick()
{
    TDirectorySelectionForm* chooser = DirectorySelectionForm;
    // The program's directory dialog is reused when it exists; otherwise a temporary one, held by
    // own, is deleted when this method returns.
    std::unique_ptr<TDirectorySelectionForm> own;
    if (!chooser) {
        own = std::make_unique<TDirectorySelectionForm>(this);
        chooser = own.get();
    }
    if (chooser->exec() != QDialog::Accepted)
        return;
    QString directory = chooser->Directory();
    // Each added entry ends with "/".
    if (!directory.endsWith(QLatin1Char('/')))
        directory += QLatin1Char('/');
    DirectoriesListBox->addItem(directory);
    EnableApplyButton();
}

void TSettingsForm::RemoveButtonClick()
{
    const int row = DirectoriesListBox->currentRow();
    // Removes the current item only when it is also selected; Apply is enabled even when nothing
    // was removed.
    if (row >= 0 && DirectoriesListBox->currentItem() && DirectoriesListBox->currentItem()->isSelected())
        delete DirectoriesListBox->takeItem(row);
    EnableApplyButton();
}

void TSettingsForm::HelpButtonClick() { ShowHelpContext(HelpContext); }

// --- apply -----------------------------------------------------------------------------------

void TSettingsForm::ApplyButtonClick()
{
    TRealTimeEngine& e = Engine();
    KVWaveStream& stream = e.WaveStream();
    // An empty buffer box (a size no item shows) stops here, before anything
    // is changed.
    int in = SelectedNumber(InBufferSizeComboBox);
    const int out = SelectedNumber(OutBufferSizeComboBox);
    const int outCount = SelectedNumber(OutBufferCountComboBox);
    const int inCount = SelectedNumber(InBufferCountComboBox);
    // Example: an input size of 2048 with an output size of 4096 resets the input box to 4096,
    // updates its labels, shows the warning and applies 4096.
    if (in < out) {
        SelectNumber(InBufferSizeComboBox, out);
        InUpdateDurations();
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Invalid Audio Input Buffer Size"),
                        QStringLiteral("You have selected an invalid Audio Input buffer size.\n"
                                       "The Audio Input buffer size must be greater than or equal to the Audio "
                                       "Output buffer size.\n"
                                       "The Audio Input buffer size has been reset to the Audio Output buffer size."),
                        QMessageBox::Ok, this);
        box.exec();
        in = out;
    }
    const bool was = e.IsAudioEnabled();
    // Audio is stopped around the buffer and device changes, and restarted afterwards only if it
    // was running before.
    if (was)
        e.StopAudio();
    stream.SetOutputBuffer(outCount, out);
    stream.SetInputBuffer(inCount, in);
    for (int s = 0; s < Slots; ++s) {
        e.SetInDevice(s, inDevices[s]);
        e.SetOutDevice(s, outDevices[s]);
    }
    stream.SetOverdrive(OverdriveCheckBox->isChecked());
    // The directories, MIDI devices and sync offset are applied whatever
    // happens to audio; a device error is reported afterwards.
    std::vector<std::string> directories;
    for (int i = 0; i < DirectoriesListBox->count(); ++i)
        directories.push_back(DirectoriesListBox->item(i)->text().toStdString());
    SetSoundfileDirectoryList(std::move(directories));
    // failure holds the first error, while the later steps still run.
    std::exception_ptr failure;
    try {
        e.SetMidiDevices(midiControllersDevice, midiSyncDevice);
    } catch (...) {
        failure = std::current_exception();
    }
    e.SetSyncOffset(MidiSyncOffsetEdit->Value());
    if (was) {
        try {
            e.StartAudio();
        } catch (...) {
            // A MIDI device error takes precedence over a restart error, and only the first error
            // is rethrown.
            if (!failure)
                failure = std::current_exception();
        }
    }
    // Apply is disabled even when an error is about to be rethrown, so the settings count as
    // applied either way.
    ApplyButton->setEnabled(false);
    if (failure)
        std::rethrow_exception(failure);
}

void TSettingsForm::OkButtonClick()
{
    // If ApplyButtonClick throws, accept is never reached and the dialog stays open.
    if (ApplyButton->isEnabled())
        ApplyButtonClick();
    accept();
}
