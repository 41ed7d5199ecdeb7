// Saves a picture of every contraption editor and of the editor base's
// small windows, for looking at how they draw: editor_gallery <output
// folder>. Writes <type name>.png for each editor shown below, pane.png
// (several editors in the properties pane), parameter_menu.png,
// value_hint.png, preset_menu.png, set_value.png, set_value_range.png,
// piano_notes.png, Bassline_transpose.png (the bassline's transposition
// menu) and <type name>_quantise.png for each granular editor (its quantise
// list opened on "[none]").

#include "contraptions/catalogue.h"
#include "contraptions/generators/additive10.h"
#include "contraptions/generators/test_signal_generator.h"
#include "forms/application.h"
#include "forms/contraption_form.h"
#include "forms/piano_notes.h"
#include "forms/preset_menu_form.h"
#include "forms/set_value_form.h"
#include "forms/value_hint_window.h"
#include "tests/test_home.h"
// The second set of effects and the Risset tones.
#include "contraptions/effects/ring_am.h"
#include "contraptions/effects/shaper.h"
#include "contraptions/effects/shaper_editor.h"
#include "contraptions/effects/sspat.h"
// The sequencers and the sample players.
#include "contraptions/generators/arpeggiator.h"
#include "contraptions/generators/bassline.h"
#include "contraptions/generators/bassline_editor.h"
#include "contraptions/generators/dl_granulator_editor.h"
#include "contraptions/generators/drums.h"
#include "contraptions/generators/loop_player.h"
#include "controls/patterned_scroll_box.h"
#include "engine/model/contraption_form_state.h"
#include "engine/model/patch_document.h"
#include "signal/property_table.h"

#include <QAbstractItemView>
#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Builds a headless document and a properties pane, creates contraptions one type at a time with
// their property values pushed away from the defaults, shows each editor and saves a grab of it as
// a PNG in the folder named on the command line. Every picture goes through Save, which reports a
// failed write on stderr and returns false. Each caller folds that into a running ok flag, with
// "&& ok" written last so one failure does not stop later pictures. The program exits 2 on a wrong
// argument count, 1 if the folder cannot be made or any picture failed, and 0 otherwise.
bool Save(const QPixmap& picture, const QDir& folder, const QString& name)
{
    // QPixmap::save picks the image format from the ".png" suffix, and filePath joins the name
    // onto the output folder.
    const bool saved = picture.save(folder.filePath(name + QStringLiteral(".png")));
    if (!saved)
        std::fprintf(stderr, "editor_gallery: cannot write %s.png\n", name.toLocal8Bit().constData());
    return saved;
}

bool SaveWindow(QWidget& window, const QDir& folder, const QString& name)
{
    // Showing the window and processing events first lets it lay out and paint before the grab;
    // without this a window that was never shown would grab blank or at the wrong size.
    window.show();
    QCoreApplication::processEvents();
    return Save(window.grab(), folder, name);
}

// Yields null when the form state's form is not a TContraptionForm; callers count a null form as a
// failed picture, and c must not be null.
TContraptionForm* EditorOf(PLContraption* c) { return dynamic_cast<TContraptionForm*>(c->GetFormState()->GetForm()); }

