/*
 * Lays out the tuned combs' editor as five rows, each with a frequency slider, edit and note
 * panel, plus reverb and gain sliders, under a master input gain slider. Every slider is bound to
 * its property. Each row's frequency slider has its own change group, whose handler rewrites the
 * row's edit and note. Typing in an edit writes Processor->Frequency and calls ControlEdited
 * directly. A note picked from a panel goes through the row slider's OnChange. The updating flag
 * marks text the form writes itself, so FrequencyEditChange ignores it.
 */
#include "contraptions/effects/tuned_combs_editor.h"

#include "contraptions/effects/tuned_combs.h"
#include "controls/canvas.h"
#include "engine/model/contraption.h"
#include "forms/form_support.h"
#include "forms/note_text.h"
#include "forms/piano_notes.h"

#include <QMouseEvent>

#include <cmath>
#include <string>

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TCombs5Form>("5Combs");

KVDWSlider* Slider(QWidget* parent, int x, int y, bool logarithmic)
{
    auto* slider = new KVDWSlider(parent);
    slider->setGeometry(x, y, 140, 20);
    slider->SetOrientation(soHorizontal);
    // Frequency sliders are logarithmic; reverb and gain sliders stay linear.
    if (logarithmic)
        slider->SetScale(scLogarithmic);
    return slider;
}

// A widget's text drawn in a colour.
void SetInk(QWidget* w, QPalette::ColorRole role, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(role, colour);
    w->setPalette(p);
}

// Gives each comb's property name, e.g. Indexed("Gain_", 3) is "Gain_3". The c_str() passed to
// BindSlider lives until that call's full expression ends.
std::string Indexed(const char* prefix, int i) { return prefix + std::to_string(i); }

}  // namespace

TCombs5Form::TCombs5Form(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PL5Combs*>(contraption_->GetProcessor()))
{
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    Label1 = PLMakeLabel(client, 5, 25, QStringLiteral("Master Gain:"));
    InputGainSlider = Slider(client, 69, 23, false);
    Bevel1 = new QFrame(client);
    Bevel1->setGeometry(0, 49, ClientWidth, 2);
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    FrequencyTitle = PLMakeLabel(client, 12, 55, QStringLiteral("Frequency:"));
    ReverbTitle = PLMakeLabel(client, 242, 55, QStringLiteral("Reverb time:"));
    GainTitle = PLMakeLabel(client, 388, 55, QStringLiteral("Gain:"));
    for (int k = 0; k < Rows; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const int top = FirstRowTop + RowStep * k;
        RowLabels[i] = PLMakeLabel(client, 3, top + 3, QString::number(k + 1));
        FrequencySliders[i] = Slider(client, 12, top, true);
        FrequencyEdits[i] = new QLineEdit(QStringLiteral("22000"), client);
        FrequencyEdits[i]->setGeometry(153, top, 51, 21);
        NotePanels[i] = new QLabel(QStringLiteral("c#3"), client);
        NotePanels[i]->setGeometry(205, top, 31, 21);
        NotePanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        NotePanels[i]->setAlignment(Qt::AlignCenter);
        // The note's colour is the panel's window-text colour (the client
        // area's button-face background would draw it in button text).
        NotePanels[i]->setForegroundRole(QPalette::WindowText);
        // Mouse releases on the panel reach eventFilter, which opens the note picker.
        NotePanels[i]->installEventFilter(this);
        ReverbSliders[i] = Slider(client, 242, top, false);
        GainSliders[i] = Slider(client, 388, top, false);
        // k is captured by value, so each edit's handlers know their row.
        connect(FrequencyEdits[i], &QLineEdit::textChanged, this, [this, k] { FrequencyEditChange(k); });
        connect(FrequencyEdits[i], &QLineEdit::editingFinished, this, [this, k] { FrequencyEditDone(k); });
    }

    BindSlider(InputGainSlider, "InputGain", 0);
    for (int k = 0; k < Rows; ++k) {
        // Each frequency slider gets its own change group k + 1 (1..5), so ShowFrequencyText
        // refreshes only that row; the other sliders share group 0.
        BindSlider(FrequencySliders[static_cast<std::size_t>(k)], Indexed("Frequency_", k).c_str(), k + 1);
        AddChangeHandler([this, k](QObject*) { ShowFrequencyText(k); }, k + 1);
    }
    for (int k = 0; k < Rows; ++k)
        BindSlider(ReverbSliders[static_cast<std::size_t>(k)], Indexed("ReverbTime_", k).c_str(), 0);
    for (int k = 0; k < Rows; ++k)
        BindSlider(GainSliders[static_cast<std::size_t>(k)], Indexed("Gain_", k).c_str(), 0);
}

