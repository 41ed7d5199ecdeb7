// What a typed box of an editor stores: the user types into the shown box
// key by key and finishes with Return (or by clicking elsewhere); the
// box then shows what the property holds, and the saved document holds it
// too.

#include "tests/contraptions/editors/editors_test_support.h"

#include "contraptions/effects/tuned_combs_editor.h"
#include "contraptions/generators/additive10_editor.h"
#include "contraptions/generators/arpeggiator_editor.h"
#include "contraptions/generators/loop_player_editor.h"
#include "contraptions/generators/test_signal_generator_editor.h"
#include "contraptions/mixing/gate_matrices_editor.h"
#include "controls/canvas.h"
#include "forms/application.h"

#include <QPointer>
#include <QTest>

#include <functional>
#include <string>

namespace {

using TypedValuesEditorTest = EditorTest;

// How the typing ends: Return, Tab to the next control, or a click into
// another box of the editor.
enum class Finish { Return, Tab, Click };

// The box of an opened editor that a row types into, and another box of
// the editor that a click moves the focus to (none where the editor has
// no other).
struct Boxes {
    QLineEdit* typed;
    QWidget* other;
};

}  // namespace

TEST_F(TypedValuesEditorTest, WhatABoxShowsOnceTypedIsWhatIsStoredAndSaved)
{
    auto combs = [](PLContraption* c) {
        auto* f = Open<TCombs5Form>(c);
        return Boxes{f->FrequencyEdits[0], f->FrequencyEdits[1]};
    };
    auto harmonics = [](PLContraption* c) {
        auto* f = Open<TAdditive10Form>(c);
        return Boxes{f->FrequencyEdit, nullptr};
    };
    auto testGen = [](PLContraption* c) {
        auto* f = Open<TTestGenForm>(c);
        return Boxes{f->FrequencyEdit->Edit(), nullptr};
    };
    auto fade = [](PLContraption* c) {
        auto* f = Open<TGateMatrixForm>(c);
        return Boxes{f->FadeTimeEdit->Edit(), nullptr};
    };
    auto cycle = [](PLContraption* c) {
        auto* f = Open<TArpeggiatorForm>(c);
        return Boxes{f->CycleLengthEdit->Edit(), nullptr};
    };
    auto phase = [](PLContraption* c) {
        auto* f = Open<TLoopPlayerForm>(c);
        return Boxes{f->PhaseNumberEdit->Edit(), f->BarsNumberEdit->Edit()};
    };
    const struct {
        const char* type;
        std::function<Boxes(PLContraption*)> open;
        const char* property;
        const char* typed;
        Finish finish;
        double stored;      // afterwards, and in the saved document
        const char* shown;  // in the box afterwards
    } cases[] = {
        // The comb's row 1: 16 .. 2000 Hz.
        {"5Combs", combs, "Frequency_0", "5000", Finish::Return, 2000.0, "2000.00"},
        {"5Combs", combs, "Frequency_0", "5", Finish::Return, 16.0, "16.00"},
        {"5Combs", combs, "Frequency_0", "5000", Finish::Click, 2000.0, "2000.00"},
        {"5Combs", combs, "Frequency_0", "7", Finish::Tab, 16.0, "16.00"},
        {"5Combs", combs, "Frequency_0", "440.125", Finish::Return, 440.125, "440.125"},
        {"5Combs", combs, "Frequency_0", "", Finish::Return, 110.0, "110.00"},
        {"5Combs", combs, "Frequency_0", "12q", Finish::Return, 110.0, "110.00"},
        // The additive oscillator's fundamental: 20 .. 2000 Hz.
        {"10Harmonics", harmonics, "Frequency", "5000", Finish::Return, 2000.0, "2000"},
        {"10Harmonics", harmonics, "Frequency", "3", Finish::Tab, 20.0, "20"},
        {"10Harmonics", harmonics, "Frequency", "", Finish::Return, 100.0, "100"},
        // Number edits: the test generator's frequency, 10 .. 20000 Hz; a
        // gate matrix's fade time, 0 .. 100000 ms; the arpeggiator's cycle,
        // 0 .. 1024 steps; the loop player's phase, -512 .. 512 steps.
        {"TestGen", testGen, "Frequency", "50000", Finish::Return, 20000.0, "20000.0"},
        {"TestGen", testGen, "Frequency", "", Finish::Tab, 440.0, "440.0"},
        {"4x4Matrix", fade, "FadeTime", "250000", Finish::Return, 100000.0, "100000.0"},
        {"Arpeggiator", cycle, "CycleLength", "5000", Finish::Return, 1024.0, "1024"},
        {"LoopPlayer", phase, "Phase", "-999", Finish::Return, -512.0, "-512"},
        {"LoopPlayer", phase, "Phase", "900", Finish::Click, 512.0, "512"},
        {"4x4Matrix", fade, "FadeTime", "12", Finish::Tab, 12.0, "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " typed \"" + c.typed + "\"");
        document->Clear();
        PLContraption* contraption = Make(c.type);
        ASSERT_NE(contraption, nullptr);
        const std::string name = contraption->GetName();
        const Boxes boxes = c.open(contraption);
        ASSERT_NE(boxes.typed, nullptr);
        const double before = ValueOf(contraption, c.property);
        contraption->StorePreset(3);
        Saved();

        PLExceptionRecorder shown;  // text that is no number is reported as it is typed
        QTest::mouseClick(boxes.typed, Qt::LeftButton);
        ASSERT_TRUE(boxes.typed->hasFocus());
        QTest::keyClick(boxes.typed, Qt::Key_Home);
        QTest::keyClick(boxes.typed, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(boxes.typed, Qt::Key_Backspace);
        QTest::keyClicks(boxes.typed, QString::fromLatin1(c.typed));
        if (c.finish == Finish::Return) {
            QTest::keyClick(boxes.typed, Qt::Key_Return);
        } else {
            if (c.finish == Finish::Tab)
                QTest::keyClick(boxes.typed, Qt::Key_Tab);
            else
                QTest::mouseClick(boxes.other, Qt::LeftButton, {}, QPoint(5, 5));
            EXPECT_FALSE(boxes.typed->hasFocus());
        }

        EXPECT_EQ(ValueOf(contraption, c.property), c.stored);
        EXPECT_EQ(boxes.typed->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(boxes.typed->palette().color(QPalette::Text),
                  KVSystemColor(boxes.typed->palette(), KVSysColor::WindowText));
        EXPECT_EQ(document->IsModified(), c.stored != before);
        EXPECT_EQ(contraption->GetCurrentPreset(), c.stored != before ? -1 : 3);

        // Saved and opened again, the document holds what the box showed.
        Saved();
        ASSERT_TRUE(document->OpenFile(path.c_str()));
        ASSERT_EQ(document->GetContraptionCount(), 1);
        EXPECT_EQ(document->GetContraption(0)->GetName(), name);
        EXPECT_EQ(ValueOf(document->GetContraption(0), c.property), c.stored);
    }
}

// A value typed and left by closing the editor is taken as the typing
// ends: kept to the range, and saved so.
TEST_F(TypedValuesEditorTest, ClosingTheEditorEndsTheTyping)
{
    PLContraption* combs = Make("5Combs");
    auto* form = Open<TCombs5Form>(combs);
    ASSERT_NE(form, nullptr);
    QPointer<TCombs5Form> alive(form);
    Saved();
    QLineEdit* box = form->FrequencyEdits[2];
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClicks(box, QStringLiteral("9000"));
    QTest::mouseClick(form->_PLCloseButton, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(ValueOf(combs, "Frequency_2"), 2000.0);
    Saved();
    ASSERT_TRUE(document->OpenFile(path.c_str()));
    EXPECT_EQ(ValueOf(document->GetContraption(0), "Frequency_2"), 2000.0);
}