// The second set of effects and the Risset tones: each editor with values
// away from the defaults, and the waveshaper while the pointer rests on its
// bars with Shift held.
bool SaveSecondEffects(PLDocument& document, const QDir& folder)
{
    // Runs through Save only when form is non-null, so a missing editor counts as a failure
    // without trying to write a file.
    bool ok = true;
    for (const char* type : {"RingAM", "DigiGrunge", "Shaper", "SSpat", "RissetFilters", "RissetTones"}) {
        PLContraption* c = document.CreateContraption(type, "");
        MGPropertyTable* table = c->GetProcessor()->GetPropertyTable();
        for (int i = 0; i < table->GetPropertyCount(); ++i) {
            const MGPropertyInfo* info = table->GetPropertyInfo(i);
            MGProperty* p = table->GetProperty(i);
            // Only double properties with a non-empty range are moved; the fraction 0.3 + 0.05 *
            // (i % 8) stays between 0.3 and 0.65, so index 2 lands at 0.4 of the span and index 9
            // at 0.35.
            if (p->Kind() == MGDoubleKind && info->maximum > info->minimum)
                static_cast<MGDoubleProperty*>(p)->Set(info->minimum +
                                                       (info->maximum - info->minimum) * (0.3 + 0.05 * (i % 8)));
        }
        if (auto* ring = dynamic_cast<PLRingAM*>(c->GetProcessor()))
            ring->AM.Set(true);
        // The first eight weights fall off as 1, 1/2 … 1/8, and every later weight is zero.
        if (auto* shaper = dynamic_cast<PLShaper*>(c->GetProcessor()))
            for (int k = 0; k < PLShaper::WeightCount; ++k)
                shaper->Weight[k].Set(k < 8 ? 1.0 / (k + 1) : 0.0);
        if (auto* spat = dynamic_cast<PLSSpat*>(c->GetProcessor())) {
            // Five x,y pairs, given as one comma-separated string.
            spat->PathSegments.Set("0,0.7, -0.6,0.1, -0.3,-0.5, 0.4,-0.4, 0.6,0.3");
            spat->PathOriginX.Set(0.2);
            spat->PathOriginY.Set(-0.1);
            spat->PathRotation.Set(0.4);
            spat->PathScale.Set(0.8);
        }
        c->ShowForm();
        TContraptionForm* form = EditorOf(c);
        QCoreApplication::processEvents();
        // form is tested first so a null editor skips Save, and "&& ok" comes last so Save still
        // runs after an earlier failure.
        ok = form && Save(form->grab(), folder, QString::fromLatin1(type)) && ok;
        if (auto* shaper = dynamic_cast<TShaperForm*>(form)) {
            // Feeds the handler a pointer 20 pixels above the baseline over bar 6 with Shift held,
            // then saves a second picture of the same editor under "Shaper_shift".
            shaper->HarmonicsPaintBoxMouseMove(Qt::ShiftModifier, QPoint(shaper->BarX(6), shaper->Baseline() - 20));
            QCoreApplication::processEvents();
            ok = Save(form->grab(), folder, QStringLiteral("Shaper_shift")) && ok;
        }
        // Deleting each contraption before the next type is created keeps only one editor open at
        // a time.
        document.DeleteContraption(c);
    }
    return ok;
}

// The sequencers and the sample players with patterns, notes and files of
// their own (the files missing, so their marks show), and the bassline's
// transposition menu.
bool SaveSequencers(PLDocument& document, const QDir& folder)
{
    bool ok = true;
    for (const char* type : {"Bassline", "Drums", "Arpeggiator", "LoopPlayer"}) {
        PLContraption* c = document.CreateContraption(type, "");
        MGSignalProcessor* p = c->GetProcessor();
        if (auto* bass = dynamic_cast<PLBassline*>(p)) {
            bass->Volume.Set(0.8);
            bass->CutoffFreq.Set(0.3);
            bass->Resonance.Set(0.7);
            bass->Gates.Set(0xB5AD);
            bass->Accents.Set(0x1111);
            bass->Ties.Set(0x0606);
            // Sixteen notes split across two properties: Notes_0 gets the first eight and Notes_1
            // gets entries 8 to 15.
            const int notes[] = {36, 0, 48, 39, 36, 43, 0, 41, 36, 36, 51, 0, 46, 24, 36, 61};
            for (int i = 0; i < 8; ++i) {
                bass->Notes_0.Set(i, static_cast<std::int8_t>(notes[i]));
                bass->Notes_1.Set(i, static_cast<std::int8_t>(notes[i + 8]));
            }
            bass->Waveform.Set(1);
        } else if (auto* drums = dynamic_cast<PLDrums*>(p)) {
            drums->Volume.Set(0.9);
            // 0x88888888 is larger than the int32 maximum, so it is written unsigned and cast; the
            // other literals fit as they are.
            const std::int32_t gates[] = {0x11111111, 0x01010101, static_cast<std::int32_t>(0x88888888u), 0x22442244,
                                          0x00F000F0};
            for (int i = 0; i < PLDrums::VoiceCount; ++i) {
                drums->Volumes[static_cast<std::size_t>(i)].Set(0.2 + 0.15 * i);
                drums->Gates[static_cast<std::size_t>(i)].Set(gates[i]);
            }
            drums->File[0].Set("kick.wav");
            drums->File[2].Set("drums/hihats/closed_hat_01.wav");
            drums->Mutes[3].Set(true);
            drums->Gate0And1.Set(true);
        } else if (auto* arp = dynamic_cast<PLArpeggiator*>(p)) {
            arp->Volume.Set(0.6);
            arp->OscFeedback.Set(0.3);
            arp->Direction.Set(2);
            arp->Range.Set(2);
            arp->CycleTranspose.Set(7);
            arp->CycleLength.Set(16);
            arp->Notes.Set(0x891);  // 0, 4, 7, 11
            arp->Ties.Set(0x0F000F00);
            arp->Triggers.Set(0x7F7F7F7F);
        } else if (auto* loop = dynamic_cast<PLLoopPlayer*>(p)) {
            loop->File.Set("loops/breakbeat_140.wav");
            loop->BarCount.Set(2);
            loop->Phase.Set(-4);
        }
        c->ShowForm();
        TContraptionForm* form = EditorOf(c);
        QCoreApplication::processEvents();
        ok = form && Save(form->grab(), folder, QString::fromLatin1(type)) && ok;
        if (auto* bassForm = dynamic_cast<TBasslineForm*>(form)) {
            // Opens the transposition popup, grabs that popup rather than the editor, then hides
            // it so it does not sit over later windows.
            bassForm->TransposeButtonMouseDown();
            QCoreApplication::processEvents();
            ok = Save(bassForm->TransposePopup->grab(), folder, QStringLiteral("Bassline_transpose")) && ok;
            bassForm->TransposePopup->hide();
        }
        document.DeleteContraption(c);
    }
    return ok;
}

