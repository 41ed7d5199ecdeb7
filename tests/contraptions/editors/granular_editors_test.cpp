// The editors of the granular types: every control drives its own property,
// the quantise list's items and what choosing one marks, freezing the delay
// line from the editor, and the sound-file granulator's file: chosen through
// the sound-file dialog, loaded, and marked when it is missing or cannot be
// read.

#include "tests/contraptions/editors/patch_render_support.h"

#include "contraptions/generators/bubble_blower.h"
#include "contraptions/generators/bubble_blower_editor.h"
#include "contraptions/generators/dl_granulator.h"
#include "contraptions/generators/dl_granulator_editor.h"
#include "contraptions/generators/nebuliser_editor.h"
#include "soundfile/sound_file_paths.h"
#include "soundfile/wave_out_file.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFontMetrics>
#include <QStyleOptionComboBox>
#include <QTest>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using GranularEditorTest = RenderedEditorTest;

// The text form of every property of a contraption, in table order.
std::vector<std::string> PropertyTexts(PLContraption* c)
{
    MGPropertyTable* table = c->GetProcessor()->GetPropertyTable();
    std::vector<std::string> texts;
    for (int i = 0; i < table->GetPropertyCount(); ++i) {
        std::ostringstream os;
        table->GetProperty(i)->Write(os);
        texts.push_back(os.str());
    }
    return texts;
}

// Every double and range property at the low end of its range, so that a
// drag upward moves each slider.
void EveryValueAtItsMinimum(PLContraption* c)
{
    MGPropertyTable* table = c->GetProcessor()->GetPropertyTable();
    for (int i = 0; i < table->GetPropertyCount(); ++i) {
        const MGPropertyInfo* info = table->GetPropertyInfo(i);
        MGProperty* p = table->GetProperty(i);
        if (p->Kind() == MGDoubleKind)
            static_cast<MGDoubleProperty*>(p)->Set(info->minimum);
        else if (p->Kind() == MGRangeKind)
            static_cast<MGRangeProperty*>(p)->Set(static_cast<float>(info->minimum), static_cast<float>(info->minimum));
    }
}

// A range slider dragged 20 pixels up from its middle (both thumbs at the
// bottom, so the press takes neither and the drag moves both).
void DragRange(KVRangeSlider* slider)
{
    const QPoint from(slider->width() / 2, slider->height() / 2);
    Press(slider, from);
    Move(slider, from - QPoint(0, 20));
    Release(slider, from - QPoint(0, 20));
}

// A control of an editor and what the user does with it.
struct Drive {
    QWidget* control;
    const char* property;
};

void DriveControl(QWidget* control)
{
    if (auto* range = qobject_cast<KVRangeSlider*>(control)) {
        DragRange(range);
    } else if (auto* slider = qobject_cast<KVDWSlider*>(control)) {
        DragSlider(slider);
    } else if (auto* edit = qobject_cast<KVNumberEdit*>(control)) {
        edit->Edit()->selectAll();
        QTest::keyClicks(edit->Edit(), QStringLiteral("7"));
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    }
}

// The user drives each control in turn: exactly its own property changes.
void ExpectEachControlDrivesItsProperty(PLContraption* c, const std::vector<Drive>& drives)
{
    MGPropertyTable* table = c->GetProcessor()->GetPropertyTable();
    for (const Drive& d : drives) {
        const int index = table->IndexOfProperty(d.property);
        ASSERT_GE(index, 0) << d.property;
        const std::vector<std::string> before = PropertyTexts(c);
        DriveControl(d.control);
        const std::vector<std::string> after = PropertyTexts(c);
        for (int i = 0; i < table->GetPropertyCount(); ++i)
            EXPECT_EQ(before[i] != after[i], i == index)
                << c->GetMaker()->GetTypeName() << ": driving the control of " << d.property << " changed "
                << table->GetPropertyInfo(i)->name << " from " << before[i] << " to " << after[i];
    }
}

