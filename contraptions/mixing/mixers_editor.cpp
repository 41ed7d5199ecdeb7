#include "contraptions/mixing/mixers_editor.h"

#include "engine/model/contraption.h"

#include <string>

namespace {

template <class F>
bool RegisterFamily(const char* const (&typeNames)[6])
{
    for (const char* name : typeNames)
        PLRegisterEditor<F>(name);
    return true;
}

constexpr const char* MonoTypes[6] = {"M2Mixer", "M3Mixer", "M4Mixer", "M6Mixer", "M8Mixer", "M12Mixer"};
constexpr const char* StereoTypes[6] = {"S2Mixer", "S3Mixer", "S4Mixer", "S6Mixer", "S8Mixer", "S12Mixer"};
constexpr const char* PanPotTypes[6] = {"P2Mixer", "P3Mixer", "P4Mixer", "P6Mixer", "P8Mixer", "P12Mixer"};

[[maybe_unused]] const bool registered = RegisterFamily<TMonoMixerForm>(MonoTypes) &&
    RegisterFamily<TStereoMixerForm>(StereoTypes) && RegisterFamily<TPanPotMixerForm>(PanPotTypes);

KVDWKnob* MixerKnob(QWidget* parent, int x, int y)
{
    auto* knob = new KVDWKnob(parent);
    knob->setGeometry(x, y, 35, 35);
    knob->SetFrequency(1.0);
    return knob;
}

QLabel* MixerLabel(const QString& caption, QWidget* parent, int x, int y, int w, int h, Qt::Alignment align)
{
    auto* label = new QLabel(caption, parent);
    label->setGeometry(x, y, w, h);
    label->setAlignment(align | Qt::AlignTop);
    return label;
}

// A knob of a run-time column: at its first column's place moved right by
// column steps, tagged with its column.
KVDWKnob* ColumnKnob(const KVDWKnob* first, int column)
{
    auto* knob = new KVDWKnob(first->parentWidget());
    knob->setGeometry(first->x() + PLMixerColumnStep * column, first->y(), 35, 35);
    knob->setProperty("Tag", column);
    return knob;
}

QLabel* ColumnLabel(const QLabel* first, int column, const QString& caption)
{
    auto* label = new QLabel(caption, first->parentWidget());
    label->setGeometry(first->x() + PLMixerColumnStep * column, first->y(), first->width(), first->height());
    label->setAlignment(first->alignment());
    return label;
}

std::string Indexed(const char* prefix, int i) { return prefix + std::to_string(i); }

}  // namespace

TMonoMixerForm::TMonoMixerForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(contraption_->GetProcessor())
{
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();
    Label1 = MixerLabel(QStringLiteral("1"), client, 45, 21, 14, 13, Qt::AlignRight);
    Knob1 = MixerKnob(client, 60, 25);
    MasterKnob = MixerKnob(client, 15, 25);
    Label2 = MixerLabel(QStringLiteral("M"), client, 0, 21, 14, 13, Qt::AlignRight);

    BindKnob(MasterKnob, "MasterGain", 0);
    BindKnob(Knob1, "Gain_0", 0);
    const int n = Processor->InletCount();
    Knobs.assign(static_cast<std::size_t>(n), nullptr);
    Knobs[0] = Knob1;
    for (int i = 1; i < n; ++i) {
        KVDWKnob* knob = ColumnKnob(Knob1, i);
        Knobs[static_cast<std::size_t>(i)] = knob;
        BindKnob(knob, Indexed("Gain_", i).c_str(), 0);
        ColumnLabel(Label1, i, QString::number(i + 1));
    }
    SetWidth(Knobs.back()->x() + PLMixerColumnStep);
}

TStereoMixerForm::TStereoMixerForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(contraption_->GetProcessor())
{
    setWindowTitle(QStringLiteral("SMixer"));
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();
    Label2 = MixerLabel(QStringLiteral("Master"), client, 0, 21, 56, 13, Qt::AlignHCenter);
    MasterKnob = MixerKnob(client, 10, 35);
    Knob1 = MixerKnob(client, 55, 35);
    Label1 = MixerLabel(QStringLiteral("1 & 2"), client, 45, 21, 56, 13, Qt::AlignHCenter);

    BindKnob(MasterKnob, "MasterGain", 0);
    BindKnob(Knob1, "Gain_0", 0);
    const int n = Processor->InletCount() / 2;
    Knobs.assign(static_cast<std::size_t>(n), nullptr);
    Knobs[0] = Knob1;
    for (int i = 1; i < n; ++i) {
        KVDWKnob* knob = ColumnKnob(Knob1, i);
        Knobs[static_cast<std::size_t>(i)] = knob;
        BindKnob(knob, Indexed("Gain_", i).c_str(), 0);
        ColumnLabel(Label1, i, QStringLiteral("%1 & %2").arg(2 * i + 1).arg(2 * i + 2));
    }
    SetWidth(Knobs.back()->x() + PLMixerColumnStep);
}

TPanPotMixerForm::TPanPotMixerForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(contraption_->GetProcessor())
{
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();
    MasterKnob = MixerKnob(client, 30, 65);
    Label2 = MixerLabel(QStringLiteral("Master"), client, 30, 51, 35, 13, Qt::AlignHCenter);
    Knob2 = MixerKnob(client, 75, 65);
    Label3 = MixerLabel(QStringLiteral("Pan:"), client, 0, 21, 22, 13, Qt::AlignLeft);
    Label4 = MixerLabel(QStringLiteral("Gain:"), client, 0, 61, 25, 13, Qt::AlignLeft);
    Knob1 = MixerKnob(client, 75, 25);
    Label1 = MixerLabel(QStringLiteral("1"), client, 60, 21, 14, 13, Qt::AlignRight);

    BindKnob(MasterKnob, "MasterGain", 0);
    BindKnob(Knob1, "Pan_0", 0);
    BindKnob(Knob2, "Gain_0", 0);
    const int n = Processor->InletCount();
    PanKnobs.assign(static_cast<std::size_t>(n), nullptr);
    GainKnobs.assign(static_cast<std::size_t>(n), nullptr);
    PanKnobs[0] = Knob1;
    GainKnobs[0] = Knob2;
    for (int i = 1; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        PanKnobs[k] = ColumnKnob(Knob1, i);
        BindKnob(PanKnobs[k], Indexed("Pan_", i).c_str(), 0);
        GainKnobs[k] = ColumnKnob(Knob2, i);
        BindKnob(GainKnobs[k], Indexed("Gain_", i).c_str(), 0);
        ColumnLabel(Label1, i, QString::number(i + 1));
    }
    SetWidth(GainKnobs.back()->x() + PLMixerColumnStep);
}
