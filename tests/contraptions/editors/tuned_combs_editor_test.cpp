#include "tests/contraptions/editors/patch_render_support.h"

#include "contraptions/effects/tuned_combs.h"
#include "contraptions/effects/tuned_combs_editor.h"
#include "controls/canvas.h"
#include "forms/note_text.h"
#include "forms/piano_notes.h"

#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

using TunedCombsEditorTest = RenderedEditorTest;

QColor Ink(const QWidget* w, QPalette::ColorRole role) { return w->palette().color(role); }
QColor System(const QWidget* w, KVSysColor c) { return KVSystemColor(w->palette(), c); }

// Whether the text inside a widget's frame is drawn in colour c: its
// darkest pixel (the text is the darkest thing there) has c's grey level.
::testing::AssertionResult DrawnIn(QWidget* w, const QColor& c)
{
    const QImage image = w->grab().toImage();
    int darkest = 255;
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    if (std::abs(darkest - qGray(c.rgb())) <= 0x30)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the darkest grey drawn is " << darkest << ", not " << qGray(c.rgb());
}

// Replaces an edit's text as one typed change, delivered through the
// application like every user event (so a raised error is shown).
void Type(QLineEdit* edit, const QString& text)
{
    QMetaObject::invokeMethod(
        edit, [edit, text] { edit->setText(text); }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
}

// A click on a note panel; the picker that opens is answered by `answer`.
void PickWith(TCombs5Form* form, int row, const std::function<void(TPianoNotes*)>& answer)
{
    QTimer::singleShot(0, [answer] {
        auto* picker = qobject_cast<TPianoNotes*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        answer(picker);
    });
    QLabel* panel = form->NotePanels[static_cast<std::size_t>(row)];
    Press(panel, QPoint(10, 10));
    Release(panel, QPoint(10, 10));
}

}  // namespace

TEST_F(TunedCombsEditorTest, EachRowShowsItsFrequencyAndNearestNote)
{
    PLContraption* combs = Make("5Combs");
    auto* form = Open<TCombs5Form>(combs);
    ASSERT_NE(form, nullptr);
    const char* texts[] = {"110.00", "220.00", "440.00", "880.00", "1760.00"};
    const char* notes[] = {"a3", "a4", "a5", "a6", "a7"};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(form->FrequencyEdits[k]->text(), QString::fromLatin1(texts[k]));
        EXPECT_EQ(form->NotePanels[k]->text(), QString::fromLatin1(notes[k]));
        EXPECT_TRUE(DrawnIn(form->NotePanels[k], System(form, KVSysColor::WindowText))) << k;
        EXPECT_EQ(form->FrequencySliders[k]->geometry(), QRect(12, 73 + 24 * static_cast<int>(k), 140, 20));
        EXPECT_EQ(form->NotePanels[k]->geometry(), QRect(205, 73 + 24 * static_cast<int>(k), 31, 21));
    }

    // A moved slider writes its comb's frequency, and its row follows.
    auto* p = static_cast<PL5Combs*>(combs->GetProcessor());
    Saved();
    KVDWSlider* slider = form->FrequencySliders[3];
    Press(slider, QPoint(70, 10));
    Move(slider, QPoint(60, 10));
    Release(slider, QPoint(60, 10));
    const double f = p->Frequency[3].Get();
    EXPECT_LT(f, 880.0);
    EXPECT_EQ(form->FrequencyEdits[3]->text(), QString::fromStdString(FormatFixed(f, 2)));
    bool exact = false;
    EXPECT_EQ(form->NotePanels[3]->text(), QString::fromStdString(NoteName(FrequencyToNoteExact(f, exact))));
    EXPECT_TRUE(DrawnIn(form->NotePanels[3], System(form, exact ? KVSysColor::WindowText : KVSysColor::GrayText)));
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(form->FrequencyEdits[2]->text(), QStringLiteral("440.00"));  // the other rows stay
}

