/*
 * Edits the visibility of the main window's 16 meters through two columns of eight check boxes.
 * SetMeters is to be called before the dialog is shown. The meters are held as QPointers, so a
 * meter deleted afterwards reads as null and is skipped. A show made by the program runs FormShow
 * to copy visibility into the boxes, and OK copies the boxes back. Cancel touches nothing, so
 * boxes ticked and then cancelled are reset at the next show.
 */
#include "app/windows/config_level_meters_form.h"

#include "forms/form_support.h"

#include <QShowEvent>

TConfigLevelMetersForm* ConfigLevelMetersForm = nullptr;

namespace {

// A group box with eight check boxes, 20 pixels apart: the slot's own
// meter (name), then name1..7 with prefix.
QGroupBox* MakeGroup(QWidget* parent, const QString& title, const QString& first, const QString& prefix,
                     std::array<QCheckBox*, 8>& boxes, int x)
{
    auto* group = new QGroupBox(title, parent);
    group->setGeometry(x, 8, 137, 190);
    for (int n = 0; n < 8; ++n) {
        const QString caption = n == 0 ? first : prefix + QString::number(n);
        auto* box = new QCheckBox(caption, group);
        box->setObjectName(caption + QStringLiteral("CheckBox"));
        // Rows start 22 pixels down and step 20, so the eighth box sits at 22 + 140 = 162 and ends
        // at 179, inside the 190-pixel group.
        box->setGeometry(16, 22 + 20 * n, 105, 17);
        // Index n of the boxes matches meter slot n of PLMeterRow, which Tick and Apply pair up by
        // index.
        boxes[static_cast<std::size_t>(n)] = box;
    }
    return group;
}

void Tick(const std::array<QPointer<QWidget>, 8>& meters, const std::array<QCheckBox*, 8>& boxes)
{
    for (std::size_t n = 0; n < boxes.size(); ++n) {
        if (meters[n])
            boxes[n]->setChecked(!meters[n]->isHidden());
    }
}

void Apply(const std::array<QPointer<QWidget>, 8>& meters, const std::array<QCheckBox*, 8>& boxes)
{
    for (std::size_t n = 0; n < boxes.size(); ++n) {
        if (meters[n])
            meters[n]->setVisible(boxes[n]->isChecked());
    }
}

}  // namespace

TConfigLevelMetersForm::TConfigLevelMetersForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    if (!ConfigLevelMetersForm)
        ConfigLevelMetersForm = this;
    setObjectName(QStringLiteral("ConfigLevelMetersForm"));
    setWindowTitle(QStringLiteral("Level Meters"));
    setFixedSize(ClientWidth, ClientHeight);

    InputGroupBox = MakeGroup(this, QStringLiteral("Input Meters"), QStringLiteral("SoundIn"), QStringLiteral("AuxIn"),
                              InputCheckBoxes, 8);
    // x 153 is the first group's 8 + 137 plus an 8-pixel gap.
    OutputGroupBox = MakeGroup(this, QStringLiteral("Output Meters"), QStringLiteral("SoundOut"),
                               QStringLiteral("AuxOut"), OutputCheckBoxes, 153);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(302, 14, 75, 25);
    OKButton->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setGeometry(302, 46, 75, 25);
    connect(OKButton, &QPushButton::clicked, this, &TConfigLevelMetersForm::OKButtonClick);
    // Cancel goes straight to reject, bypassing Apply.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    PLCentreOnScreen(*this);
}

TConfigLevelMetersForm::~TConfigLevelMetersForm()
{
    if (ConfigLevelMetersForm == this)
        ConfigLevelMetersForm = nullptr;
}

void TConfigLevelMetersForm::SetMeters(const PLMeterRow& inputs, const PLMeterRow& outputs)
{
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        // Plain pointers become QPointers here, which go null if a meter is destroyed while the
        // dialog is kept.
        inputMeters[n] = inputs[n];
        outputMeters[n] = outputs[n];
    }
}

void TConfigLevelMetersForm::FormShow()
{
    Tick(inputMeters, InputCheckBoxes);
    Tick(outputMeters, OutputCheckBoxes);
}

void TConfigLevelMetersForm::OKButtonClick()
{
    Apply(inputMeters, InputCheckBoxes);
    Apply(outputMeters, OutputCheckBoxes);
    accept();
}

void TConfigLevelMetersForm::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, such as a restore from minimized.
    // Skipping them keeps the user's unsaved ticks, and the boxes are refreshed only when the
    // program shows the dialog.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}