// The quantise list's items, in order, and the clock ticks they stand for.
const std::vector<std::pair<QString, int>> QuantizeItems = {
    {"[none]", 0}, {"1", 96},   {"1/2", 48}, {"1/2t", 32}, {"1/4", 24}, {"1/4t", 16},
    {"1/8", 12},   {"1/8t", 8}, {"1/16", 6}, {"1/16t", 4}, {"1/32", 3}, {"1/32t", 2},
};

// A stereo 16-bit WAVE file of a 441 Hz sine, seconds long.
QString SineWave(const QString& path, double seconds)
{
    const auto frames = static_cast<std::uint32_t>(seconds * 44100.0);
    PLWaveOutFile file(path.toLocal8Bit().constData(), 44100, 2, true);
    std::vector<short> samples(2 * static_cast<std::size_t>(frames));
    for (std::uint32_t i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = static_cast<short>(16000.0 * std::sin(i * 2.0 * M_PI * 441.0 / 44100.0));
    file.Write(samples.data(), frames);
    EXPECT_TRUE(file.Close());
    return path;
}

// Lets the editor's timers run until its file mark is `icon` (at most 2 s).
void WaitForIcon(TBubbleBlowerForm* form, const QString& icon)
{
    for (int i = 0; i < 200 && form->FileIconName() != icon; ++i)
        QTest::qWait(10);
    EXPECT_EQ(form->FileIconName(), icon);
}

// The sound-file folders, restored at the end of a test.
class SoundfileFolders {
public:
    SoundfileFolders() : saved(*SoundfileDirectoryList()) {}
    ~SoundfileFolders() { SetSoundfileDirectoryList(saved); }

private:
    std::vector<std::string> saved;
};

}  // namespace

TEST_F(GranularEditorTest, EachEditorHasItsSizeAndEachControlDrivesItsOwnProperty)
{
    {
        PLContraption* c = Make("DLGranulator");
        EveryValueAtItsMinimum(c);
        auto* f = Open<TDLGranulatorForm>(c);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->size(), QSize(480, 180));  // 472 x 173 and the frame, on the grid
        EXPECT_EQ(f->GDurSlider->geometry(), QRect(356, 33, 35, 111));
        EXPECT_TRUE(f->MaxGrainsNumberEdit->EditTabStop());
        ExpectEachControlDrivesItsProperty(c,
                                           {{f->InputGainSlider, "InputGain"},
                                            {f->AmpSlider, "Amplitude"},
                                            {f->PanSlider, "Panning"},
                                            {f->DelaySlider, "DelayTime"},
                                            {f->FeedbackSlider, "Feedback"},
                                            {f->MixSlider, "WetDryMix"},
                                            {f->PitchSlider, "PitchScaler"},
                                            {f->IOTSlider, "InteronsetTime"},
                                            {f->QuantSlider, "QuantizeAmount"},
                                            {f->GDurSlider, "GrainDuration"},
                                            {f->TrapFactSlider, "AttDecRatio"},
                                            {f->SkewSlider, "GrainSkew"},
                                            {f->FreezeCheckBox, "Freeze"},
                                            {f->MaxGrainsNumberEdit, "MaxGrains"}});
    }
    {
        PLContraption* c = Make("Nebuliser");
        EveryValueAtItsMinimum(c);
        auto* f = Open<TNebuliserForm>(c);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->size(), QSize(570, 180));  // 557 x 170
        EXPECT_EQ(f->GDurSlider->geometry(), QRect(356, 34, 35, 111));
        ExpectEachControlDrivesItsProperty(c,
                                           {{f->InputGainSlider, "InputGain"},
                                            {f->DelaySlider, "DelayTime"},
                                            {f->GDurSlider, "GrainDuration"},
                                            {f->FreezeCheckBox, "Freeze"},
                                            {f->FilterFrequencySlider, "FilterFrequency"},
                                            {f->FilterQSlider, "FilterQ"},
                                            {f->MaxGrainsNumberEdit, "MaxGrains"}});
    }
    {
        PLContraption* c = Make("BubbleBlower");
        EveryValueAtItsMinimum(c);
        auto* f = Open<TBubbleBlowerForm>(c);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->size(), QSize(370, 210));  // 362 x 202
        EXPECT_EQ(f->FileOpenButton->toolTip(), "Select File");
        ExpectEachControlDrivesItsProperty(c,
                                           {{f->AmpSlider, "Amplitude"},
                                            {f->PanSlider, "Panning"},
                                            {f->DelaySlider, "Inskip"},
                                            {f->PitchSlider, "PitchScaler"},
                                            {f->DensitySlider, "Density"},
                                            {f->QuantSlider, "QuantizeAmount"},
                                            {f->GDurSlider, "GrainDuration"},
                                            {f->TrapFactSlider, "AttDecRatio"},
                                            {f->SkewSlider, "GrainSkew"},
                                            {f->MaxGrainsNumberEdit, "MaxGrains"}});
    }
}

