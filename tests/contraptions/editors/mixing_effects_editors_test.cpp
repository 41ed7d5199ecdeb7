// The editors of the gate matrices, equalisers, flanger, phaser, tuned combs
// and stereo delay together: their sizes, and documents saved and read back
// with them open.
#include "tests/contraptions/editors/editors_test_support.h"

#include "contraptions/effects/flanger_phaser_editor.h"
#include "contraptions/effects/stereo_delay.h"
#include "contraptions/effects/stereo_delay_editor.h"
#include "contraptions/effects/tuned_combs_editor.h"
#include "contraptions/mixing/gate_matrices.h"
#include "contraptions/mixing/gate_matrices_editor.h"
#include "contraptions/mixing/parametric_eq_editor.h"

#include <QFile>
#include <QTest>

#include <functional>

namespace {

using MixingEffectsEditorsTest = EditorTest;

// An empty array when the file cannot be opened, so the check after saving also fails when no file
// was written.
QByteArray FileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST_F(MixingEffectsEditorsTest, EachOpensItsEditorOfItsSize)
{
    // Each row holds the type made, the size its editor must have, and a test that the opened
    // editor is of the expected class; both equaliser types share one editor class.
    const struct {
        const char* type;
        QSize size;  // the client area and the frame, rounded up to the grid
        std::function<bool(TContraptionForm*)> isForm;
    } cases[] = {
        {"4x4Matrix", {190, 130}, [](TContraptionForm* f) { return !!dynamic_cast<TF4x4MatrixForm*>(f); }},
        {"8x8Matrix", {180, 240}, [](TContraptionForm* f) { return !!dynamic_cast<TF8x8MatrixForm*>(f); }},
        {"MParaEQ", {190, 190}, [](TContraptionForm* f) { return !!dynamic_cast<TParaEQForm*>(f); }},
        {"SParaEQ", {190, 190}, [](TContraptionForm* f) { return !!dynamic_cast<TParaEQForm*>(f); }},
        {"Flanger", {220, 130}, [](TContraptionForm* f) { return !!dynamic_cast<TFlangerForm*>(f); }},
        {"Phaser", {220, 130}, [](TContraptionForm* f) { return !!dynamic_cast<TPhaserForm*>(f); }},
        {"5Combs", {540, 200}, [](TContraptionForm* f) { return !!dynamic_cast<TCombs5Form*>(f); }},
        {"SDelay", {170, 140}, [](TContraptionForm* f) { return !!dynamic_cast<TSDelayForm*>(f); }},
    };
    for (const auto& c : cases) {
        PLContraption* made = Make(c.type);
        EXPECT_TRUE(made->HasForm()) << c.type;
        TContraptionForm* form = Open(made);
        ASSERT_NE(form, nullptr) << c.type;
        EXPECT_TRUE(c.isForm(form)) << c.type;
        EXPECT_EQ(form->size(), c.size) << c.type;
        // Each contraption is deleted before the next is made, so the document holds one at a
        // time.
        document->DeleteContraption(made);
    }
}

TEST_F(MixingEffectsEditorsTest, ADocumentEditedThroughTheEditorsReadsBackByteForByte)
{
    PLContraption* matrix = Make("8x8Matrix");
    PLContraption* eq = Make("SParaEQ");
    PLContraption* flanger = Make("Flanger");
    PLContraption* phaser = Make("Phaser");
    PLContraption* combs = Make("5Combs");
    PLContraption* delay = Make("SDelay");
    // The six are chained, so the saved file holds the links as well as the values.
    document->Connect(matrix, 3, eq, 1);
    document->Connect(eq, 1, flanger, 0);
    document->Connect(flanger, 0, phaser, 0);
    document->Connect(phaser, 0, combs, 0);
    document->Connect(combs, 0, delay, 1);

    auto* m = Open<TF8x8MatrixForm>(matrix);
    // A click on cell (6, 2), shifted by the grid's edge width on both axes; it is read back below
    // as GateOn(2, 6).
    QTest::mouseClick(m->GatesDrawGrid, Qt::LeftButton, {},
                      m->GatesDrawGrid->CellRect(6, 2).center() + QPoint(TDrawGrid::EdgeWidth, TDrawGrid::EdgeWidth));
    TurnKnob(Open<TParaEQForm>(eq)->bp2GainKnob, -20);
    auto* fl = Open<TFlangerForm>(flanger);
    // A drag on the feedback slider from x 70 to x 40.
    Press(fl->FeedbackSlider, QPoint(70, 10));
    Move(fl->FeedbackSlider, QPoint(40, 10));
    Release(fl->FeedbackSlider, QPoint(40, 10));
    // The phaser's editor is only opened, not edited, yet it must open again after the read.
    ASSERT_NE(Open<TPhaserForm>(phaser), nullptr);
    auto* cf = Open<TCombs5Form>(combs);
    cf->FrequencyEdits[2]->selectAll();
    QTest::keyClicks(cf->FrequencyEdits[2], QStringLiteral("445"));
    auto* df = Open<TSDelayForm>(delay);
    // Down in the units list moves the units to index 1, as the next check asserts.
    QTest::keyClick(df->UnitsComboBox, Qt::Key_Down);
    ASSERT_EQ(static_cast<PLSDelay*>(delay->GetProcessor())->DelayUnits.Get(), 1);
    ASSERT_TRUE(document->IsModified());

    ASSERT_TRUE(document->Save());
    const QByteArray saved = FileBytes(path);
    ASSERT_FALSE(saved.isEmpty());
    // The document is read back from the file it was saved to; its six contraptions must come back
    // with their editors open.
    ASSERT_TRUE(document->OpenFile(path.c_str()));
    ASSERT_EQ(document->GetContraptionCount(), 6);
    // Every editor is open again, showing what was saved.
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(FormOf(document->GetContraption(i)), nullptr) << i;
    auto* m2 = dynamic_cast<TF8x8MatrixForm*>(FormOf(document->GetContraption(0)));
    ASSERT_NE(m2, nullptr);
    EXPECT_TRUE(m2->GateOn(2, 6));
    auto* c2 = dynamic_cast<TCombs5Form*>(FormOf(document->GetContraption(4)));
    ASSERT_NE(c2, nullptr);
    // The 445 that was typed comes back shown with two decimals.
    EXPECT_EQ(c2->FrequencyEdits[2]->text(), QStringLiteral("445.00"));
    auto* d2 = dynamic_cast<TSDelayForm*>(FormOf(document->GetContraption(5)));
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(d2->UnitsComboBox->currentIndex(), 1);
    // The left delay box's maximum is 32 with the units restored to index 1.
    EXPECT_EQ(d2->LeftDelayNumberEdit->Max(), 32.0);

    // Written again to a second file, the document read back must give the very bytes first saved,
    // so a save and a read lose or reorder nothing.
    const std::string again = QDir(folder.path()).filePath(QStringLiteral("again.plh")).toStdString();
    ASSERT_TRUE(document->Write(again.c_str()));
    EXPECT_EQ(FileBytes(again), saved);
}