// The granular editors: every range over part of its span, the delay line
// frozen, a triplet grid and a sound file that is not there.
bool SaveGranularEditors(PLDocument& document, const QDir& folder)
{
    bool ok = true;
    for (const char* type : {"DLGranulator", "Nebuliser", "BubbleBlower"}) {
        PLContraption* c = document.CreateContraption(type, "");
        MGPropertyTable* table = c->GetProcessor()->GetPropertyTable();
        for (int i = 0; i < table->GetPropertyCount(); ++i) {
            const MGPropertyInfo* info = table->GetPropertyInfo(i);
            MGProperty* p = table->GetProperty(i);
            // Range properties get a low end at 0.2 to 0.32 of the span and a high end at 0.6 to
            // 0.8, so low stays below high; for index 7 that is 0.26 and 0.64.
            const double span = info->maximum - info->minimum;
            if (p->Kind() == MGDoubleKind)
                static_cast<MGDoubleProperty*>(p)->Set(info->minimum + span * (0.3 + 0.05 * (i % 8)));
            else if (p->Kind() == MGRangeKind)
                static_cast<MGRangeProperty*>(p)->Set(
                    static_cast<float>(info->minimum + span * (0.2 + 0.03 * (i % 5))),
                    static_cast<float>(info->minimum + span * (0.6 + 0.04 * (i % 6))));
        }
        // These two lookups are cast without checks, so each granular type must have
        // QuantizeClocks and MaxGrains; Freeze and File below are optional and checked by
        // dynamic_cast.
        static_cast<MGIntProperty*>(table->FindProperty("QuantizeClocks"))->Set(8);
        static_cast<MGIntProperty*>(table->FindProperty("MaxGrains"))->Set(12);
        if (auto* freeze = dynamic_cast<MGBoolProperty*>(table->FindProperty("Freeze")))
            freeze->Set(true);
        if (auto* file = dynamic_cast<MGCStringProperty*>(table->FindProperty("File")))
            file->Set("samples/grains.wav");
        c->ShowForm();
        TContraptionForm* form = EditorOf(c);
        QCoreApplication::processEvents();
        ok = form && Save(form->grab(), folder, QString::fromLatin1(type)) && ok;
        // The quantise list opened on "[none]".
        if (auto* list = form ? form->findChild<PLQuantizeComboBox*>() : nullptr) {
            list->setCurrentIndex(0);
            list->showPopup();
            QCoreApplication::processEvents();
            // The open list lives in its own top-level window, so the picture stacks the closed
            // box above it: a 120×22 box with a 140×200 list gives a 140×222 picture filled with
            // the window colour.
            QWidget* popup = list->view()->window();
            QPixmap picture(std::max(list->width(), popup->width()), list->height() + popup->height());
            picture.fill(form->palette().color(QPalette::Window));
            QPainter painter(&picture);
            painter.drawPixmap(0, 0, list->grab());
            painter.drawPixmap(0, list->height(), popup->grab());
            painter.end();
            // The popup is closed before the save, so it is gone whether or not the write
            // succeeds.
            list->hidePopup();
            ok = Save(picture, folder, QString::fromLatin1(type) + QStringLiteral("_quantise")) && ok;
        }
        document.DeleteContraption(c);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const TestHome testHome;
    if (argc != 2) {
        std::fprintf(stderr, "usage: editor_gallery <output folder>\n");
        return 2;
    }
    // The application object is built only after the argument check, so a usage error exits
    // without starting it.
    PLApplication app(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder.path()))
        return 1;
    bool ok = true;

    // Contraption types are created by name below, so the built-in types must be registered before
    // the first CreateContraption.
    PLRegisterBuiltinContraptionTypes();
    PLHeadlessDocumentDialogs dialogs;
    // The document keeps a pointer to dialogs, which is declared earlier and so outlives it.
    std::unique_ptr<PLDocument> document(PLDocument::CreateInstance(&dialogs, nullptr));
    TPatternedScrollBox pane;
    pane.SetTile(KVPaneTile());
    pane.horizontalScrollBar()->setSingleStep(10);
    pane.verticalScrollBar()->setSingleStep(10);
    pane.resize(700, 420);
    pane.show();
    // With the pane registered, ShowForm places editors in it, which the "pane" picture relies on.
    TContraptionForm::SetPropertiesPane(&pane);

    // Each editor alone, with values away from the defaults.
    const char* types[] = {"TestGen", "10Harmonics", "NastyReverb", "Crossfader", "M2Mixer", "M12Mixer",
                           "S3Mixer", "P2Mixer",     "P12Mixer",    "MGain",      "OGain"};
    for (const char* type : types) {
        PLContraption* c = document->CreateContraption(type, "");
        MGPropertyTable* table = c->GetProcessor()->GetPropertyTable();
        for (int i = 0; i < table->GetPropertyCount(); ++i) {
            const MGPropertyInfo* info = table->GetPropertyInfo(i);
            MGProperty* p = table->GetProperty(i);
            // Here the fraction is 0.2 + 0.07 * i with no wrap, so property 3 sits at 0.41 of its
            // span.
            if (p->Kind() == MGDoubleKind)
                static_cast<MGDoubleProperty*>(p)->Set(info->minimum +
                                                       (info->maximum - info->minimum) * (0.2 + 0.07 * i));
        }
        if (auto* harmonics = dynamic_cast<PLAdditive10*>(c->GetProcessor()))
            for (std::size_t k = 0; k < harmonics->Amp.size(); ++k)
                harmonics->Amp[k].Set(1.0 / static_cast<double>(k + 1));
        // Stores the current values as preset 2 before the editor opens.
        c->StorePreset(2);
        c->ShowForm();
        TContraptionForm* form = EditorOf(c);
        QCoreApplication::processEvents();
        ok = form && Save(form->grab(), folder, QString::fromLatin1(type)) && ok;
        document->DeleteContraption(c);
    }

    // The routing, equaliser and effect editors, with some gates on, a comb
    // off its note and the delay in semiquavers.
    {
        const char* effectTypes[] = {"4x4Matrix", "8x8Matrix", "MParaEQ", "Flanger", "Phaser", "5Combs", "SDelay"};
        for (const char* type : effectTypes) {
            PLContraption* c = document->CreateContraption(type, "");
            MGPropertyTable* table = c->GetProcessor()->GetPropertyTable();
            // Writes by the property's kind; it does not check the index, so each name passed to
            // it must exist on the type.
            auto set = [table](const char* name, double v) {
                MGProperty* p = table->GetProperty(table->IndexOfProperty(name));
                if (p->Kind() == MGBoolKind)
                    static_cast<MGBoolProperty*>(p)->Set(v != 0.0);
                else if (p->Kind() == MGIntKind)
                    static_cast<MGIntProperty*>(p)->Set(static_cast<std::int32_t>(v));
                else
                    static_cast<MGDoubleProperty*>(p)->Set(v);
            };
            for (const char* gate : {"Gate1_1", "Gate2_3", "Gate3_2", "Gate4_4", "Gate1_4"})
                if (table->IndexOfProperty(gate) >= 0)
                    set(gate, 1.0);
            // The second set of gates is applied only where Gate8_1 exists, while each of the
            // first five is checked on its own.
            if (table->IndexOfProperty("Gate8_1") >= 0)
                for (const char* gate : {"Gate5_5", "Gate6_7", "Gate7_6", "Gate8_1", "Gate8_8"})
                    set(gate, 1.0);
            if (std::string(type) == "MParaEQ") {
                set("HSGain", 6.0);
                set("BP1Gain", -12.0);
                set("BP2Bandwidth", 400.0);
                set("LSGain", 3.0);
            } else if (std::string(type) == "5Combs") {
                set("InputGain", 0.7);
                set("Frequency_1", 230.0);
                set("ReverbTime_3", 7.5);
            } else if (std::string(type) == "SDelay") {
                set("DelayUnits", 1);
                set("LeftDelay", 3);
                set("RightDelay", 4);
            }
            c->ShowForm();
            TContraptionForm* form = EditorOf(c);
            QCoreApplication::processEvents();
            ok = form && Save(form->grab(), folder, QString::fromLatin1(type)) && ok;
            document->DeleteContraption(c);
        }
    }
    ok = SaveSecondEffects(*document, folder) && ok;
    ok = SaveSequencers(*document, folder) && ok;
    ok = SaveGranularEditors(*document, folder) && ok;

    // Several editors placed by the pane, and a scrolled view of them.
    for (const char* type : {"TestGen", "MGain", "NastyReverb", "Crossfader", "P4Mixer", "10Harmonics"})
        document->CreateContraption(type, "")->ShowForm();
    QCoreApplication::processEvents();
    ok = Save(pane.grab(), folder, QStringLiteral("pane")) && ok;

    // The parameter menu of a knob, the value hint of a drag, the preset
    // menu, the set-value dialog and the note picker.
    TContraptionForm* gen = EditorOf(document->GetContraption(0));
    // An empty callback is enough here because the menu is only drawn, never chosen from.
    gen->ArmParameterMenu([] {}, true, 0, nullptr);
    gen->_PLParameterPopupMenu->popup(QPoint(100, 100));
    QCoreApplication::processEvents();
    ok = Save(gen->_PLParameterPopupMenu->grab(), folder, QStringLiteral("parameter_menu")) && ok;
    gen->_PLParameterPopupMenu->hide();

    PLValueHintWindow hint;
    // The two lines of the hint are split by "\r\n", and the width is sized for the widest text
    // expected rather than for this text.
    hint.ShowAt(QRect(100, 100, 35, 35), QStringLiteral("+12.04 dB\r\n-6.02 dB"),
                hint.TextWidth(QStringLiteral("+999.99 dB")));
    QCoreApplication::processEvents();
    ok = Save(hint.grab(), folder, QStringLiteral("value_hint")) && ok;
    hint.Hide();

    TPresetMenuForm presets;
    for (int n : {1, 2, 5, 7, 12, 20})
        presets.SetUsed(n, true);
    // The grab is queued before Popup is called, so it runs from the event loop once the menu is
    // up, and it hides the menu when done.
    QTimer::singleShot(0, &presets, [&] {
        QCoreApplication::processEvents();
        ok = Save(presets.grab(), folder, QStringLiteral("preset_menu")) && ok;
        presets.hide();
    });
    presets.Popup(200, 200);

    TSetValueForm setValue;
    PLContraption* gain = document->CreateContraption("MGain", "");
    MGPropertyTable* gainTable = gain->GetProcessor()->GetPropertyTable();
    // Sets the gain's first property before Prepare, so the dialog opens on 0.5.
    static_cast<MGDoubleProperty*>(gainTable->GetProperty(0))->Set(0.5);
    setValue.Prepare(gain, gainTable->GetPropertyInfo(0), gainTable->GetProperty(0));
    ok = SaveWindow(setValue, folder, QStringLiteral("set_value")) && ok;
    setValue.hide();

    // A range property: a two-thumb property of a small probe of our own.
    class RangeProbe final : public MGSignalProcessor {
    public:
        RangeProbe() : MGSignalProcessor(0, 0) {}
        MGPropertyTable* GetPropertyTable() override
        {
            // The class info is static and registered only once, but SetClassInfo binds it to this
            // probe's table on every call.
            static MGStaticPropertyTable::ClassInfo info;
            if (!info.registered) {
                info.AddProperty(&table, &band, "Band", &mgFrequencyUnits, 20.0, 2000.0, true);
                info.registered = true;
            }
            table.SetClassInfo(&info);
            return &table;
        }
        void Process() override {}
        MGRangeProperty band{110.0f, 880.0f};
        MGStaticPropertyTable table;
    } probe;
    // The dialog is given the gain contraption as owner but the probe's two-thumb property and its
    // info, which gives the range form of the dialog.
    setValue.Prepare(gain, probe.GetPropertyTable()->GetPropertyInfo(0), probe.GetPropertyTable()->GetProperty(0));
    ok = SaveWindow(setValue, folder, QStringLiteral("set_value_range")) && ok;
    setValue.hide();

    TPianoNotes picker;
    picker.Prepare(60, 36, 48);
    ok = SaveWindow(picker, folder, QStringLiteral("piano_notes")) && ok;
    picker.hide();

    // The pane is unregistered before the document and its editors go away.
    TContraptionForm::SetPropertiesPane(nullptr);
    // The explicit reset destroys the document and its forms while the pane, declared after it and
    // so destroyed before it by default, still exists.
    document.reset();
    return ok ? 0 : 1;
}