TEST_F(GranularEditorTest, TheQuantiseListSetsTheGridAndMarksTheDocument)
{
    struct Case {
        const char* type;
    };
    for (const Case& t : {Case{"DLGranulator"}, Case{"Nebuliser"}, Case{"BubbleBlower"}}) {
        PLContraption* c = Make(t.type);
        c->StorePreset(4);
        c->RecallPreset(4);
        TContraptionForm* form = Open(c);
        PLQuantizeComboBox* list = form->findChild<PLQuantizeComboBox*>();
        ASSERT_NE(list, nullptr) << t.type;
        ASSERT_EQ(list->count(), static_cast<int>(QuantizeItems.size())) << t.type;
        for (int i = 0; i < list->count(); ++i)
            EXPECT_EQ(list->itemText(i), QuantizeItems[i].first) << t.type;
        EXPECT_EQ(list->currentText(), "1/4") << t.type;  // QuantizeClocks 24

        // The user steps through the closed list from its first item.
        list->setFocus();
        for (int i = 0; i < list->count(); ++i) {
            Saved();
            QTest::keyClick(list, i == 0 ? Qt::Key_Home : Qt::Key_Down);
            EXPECT_EQ(list->currentIndex(), i) << t.type;
            EXPECT_EQ(ValueOf(c, "QuantizeClocks"), QuantizeItems[i].second) << t.type << " " << i;
            EXPECT_TRUE(document->IsModified()) << t.type << " " << i;
            // An edit of a control: no current preset.
            EXPECT_EQ(c->GetCurrentPreset(), -1) << t.type;
            EXPECT_EQ(form->PresetCaption(), "--") << t.type;
        }

        // Every item shows whole in the closed box beside the button and in
        // the opened list, and the widened box keeps clear of its neighbours.
        QStyleOptionComboBox option;
        option.initFrom(list);
        const QRect field =
            list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        list->showPopup();
        const int shownInList = list->view()->viewport()->width();
        list->hidePopup();
        for (int i = 0; i < list->count(); ++i) {
            const int w = list->fontMetrics().horizontalAdvance(list->itemText(i));
            EXPECT_GE(field.width(), w + 2) << t.type << " " << list->itemText(i).toStdString();
            EXPECT_GE(shownInList, w + 2) << t.type << " " << list->itemText(i).toStdString();
        }
        for (QWidget* other : list->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != list && other->isVisible()) {
                EXPECT_FALSE(other->geometry().intersects(list->geometry()))
                    << t.type << " " << other->metaObject()->className();
            }
        }

        // Set elsewhere: the list shows the value's item, and a value no
        // item has leaves it as it was.
        SetValue(c, "QuantizeClocks", 8);
        Saved();
        form->RefreshBindings(true);
        EXPECT_EQ(list->currentText(), "1/8t") << t.type;
        SetValue(c, "QuantizeClocks", 5);
        form->RefreshBindings(true);
        EXPECT_EQ(list->currentText(), "1/8t") << t.type;
        EXPECT_EQ(ValueOf(c, "QuantizeClocks"), 5) << t.type;  // showing it wrote nothing back
        EXPECT_FALSE(document->IsModified()) << t.type;
        document->DeleteContraption(c);
    }
}

