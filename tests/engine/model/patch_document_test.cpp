/*
 * Tests the patch document: its tempo and clock, creating, connecting and deleting contraptions,
 * and the input and output slots they take in the I/O contraption pool. Each test works on the
 * fixture's document with its Make helper and scripted dialogs. Saving through SaveAs first leaves
 * a document that is not modified, so a later IsModified shows whether a call changed it.
 * Deletions are observed through ProbeProcessor's static deleted pointer, which points at the list
 * here only while a test watches.
 */
#include "tests/engine/engine_test_support.h"

#include "engine/io/aux_contraptions.h"

#include <thread>

namespace {

using PatchDocumentTest = DocumentFixture;

// Names of deleted Probe processors, in order, while ProbeProcessor::deleted points here.
std::vector<std::string> deleted;

}  // namespace

TEST_F(PatchDocumentTest, ClockAndTempo)
{
    EXPECT_EQ(document->GetContraptionCount(), 0);
    EXPECT_EQ(document->GetTempo(), 120.0);
    // Tempo times samples per tick stays 110250: 120 × 918.75, 60 × 1837.5 and 110.25 × 1000.
    EXPECT_EQ(document->GetSamplesPerTick(), 918.75);
    EXPECT_EQ(document->GetClockPosition(), 0.0);
    EXPECT_FALSE(document->IsClockRunning());

    document->SetTempo(60);
    EXPECT_EQ(document->GetSamplesPerTick(), 1837.5);
    EXPECT_NEAR(document->GetTempo(), 60.0, 1e-12);
    document->SetSamplesPerTick(1000);
    EXPECT_EQ(document->GetTempo(), 110.25);

    document->SetTempo(120);
    document->ProcessBlock();
    EXPECT_EQ(document->GetClockPosition(), 0.0);  // stopped
    document->StartClock();
    document->ProcessBlock();
    document->ProcessBlock();
    // Each running block adds 0.278639 ticks, which is 256 samples at 918.75 samples per tick.
    EXPECT_NEAR(document->GetClockPosition(), 2 * 0.278639, 1e-6);
    // Clear also stops the clock and sets the tempo back to 120.
    document->Clear();
    EXPECT_EQ(document->GetClockPosition(), 0.0);
    EXPECT_FALSE(document->IsClockRunning());
    EXPECT_EQ(document->GetTempo(), 120.0);
}

TEST_F(PatchDocumentTest, ClearDeletesLastMadeFirst)
{
    PLContraption* a = Make("Probe");
    PLContraption* b = Make("Probe");
    PLContraption* c = Make("Probe");
    document->Connect(a, 0, b, 0);
    document->Connect(b, 0, c, 0);
    document->Connect(c, 1, a, 1);  // a loop
    deleted.clear();
    // Set only around Clear, so just the deletions it makes are recorded.
    ProbeProcessor::deleted = &deleted;
    document->Clear();
    ProbeProcessor::deleted = nullptr;
    // Deletion runs from the last made back to the first, even though c and a form a loop.
    EXPECT_EQ(deleted, (std::vector<std::string>{"Probe_3", "Probe_2", "Probe_1"}));
    EXPECT_EQ(document->GetContraptionCount(), 0);
    EXPECT_TRUE(document->GetSignalContext()->AllPipes().empty());
    EXPECT_TRUE(document->GetSignalContext()->Limiters().empty());
    // The name counter starts again after Clear.
    EXPECT_EQ(Make("Probe")->GetName(), "Probe_1");
}