// Reads the form's palette, not an edit's or panel's palette, because SetInk rewrites those.
QColor TCombs5Form::Ink(KVSysColor colour) const { return KVSystemColor(palette(), colour); }

void TCombs5Form::ShowNote(int row, double f)
{
    QLabel* panel = NotePanels[static_cast<std::size_t>(row)];
    bool exact = false;
    const int note = FrequencyToNoteExact(f, exact);
    panel->setText(QString::fromStdString(NoteName(note)));
    // Grey unless FrequencyToNoteExact reports f as exactly on the note.
    SetInk(panel, QPalette::WindowText, Ink(exact ? KVSysColor::WindowText : KVSysColor::GrayText));
}

void TCombs5Form::ShowFrequencyText(int row)
{
    const auto i = static_cast<std::size_t>(row);
    const double f = Processor->Frequency[i].Get();
    // With updating set, the textChanged from setText returns early in FrequencyEditChange, so
    // showing the frequency never writes it back or counts as an edit.
    updating = true;
    FrequencyEdits[i]->setText(QString::fromStdString(FormatFixed(f, 2)));
    SetInk(FrequencyEdits[i], QPalette::Text, Ink(KVSysColor::WindowText));
    ShowNote(row, f);
    updating = false;
}

void TCombs5Form::FrequencyEditChange(int row)
{
    const auto i = static_cast<std::size_t>(row);
    QLineEdit* edit = FrequencyEdits[i];
    const QString text = edit->text();
    if (updating || text.isEmpty())
        return;
    const double value = PLTextToFloat(text);
    KVDWSlider* slider = FrequencySliders[i];
    // Out-of-range text is only greyed; the stored frequency, slider and note keep their values
    // until the text is back in range.
    if (value < slider->Min() || value > slider->Max()) {
        SetInk(edit, QPalette::Text, Ink(KVSysColor::GrayText));
        return;
    }
    Processor->Frequency[i].Set(value);
    ControlEdited();
    SetInk(edit, QPalette::Text, Ink(KVSysColor::WindowText));
    slider->SetValue(value);
    ShowNote(row, value);
}

void TCombs5Form::FrequencyEditDone(int row)
{
    const auto i = static_cast<std::size_t>(row);
    QLineEdit* edit = FrequencyEdits[i];
    // setText clears Qt's modified flag, so after ShowFrequencyText a later editingFinished
    // returns here.
    if (!edit->isModified())
        return;  // nothing typed since the frequency was shown
    edit->setModified(false);
    KVDWSlider* slider = FrequencySliders[i];
    const PLTypedNumber typed = PLFinishTypedNumber(edit->text(), slider->Min(), slider->Max());
    // An equal value is not written, so confirming the frequency already shown is not an edit.
    if (typed.number && typed.value != Processor->Frequency[i].Get()) {
        Processor->Frequency[i].Set(typed.value);
        ControlEdited();
        slider->SetValue(typed.value);
    }
    // Bad text, or a value kept to the range, is replaced by the stored frequency, which also
    // restores the normal ink.
    if (!typed.number || typed.kept)
        ShowFrequencyText(row);
}

void TCombs5Form::NotePanelMouseUp(int row, QPoint at)
{
    const auto i = static_cast<std::size_t>(row);
    // The picker is placed in screen coordinates and opens on the note of the row's current
    // frequency.
    const QPoint screen = NotePanels[i]->mapToGlobal(at);
    const int key = TPianoNotes::PickNote(screen.x(), screen.y(), FrequencyToNote(Processor->Frequency[i].Get()),
                                          PickerBottomKey, PickerKeyRange);
    // A key of 0 or less means nothing was picked.
    if (key <= 0)
        return;
    const double f = NoteFrequency(key);
    updating = true;
    // The text is written under updating so FrequencyEditChange does not set the frequency a
    // second time.
    FrequencyEdits[i]->setText(QString::fromStdString(FormatFixed(f, 2)));
    updating = false;
    // As a move of the slider by the user: its binding writes the frequency,
    // runs the row's change group and counts as an edit.
    KVDWSlider* slider = FrequencySliders[i];
    slider->SetValue(f);
    if (slider->OnChange)
        slider->OnChange(slider, f);
}

bool TCombs5Form::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        for (int k = 0; k < Rows; ++k) {
            if (watched == NotePanels[static_cast<std::size_t>(k)]) {
                // The release is consumed on a note panel; all other events and watched objects go
                // to the base class.
                NotePanelMouseUp(k, static_cast<QMouseEvent*>(e)->position().toPoint());
                return true;
            }
        }
    }
    return TContraptionForm::eventFilter(watched, e);
}