TEST_F(GranularEditorTest, FreezeFromTheEditorKeepsTheGrainsPlayingTheFrozenLine)
{
    for (const char* type : {"DLGranulator", "Nebuliser"}) {
        PLContraption* gen = Sine(441.0, 0.5);
        PLContraption* grains = Make(type);
        // Grains read 200 to 300 ms back, so they play what came in.
        MGPropertyTable* table = grains->GetProcessor()->GetPropertyTable();
        static_cast<MGRangeProperty*>(table->FindProperty("DelayTime"))->Set(200.0f, 300.0f);
        if (std::string(type) == "Nebuliser")  // narrow bands around the sine
            static_cast<MGRangeProperty*>(table->FindProperty("FilterFrequency"))->Set(441.0f, 441.0f);
        document->Connect(gen, 0, grains, 0);
        document->Connect(grains, 0, out, 0);
        document->Connect(grains, 1, out, 1);
        auto* form = dynamic_cast<TGrainDelayForm*>(Open(grains));
        ASSERT_NE(form, nullptr) << type;
        RenderSeconds(0.5);

        // Frozen, with the input gone: the grains keep playing the sine.
        QTest::mouseClick(form->FreezeCheckBox, Qt::LeftButton, {}, QPoint(5, 8));
        EXPECT_TRUE(ValueOf(grains, "Freeze")) << type;
        SetValue(gen, "Amplitude", 0.0);
        const PLRendered frozen = RenderSeconds(1.5);
        EXPECT_GT(Rms(frozen.left, 44100) + Rms(frozen.right, 44100), 0.05) << type;

        // Freeze is not part of a preset: recalling one stored unfrozen
        // leaves the line frozen and the box checked.
        QTest::mouseClick(form->FreezeCheckBox, Qt::LeftButton, {}, QPoint(5, 8));
        grains->StorePreset(0);
        QTest::mouseClick(form->FreezeCheckBox, Qt::LeftButton, {}, QPoint(5, 8));
        grains->RecallPreset(0);
        form->RefreshBindings(true);
        EXPECT_TRUE(form->FreezeCheckBox->isChecked()) << type;
        EXPECT_TRUE(ValueOf(grains, "Freeze")) << type;

        // Unfrozen, silence comes in and the grains fall silent.
        QTest::mouseClick(form->FreezeCheckBox, Qt::LeftButton, {}, QPoint(5, 8));
        EXPECT_FALSE(ValueOf(grains, "Freeze")) << type;
        const PLRendered thawed = RenderSeconds(1.0);
        EXPECT_LT(Rms(thawed.left, 22050) + Rms(thawed.right, 22050), 1e-3) << type;
        document->DeleteContraption(grains);
        document->DeleteContraption(gen);
    }
}