TEST_F(PatchDocumentTest, ConnectRefusesPortsThatDoNotExist)
{
    PLContraption* a = Make("Probe");
    PLContraption* b = Make("Probe");
    dialogs.saveNames = {PathOf("wires.plh")};
    // Saved first, so IsModified below tells whether a refused connection changed the document.
    ASSERT_TRUE(document->SaveAs());
    // Outlet, inlet: each out of range one way or the other, and a missing end.
    const struct {
        int outlet, inlet;
        bool withSource, withDestination;
    } refused[] = {{-1, 0, true, true}, {a->GetOutletCount(), 0, true, true},
                   {0, -1, true, true}, {0, b->GetInletCount(), true, true},
                   {0, 0, false, true}, {0, 0, true, false}};
    // Valid ports run from 0 to count - 1; -1, the count itself and a null end are each refused.
    for (const auto& k : refused) {
        EXPECT_FALSE(document->Connect(k.withSource ? a : nullptr, k.outlet, k.withDestination ? b : nullptr, k.inlet))
            << k.outlet << " " << k.inlet;
    }
    EXPECT_EQ(b->GetInputConnectionCount(), 0);
    EXPECT_FALSE(document->IsModified());

    // The highest valid outlet and inlet are accepted and mark the document modified.
    EXPECT_TRUE(document->Connect(a, a->GetOutletCount() - 1, b, b->GetInletCount() - 1));
    EXPECT_EQ(b->GetInputConnectionCount(), 1);
    EXPECT_TRUE(document->IsModified());
}

TEST_F(PatchDocumentTest, CreationMarksModifiedOnlyWhenMade)
{
    const int index = PLContraptionFactory::Instance().FindMaker("TestSoundIn")->GetIndex();
    EXPECT_TRUE(document->CanCreateContraption(index));
    PLContraption* in = document->CreateContraptionByIndex(index);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->GetName(), "TestSoundIn");
    EXPECT_EQ(in->GetProcessor()->GetContext(), document->GetSignalContext());
    // Only one TestSoundIn may exist at a time, so its maker can no longer be used.
    EXPECT_FALSE(document->CanCreateContraption(index));
    dialogs.saveNames = {PathOf("d.plh")};
    ASSERT_TRUE(document->SaveAs());
    // A refused creation, by index or by type name, does not mark the saved document modified.
    EXPECT_EQ(document->CreateContraptionByIndex(index), nullptr);
    EXPECT_EQ(Make("TestSoundIn"), nullptr);
    EXPECT_FALSE(document->IsModified());
    // Maker indices outside 0..count - 1 give null.
    EXPECT_EQ(document->CreateContraptionByIndex(-1), nullptr);
    EXPECT_EQ(document->CreateContraptionByIndex(document->GetMakerCount()), nullptr);

    const char* type = nullptr;
    const char* category = nullptr;
    ASSERT_TRUE(document->GetMakerInfo(index, type, category));
    EXPECT_STREQ(type, "TestSoundIn");
    EXPECT_STREQ(category, "Input / Output");
    EXPECT_FALSE(document->GetMakerInfo(-1, type, category));
}

TEST_F(PatchDocumentTest, UnknownTypeLeavesTheGraphUnlocked)
{
    // The throw must not leave the signal context's lock held.
    EXPECT_THROW(document->CreateContraption("NoSuchType", "x"), PLUnknownContraptionTypeError);
    bool free = false;
    // Tried from another thread, so success means no thread holds the lock.
    std::thread other([&] {
        MGMutex& lock = document->GetSignalContext()->lock;
        if (lock.try_lock()) {
            free = true;
            lock.unlock();
        }
    });
    other.join();
    EXPECT_TRUE(free);
    EXPECT_EQ(document->GetContraptionCount(), 0);
}