TEST_F(TunedCombsEditorTest, ATypedFrequencyIsShownAsANoteOrRefused)
{
    PLContraption* combs = Make("5Combs");
    auto* p = static_cast<PL5Combs*>(combs->GetProcessor());
    auto* form = Open<TCombs5Form>(combs);
    QLineEdit* edit = form->FrequencyEdits[1];
    QLabel* panel = form->NotePanels[1];
    const struct {
        const char* typed;
        double frequency;  // Frequency_1 afterwards
        const char* note;  // the panel afterwards
        KVSysColor noteInk;
        KVSysColor editInk;
        const char* message;  // shown, or null
    } cases[] = {
        {"440", 440.0, "a5", KVSysColor::WindowText, KVSysColor::WindowText, nullptr},  // note 69, exact
        {"445", 445.0, "a5", KVSysColor::GrayText, KVSysColor::WindowText, nullptr},    // off the note
        {" 261.6256 ", 261.6256, "c5", KVSysColor::WindowText, KVSysColor::WindowText, nullptr},
        {"12", 261.6256, "c5", KVSysColor::WindowText, KVSysColor::GrayText, nullptr},  // below 16: greyed, ignored
        {"2000.5", 261.6256, "c5", KVSysColor::WindowText, KVSysColor::GrayText, nullptr},
        {"16", 16.0, "c1", KVSysColor::GrayText, KVSysColor::WindowText, nullptr},  // the slider's ends are in
        {"", 16.0, "c1", KVSysColor::GrayText, KVSysColor::WindowText, nullptr},    // nothing at all
        {"abc", 16.0, "c1", KVSysColor::GrayText, KVSysColor::WindowText, "'abc' is not a valid floating point value"},
        {"1,5", 16.0, "c1", KVSysColor::GrayText, KVSysColor::WindowText, "'1,5' is not a valid floating point value"},
    };
    for (const auto& c : cases) {
        combs->StorePreset(4);
        Saved();
        PLExceptionRecorder shown;
        Type(edit, QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(p->Frequency[1].Get(), c.frequency) << c.typed;
        EXPECT_EQ(panel->text(), QString::fromLatin1(c.note)) << c.typed;
        EXPECT_TRUE(DrawnIn(panel, System(form, c.noteInk))) << c.typed;
        EXPECT_EQ(Ink(edit, QPalette::Text), System(form, c.editInk)) << c.typed;
        if (c.message) {
            ASSERT_EQ(shown.Texts().size(), 1) << c.typed;
            EXPECT_EQ(shown.Texts()[0], QString::fromLatin1(c.message));
        } else {
            EXPECT_TRUE(shown.Texts().isEmpty()) << c.typed;
        }
        // A written frequency is an edit (the document marked, no current
        // preset) and moves the slider.
        const bool wrote = !c.message && c.editInk == KVSysColor::WindowText && *c.typed;
        EXPECT_EQ(document->IsModified(), wrote) << c.typed;
        EXPECT_EQ(combs->GetCurrentPreset(), wrote ? -1 : 4) << c.typed;
        if (wrote) {
            EXPECT_NEAR(form->FrequencySliders[1]->GetValue(), c.frequency, 1e-9 * c.frequency) << c.typed;
        }
    }
}

TEST_F(TunedCombsEditorTest, ANotePickedOnTheKeyboardTunesTheCombAndIsHeard)
{
    // c5 (261.63 Hz) into comb 1 alone, tuned to 110 Hz: far off its
    // resonances; tuned to c5 by the picker: on one.
    const double c5 = NoteFrequency(60);
    PLContraption* gen = Sine(c5, 0.02);
    PLContraption* combs = Make("5Combs");
    auto* p = static_cast<PL5Combs*>(combs->GetProcessor());
    p->InputGain.Set(1.0);
    for (int k = 1; k < 5; ++k)
        p->Gain[k].Set(0.0);
    document->Connect(gen, 0, combs, 0);
    document->Connect(combs, 0, out, 0);
    auto* form = Open<TCombs5Form>(combs);
    const std::size_t settled = 22050;
    const double off = Rms(RenderSeconds(1.5).left, settled);
    combs->StorePreset(0);
    Saved();

    // Cancelled: nothing changes. The picker offers keys 12 to 95 and starts
    // at the comb's note.
    PickWith(form, 0, [](TPianoNotes* picker) {
        EXPECT_EQ(picker->Keyboard->SelectedKey(), 45);  // a3, 110 Hz
        EXPECT_EQ(picker->Keyboard->BottomKey(), 12);
        EXPECT_EQ(picker->Keyboard->KeyRange(), 84);
        QTest::mouseClick(picker->Button1, Qt::LeftButton);
    });
    EXPECT_EQ(p->Frequency[0].Get(), 110.0);
    EXPECT_FALSE(document->IsModified());

    // Key 60 released: the frequency of c5, as a move of the row's slider.
    PickWith(form, 0, [](TPianoNotes* picker) {
        const QPoint onKey(picker->Keyboard->KeyLeft(60) + 2, picker->Keyboard->height() - 5);
        ASSERT_EQ(picker->Keyboard->KeyAt(onKey.x(), onKey.y()), 60);
        Press(picker->Keyboard, onKey);
        Release(picker->Keyboard, onKey);
    });
    EXPECT_EQ(p->Frequency[0].Get(), c5);
    EXPECT_EQ(form->FrequencyEdits[0]->text(), QStringLiteral("261.62"));
    EXPECT_EQ(form->NotePanels[0]->text(), QStringLiteral("c5"));
    EXPECT_TRUE(DrawnIn(form->NotePanels[0], System(form, KVSysColor::WindowText)));
    EXPECT_NEAR(form->FrequencySliders[0]->GetValue(), c5, 1e-9);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(combs->GetCurrentPreset(), -1);  // an edit of the slider

    const double on = Rms(RenderSeconds(1.5).left, settled);
    EXPECT_GT(on, 10.0 * off);
}