TEST_F(GranularEditorTest, AFileChosenInTheDialogIsStoredLoadedAndPlayed)
{
    const SoundfileFolders folders;
    const QString dir = QDir(folder.path()).absolutePath();
    SetSoundfileDirectoryList({dir.toStdString() + "/"});
    const QString wave = SineWave(dir + "/grains.wav", 1.0);
    PLContraption* bubbles = Make("BubbleBlower");
    auto* p = static_cast<PLBubbleBlower*>(bubbles->GetProcessor());
    document->Connect(bubbles, 0, out, 0);
    document->Connect(bubbles, 1, out, 1);
    auto* form = Open<TBubbleBlowerForm>(bubbles);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->FileNameLabel->text().isEmpty());
    EXPECT_EQ(form->FileIconName(), "ZBLANK");
    Saved();

    // The user types the file's name into the dialog and presses Return.
    QString title;
    QString opened;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        opened = dialog->directory().absolutePath();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, QStringLiteral("grains.wav"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    SetSoundfileDialogDirectory((dir + "/x.wav").toUtf8().constData());
    QTest::mouseClick(form->FileOpenButton, Qt::LeftButton);
    EXPECT_EQ(title, "Select a Soundfile...");
    EXPECT_EQ(opened, dir);                     // the sound-file dialog folder
    EXPECT_STREQ(p->File.Get(), "grains.wav");  // relative to the sound-file folder
    EXPECT_EQ(form->FileNameLabel->text(), "grains.wav");
    EXPECT_EQ(form->FileIconName(), "SMALLWAVEFILE");
    EXPECT_EQ(QString::fromUtf8(GetSoundfileDialogDirectory()), dir);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(bubbles->GetCurrentPreset(), -1);

    // The next block loads it, and grains of it play.
    const PLRendered r = RenderSeconds(0.5);
    EXPECT_EQ(p->LoadState(), PLSoundfileLoad::Loaded);
    EXPECT_EQ(p->FrameCount(), 44100u);
    EXPECT_TRUE(p->IsStereo());
    EXPECT_GT(Rms(r.left, 0) + Rms(r.right, 0), 0.05);
    WaitForIcon(form, "SMALLWAVEFILE");

    // Opened again, the dialog starts at the file; cancelled, nothing changes.
    Saved();
    QString selected;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        selected = dialog->selectedFiles().value(0);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(form->FileOpenButton, Qt::LeftButton);
    EXPECT_EQ(selected, wave);
    EXPECT_STREQ(p->File.Get(), "grains.wav");
    EXPECT_FALSE(document->IsModified());
}

TEST_F(GranularEditorTest, AFileThatIsMissingOrCannotBeReadIsMarked)
{
    const SoundfileFolders folders;
    SetSoundfileDirectoryList({});
    const QString dir = QDir(folder.path()).absolutePath();
    QFile text(dir + "/notes.wav");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("RIFF but no sound at all");
    text.close();
    const QString deep = dir + "/a folder with a long name/another folder with a long name/gone.wav";
    struct Case {
        QString file;
        const char* before;  // the mark before the processor takes the name up
        bool shortened;      // the name is too long for the label
    } cases[] = {
        {deep, "SMALLEXCLAMATION", true},           // no such file
        {text.fileName(), "SMALLWAVEFILE", false},  // a file, but no WAVE: only the load tells
    };
    for (const Case& c : cases) {
        PLContraption* bubbles = Make("BubbleBlower");
        auto* p = static_cast<PLBubbleBlower*>(bubbles->GetProcessor());
        p->File.Set(c.file.toUtf8().constData());  // as a document sets it
        document->Connect(bubbles, 0, out, 0);
        auto* form = Open<TBubbleBlowerForm>(bubbles);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->FileIconName(), c.before) << c.file.toStdString();
        // The name fits the label's 270 pixels, its end shown.
        const QString shown = form->FileNameLabel->text();
        EXPECT_LE(QFontMetrics(form->FileNameLabel->font()).horizontalAdvance(shown), 270);
        EXPECT_TRUE(shown.endsWith(QFileInfo(c.file).fileName())) << shown.toStdString();
        EXPECT_EQ(shown != c.file, c.shortened) << shown.toStdString();

        const PLRendered r = RenderSeconds(0.1);
        EXPECT_NE(p->LoadState(), PLSoundfileLoad::Loaded);
        EXPECT_EQ(Rms(r.left, 0), 0.0);
        WaitForIcon(form, "SMALLEXCLAMATION");
        document->DeleteContraption(bubbles);
    }
}