TEST_F(PatchDocumentTest, ProcessBlockTicksControllersBeforeTheGraph)
{
    PLContraption* in = Make("AuxIn1");
    PLContraption* probe = Make("Probe");
    PLContraption* out = Make("AuxOut1");
    document->Connect(in, 0, probe, 0);
    document->Connect(probe, 0, out, 0);
    PLIOContraptionPool& pool = PLIOContraptionPool::Instance();
    MGSignal* left = nullptr;
    MGSignal* right = nullptr;
    ASSERT_TRUE(pool.GetInputBuffers(1, left, right));
    left->Fill(1.0f);

    auto* gain = dynamic_cast<PLDoublePropController*>(probe->GetControllerTable()->GetController(0));
    ASSERT_NE(gain, nullptr);
    // Only the target is set here; ProcessBlock ticks the controllers before it runs the graph, so
    // this same block already scales the input of 1.0 by 0.5.
    gain->OnMidiValue(4096);  // a quarter of 0..2
    document->ProcessBlock();
    const MGSignal* l = nullptr;
    const MGSignal* r = nullptr;
    ASSERT_TRUE(pool.GetOutputBuffers(1, l, r));
    EXPECT_EQ((*l)[0], 0.5f);
    EXPECT_EQ((*r)[255], 0.0f);  // nothing connected: silence
}

TEST_F(PatchDocumentTest, InputOutputSlots)
{
    PLIOContraptionPool& pool = PLIOContraptionPool::Instance();
    PLContraption* aux = Make("AuxIn3");
    ASSERT_NE(aux, nullptr);
    MGSignalProcessor* processor = aux->GetProcessor();
    // Slot 3 takes one AuxIn3 at a time.
    EXPECT_EQ(Make("AuxIn3"), nullptr);
    EXPECT_TRUE(pool.IsInputSlotUsed(3));
    EXPECT_FALSE(pool.IsInputSlotActive(3));  // leads nowhere
    MGSignal* left = nullptr;
    MGSignal* right = nullptr;
    // A slot that is not active gives no buffers and sets the pointers to null.
    EXPECT_FALSE(pool.GetInputBuffers(3, left, right));
    EXPECT_EQ(left, nullptr);

    PLContraption* sink = Make("ProbeSink");
    document->Connect(aux, 1, sink, 0);
    // Connecting the contraption's outlet 1 to a sink makes the slot active.
    EXPECT_TRUE(pool.IsInputSlotActive(3));
    // Deleting frees the slot and removes the sink's connection; the next AuxIn3 gets the same
    // processor object back, bound to the document's context.
    document->DeleteContraption(aux);
    EXPECT_FALSE(pool.IsInputSlotUsed(3));
    EXPECT_EQ(sink->GetInputConnectionCount(), 0);
    PLContraption* again = Make("AuxIn3");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetProcessor(), processor);
    EXPECT_EQ(again->GetProcessor()->GetContext(), document->GetSignalContext());

    PLContraption* out = Make("AuxOut5");
    const MGSignal* l = nullptr;
    const MGSignal* r = nullptr;
    ASSERT_TRUE(pool.GetOutputBuffers(5, l, r));
    EXPECT_EQ((*l)[0], 0.0f);
    document->DeleteContraption(out);
    // Once the output contraption is deleted, the slot gives no buffers.
    EXPECT_FALSE(pool.GetOutputBuffers(5, l, r));
    EXPECT_EQ(l, nullptr);
    EXPECT_FALSE(pool.IsOutputSlotUsed(8));
    EXPECT_FALSE(pool.GetOutputBuffers(0, l, r));  // no sound output type here

    // Slot 0 through the sound input's factory; a new one starts from its defaults.
    PLContraption* in = Make("TestSoundIn");
    ASSERT_NE(in, nullptr);
    auto* soundIn = static_cast<TestSoundIn*>(in->GetProcessor());
    EXPECT_EQ(pool.GetSoundIn(), soundIn);
    soundIn->level.Set(0.25);
    // Deleting the sound input resets its processor once, so the next TestSoundIn reuses it with
    // level back at its default of 1.0.
    document->DeleteContraption(in);
    EXPECT_EQ(pool.GetSoundIn(), nullptr);
    EXPECT_EQ(soundIn->resets, 1);
    PLContraption* next = Make("TestSoundIn");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetProcessor(), soundIn);
    EXPECT_EQ(soundIn->level.Get(), 1.0);
}
