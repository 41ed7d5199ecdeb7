/*
 * Tests the contraption model through DocumentFixture: naming through per-type instance number
 * sets, the type factory, the twenty preset slots and their clipboard text, and the tab-separated
 * record a contraption writes and reads back. It also covers the order of input connections and
 * editors. Make creates a contraption in the fixture's document, Record writes one with
 * WriteContraptionRecord, and document->ReadContraption builds a new contraption from such text.
 * TestEditor stands in for a GUI form, counting what the contraption asks of it, and
 * MakeTestEditor is registered as the creator for EditedProbe.
 */
#include "tests/engine/engine_test_support.h"

#include "engine/io/aux_contraptions.h"
#include "engine/model/contraption_editor.h"
#include "engine/model/contraption_form_state.h"

namespace {

using ContraptionTest = DocumentFixture;

// Names of all contraptions in factory order, each followed by a blank, so three probes give
// "Probe_1 Probe_2 Probe_3 ".
std::string Names()
{
    std::string s;
    for (int i = 0; i < PLContraptionFactory::Instance().GetContraptionCount(); ++i)
        s += PLContraptionFactory::Instance().GetContraption(i)->GetName() + " ";
    return s;
}

std::string Record(PLContraption* c)
{
    std::ostringstream os;
    WriteContraptionRecord(os, *c);
    return os.str();
}

// Twenty empty slot lists: the presets part of a record in which no slot is stored.
const std::string EmptyPresets =
    "{ {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, "
    "{  }, {  } }";

// An editor that records what the core asks of it.
class TestEditor final : public PLContraptionEditor {
public:
    // Counts the destruction, and tells the form state that its form is gone when the editor was
    // ever shown.
    ~TestEditor() override
    {
        ++destroyed;
        if (state)
            state->FormDestroyed();
    }
    // Keeps the state it was shown in, which SavePosition and the destructor use.
    void ShowInPane(TContraptionFormState& s) override
    {
        state = &s;
        ++shown;
    }
    void BringIntoView() override { ++raised; }
    // Reports a fixed position, so a record written while this editor is open carries 120 40.
    void SavePosition() override { state->SetFormPosition(120, 40); }
    void PropertyChanged(MGProperty* p, bool now) override { changed.emplace_back(p, now); }
    void RefreshBindings(bool now) override { refreshed.push_back(now); }

    TContraptionFormState* state = nullptr;
    int shown = 0, raised = 0;
    std::vector<std::pair<MGProperty*, bool>> changed;
    std::vector<bool> refreshed;
    // Static, so the counts outlive each editor; last is set by MakeTestEditor to the newest
    // editor.
    static inline int destroyed = 0;
    static inline TestEditor* last = nullptr;
};

std::unique_ptr<PLContraptionEditor> MakeTestEditor(PLContraption*)
{
    auto editor = std::make_unique<TestEditor>();
    TestEditor::last = editor.get();
    return editor;
}

}  // namespace

TEST_F(ContraptionTest, GeneratedNamesTakeTheLowestFreeNumber)
{
    Make("Probe");
    PLContraption* second = Make("Probe");
    Make("Probe");
    EXPECT_EQ(Names(), "Probe_1 Probe_2 Probe_3 ");
    // Deleting Probe_2 frees number 2, so the next generated name takes 2 before 4.
    document->DeleteContraption(second);
    EXPECT_EQ(Make("Probe")->GetName(), "Probe_2");
}

TEST_F(ContraptionTest, RequestedNames)
{
    struct Case {
        const char* type;
        const char* requested;
        const char* name;
    };
    // In order, each made while the ones before exist.
    const Case cases[] = {
        {"Probe", "Probe_7", "Probe_7"},  // kept, 7 now in use
        {"Probe", "", "Probe_1"},
        {"Probe", "Probe_1", "Probe_2"},  // taken: the lowest free number
        {"Probe", "Foo_5", "Foo_5"},      // another prefix is fine while 5 is free
        {"Probe", "Bar_5", "Probe_3"},    // 5 is in use
        {"Probe", "Probe_0", "Probe_4"},  // 0 and numbers above 1024 are not reused
        {"Probe", "Probe_2000", "Probe_6"},
        {"Probe", "Probe_1234567890", "Probe_8"},
        {"ProbeSink", "Probe_9", "Probe_9"},     // another type's name; 9 is free for ProbeSink
        {"Probe", "", "Probe_10"},               // Probe_9 exists, so 9 is passed over
        {"Probe", "Foo_5", "Probe_11"},          // a name in use is never repeated
        {"Probe", "with blank_12", "Probe_12"},  // names hold no blank space or quotes
        {"Probe", "quote\"_13", "Probe_13"},
        {"AuxIn3", "", "AuxIn3"},
        {"AuxOut2", "Mine", "Mine"},     // the input/output types keep a requested name
        {"AuxOut3", "Mine", "AuxOut3"},  // unless it is in use
    };
    for (const Case& k : cases) {
        PLContraption* c = Make(k.type, k.requested);
        ASSERT_NE(c, nullptr) << k.requested;
        EXPECT_EQ(c->GetName(), k.name) << k.type << " " << k.requested;
    }
    // Looking a name up leaves it free.
    EXPECT_EQ(PLContraptionFactory::Instance().FindContraption("Probe_5"), nullptr);
    // ProbeSink has used only number 9 so far, so Probe_5 is free for it, even though Foo_5 holds
    // 5 in Probe's set.
    EXPECT_EQ(Make("ProbeSink", "Probe_5")->GetName(), "Probe_5");
}

TEST_F(ContraptionTest, AFullNumberSetRefusesTheCreation)
{
    // Uses up every number ProbeSink's set can give.
    for (int i = 0; i < PLInstanceNumberSet::MaxNumber; ++i)
        Make("ProbeSink");
    const int count = document->GetContraptionCount();
    EXPECT_THROW(Make("ProbeSink"), PLContraptionCreationError);
    // A refused creation leaves no contraption and no pipe behind; here there is one pipe per
    // contraption.
    EXPECT_EQ(document->GetContraptionCount(), count);
    EXPECT_EQ(document->GetSignalContext()->AllPipes().size(), static_cast<std::size_t>(count));
    document->DeleteContraption(PLContraptionFactory::Instance().FindContraption("ProbeSink_77"));
    // Only the freed number is available, so the next ProbeSink takes 77.
    EXPECT_EQ(Make("ProbeSink")->GetName(), "ProbeSink_77");
}

TEST_F(ContraptionTest, UnknownTypesAndFirstRegistrationWins)
{
    EXPECT_THROW(Make("NoSuchType"), PLUnknownContraptionTypeError);
    PLContraptionFactory& f = PLContraptionFactory::Instance();
    // AuxOut1..AuxOut7, then AuxIn1..AuxIn7, in one run.
    const int first = f.FindMaker("AuxOut1")->GetIndex();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(f.GetMaker(first + i)->GetTypeName(), "AuxOut" + std::to_string(i + 1));
        EXPECT_EQ(f.GetMaker(first + 7 + i)->GetTypeName(), "AuxIn" + std::to_string(i + 1));
    }
    EXPECT_STREQ(f.GetMaker(first)->GetCategory(), "Input / Output");
    EXPECT_EQ(f.GetMaker(first)->GetHelpContext(), 1024);
    PLFormlessContraptionMakerTemplate<ProbeSink> again("Probe", "Test", 0);  // unregistered below
    // A second maker under a taken type name gets its own index, but name lookup still finds the
    // first maker.
    EXPECT_NE(f.FindMaker("Probe"), &again);
    EXPECT_EQ(f.GetMaker(again.GetIndex()), &again);
    EXPECT_TRUE(dynamic_cast<ProbeProcessor*>(Make("Probe")->GetProcessor()));
    // Removed from the factory before again is destroyed at the end of the test.
    f.UnregisterMaker(&again);
}

TEST_F(ContraptionTest, PresetSlots)
{
    PLContraption* c = Make("Probe");
    ProbeProcessor* p = Probe(c);
    // -1 means no preset is current.
    EXPECT_EQ(c->GetCurrentPreset(), -1);
    p->gain.Set(0.5);
    c->StorePreset(3);
    EXPECT_EQ(c->GetCurrentPreset(), 3);
    EXPECT_TRUE(c->IsPresetStored(3));
    EXPECT_FALSE(c->IsPresetStored(20));
    // Slots run from 0 to 19; any number outside that range answers false.
    EXPECT_FALSE(c->IsPresetStored(-1));

    // Recalling the current preset again changes nothing, not even the flag.
    p->gain.Set(1.5);
    dialogs.saveNames.push_back(PathOf("p.plh"));
    ASSERT_TRUE(document->Save());  // untitled: Save As
    ASSERT_FALSE(document->IsModified());
    c->RecallPreset(3);
    EXPECT_EQ(p->gain.Get(), 1.5);
    EXPECT_FALSE(document->IsModified());

    // An empty slot becomes current without changing any value.
    const int changes = p->propertiesChanged;
    c->RecallPreset(4);
    EXPECT_EQ(c->GetCurrentPreset(), 4);
    EXPECT_EQ(p->gain.Get(), 1.5);
    EXPECT_TRUE(document->IsModified());
    // Recalling an empty slot still runs the processor's PropertiesChanged once.
    EXPECT_EQ(p->propertiesChanged, changes + 1);

    c->RecallPreset(3);
    EXPECT_EQ(p->gain.Get(), 0.5);
    c->ResetCurrentPreset();
    EXPECT_EQ(c->GetCurrentPreset(), -1);

    c->StorePreset(5);
    c->ClearPreset(3);  // not current: current stays
    EXPECT_EQ(c->GetCurrentPreset(), 5);
    EXPECT_FALSE(c->IsPresetStored(3));
    c->CutPreset(5);
    EXPECT_EQ(c->GetCurrentPreset(), -1);
    EXPECT_FALSE(c->IsPresetStored(5));
    c->StorePreset(25);  // outside 0..19: nothing
    EXPECT_EQ(c->GetCurrentPreset(), -1);
}

TEST_F(ContraptionTest, PresetClipboardText)
{
    PLContraption* c = Make("Probe");
    ProbeProcessor* p = Probe(c);
    c->CopyPreset(0);
    std::string text;
    ASSERT_TRUE(PLGetTextClipboard().GetText(text));
    // An empty slot copies as the type name followed by an empty value list.
    EXPECT_EQ(text, "preset: Probe {  }");

    p->gain.Set(0.25);
    p->label.Set("a \"b\"");
    c->StorePreset(1);
    c->CopyPreset(1);
    ASSERT_TRUE(PLGetTextClipboard().GetText(text));
    // The gain 0.25 leads the value list, and the quotes in the label are escaped with
    // backslashes.
    EXPECT_EQ(text, "preset: Probe { 0.25, 4, 0, 0.25 0.75, \"a \\\"b\\\"\", 3, 0 }");
    EXPECT_TRUE(c->CanPastePreset());
    c->PastePreset(7);  // values only: the processor keeps its own
    p->gain.Set(2.0);
    c->RecallPreset(7);
    EXPECT_EQ(p->gain.Get(), 0.25);

    // Pasting the empty text empties the slot; the current one is no longer current.
    PLGetTextClipboard().SetText("preset: Probe {  }");
    c->PastePreset(7);
    EXPECT_FALSE(c->IsPresetStored(7));
    EXPECT_EQ(c->GetCurrentPreset(), -1);

    PLContraption* sink = Make("ProbeSink");
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"preset: ProbeSink {  }", false},  // another type
        {"preset: Prob { 1 }", false},      // a type word that is only the start of the name
        {"preset: Probex { 1 }", false},
        {"preset: Probe", false},  // no value list
        {"preset: Probe ", false},
        {"preset: Probe x", false},
        {"preset:Probe { 1 }", false},
        {"preset: Probe\t{ 1.5 }", true},
        {"preset: Probe { 1.5, 4, 0, 0.1 0.2, \"a long text that goes past sixty-two characters\", 3, 7 }", true},
    };
    // CanPastePreset checks only the header and the opening of a brace list. The type word must
    // equal the contraption's type in full and be set off by blank space, and a tab counts as
    // blank. A blank must follow the colon. The length of the list or of its text does not matter.
    for (const Case& k : cases) {
        PLGetTextClipboard().SetText(k.text);
        EXPECT_EQ(c->CanPastePreset(), k.accepted) << k.text;
    }
    PLGetTextClipboard().SetText("preset: ProbeSink {  }");
    // The same empty text is accepted by the ProbeSink it names.
    EXPECT_TRUE(sink->CanPastePreset());

    // A list that does not read changes nothing.
    c->StorePreset(2);
    PLGetTextClipboard().SetText("preset: Probe { 0.75, oops }");
    EXPECT_TRUE(c->CanPastePreset());
    // CanPastePreset looks no further than the header, so it accepts this text; the paste itself
    // fails, and slot 2 keeps its text.
    c->PastePreset(2);
    EXPECT_TRUE(c->IsPresetStored(2));
    EXPECT_EQ(c->GetPresetText(2), "preset: Probe { 0.25, 4, 0, 0.25 0.75, \"a \\\"b\\\"\", 3, 0 }");
}

TEST_F(ContraptionTest, RecordOfANewContraptionAndReadingItBack)
{
    PLContraption* c = Make("Probe");
    // Layout: type, name and value list separated by tabs, then the presets block, a "{ }" block
    // and the form-state block, then a closing tab.
    EXPECT_EQ(Record(c),
              "Probe\tProbe_1\t{ 1, 4, 0, 0.25 0.75, \"\", 3, 0 }\t" + EmptyPresets +
                  "{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t");

    ProbeProcessor* p = Probe(c);
    p->gain.Set(0.125);
    // Storing 19 makes it current in the original, yet the copy read below starts with no current
    // preset.
    c->StorePreset(19);
    p->offset.Set(-3);
    c->SetPatcherPosition(10, -20);
    const std::string record = Record(c);

    std::istringstream is(record);
    // Reading makes a new contraption; its recorded name is in use, so the copy gets the lowest
    // free number.
    PLContraption* copy = document->ReadContraption(is);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(is.fail());
    EXPECT_EQ(copy->GetName(), "Probe_2");  // Probe_1 exists
    EXPECT_EQ(copy->GetCurrentPreset(), -1);
    EXPECT_EQ(Probe(copy)->offset.Get(), -3);
    EXPECT_TRUE(copy->IsPresetStored(19));
    int x = 0, y = 0;
    copy->GetPatcherPosition(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, -20);
    std::string again = Record(copy);
    // Once its name is put back, the copy writes the same record, so every field survived the
    // round trip.
    again.replace(again.find("Probe_2"), 7, "Probe_1");
    EXPECT_EQ(again, record);

    // A presets block "{ }" leaves every slot as it is.
    std::istringstream compact("Probe\tP_3\t{ 1 }\t{ }{ }{ 5 7 F Z Z -1 -1 Z Z Z Z  }\t");
    // Both the short value list and the name P_3 are accepted.
    PLContraption* third = document->ReadContraption(compact);
    ASSERT_NE(third, nullptr);
    for (int i = 0; i < PLContraption::PresetCount; ++i)
        EXPECT_FALSE(third->IsPresetStored(i));
    third->GetPatcherPosition(x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(third->GetFormState()->GetFormTop(), -1);
}

TEST_F(ContraptionTest, InputConnectionsInInletThenConnectionOrder)
{
    PLContraption* a = Make("Probe");
    PLContraption* b = Make("Probe");
    PLContraption* d = Make("Probe");
    // Connections are made out of inlet order: b to inlet 1 of d comes before a to inlet 0.
    document->Connect(b, 1, d, 1);
    document->Connect(a, 0, d, 0);
    document->Connect(b, 0, d, 1);
    ASSERT_EQ(d->GetInputConnectionCount(), 3);
    int inlet = -1, outlet = -1;
    PLContraption* source = nullptr;
    // Sorted by inlet; the two on inlet 1 keep the order in which they were made, b's outlet 1
    // before its outlet 0.
    const std::tuple<int, PLContraption*, int> expected[] = {{0, a, 0}, {1, b, 1}, {1, b, 0}};
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(d->GetInputConnection(n, inlet, source, outlet));
        EXPECT_EQ(std::make_tuple(inlet, source, outlet), expected[n]);
    }
    // Index 3 is past the last connection, so it answers false.
    EXPECT_FALSE(d->GetInputConnection(3, inlet, source, outlet));
}

TEST_F(ContraptionTest, EditorOpensThroughTheRegistryAndItsStateIsWritten)
{
    PLContraption* plain = Make("Probe");
    EXPECT_FALSE(plain->HasForm());
    plain->ShowForm();  // no editor: nothing
    EXPECT_EQ(plain->GetFormState()->GetForm(), nullptr);

    PLContraption* c = Make("EditedProbe");
    // Registered after c was made, yet HasForm sees it, so the editor creator is looked up when
    // asked for.
    PLRegisterEditorCreator("EditedProbe", MakeTestEditor);
    EXPECT_TRUE(c->HasForm());
    c->ShowForm();
    TestEditor* editor = TestEditor::last;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(c->GetFormState()->GetForm(), editor);
    EXPECT_EQ(editor->shown, 1);
    c->ShowForm();  // already open: brought into view only
    EXPECT_EQ(editor->shown, 1);
    // raised counts both calls, so the first ShowForm also brings the new editor into view.
    EXPECT_EQ(editor->raised, 2);
    // Writing the record takes the open flag T and the position that SavePosition reports: top
    // 120, then left 40.
    EXPECT_NE(Record(c).find("{ 0 0 T Z Z 120 40 Z Z Z Z  }"), std::string::npos);

    // Deferred notes reach the editor only from the GUI's refresh pass.
    ProbeProcessor* p = Probe(c);
    // false holds the note until DeliverDeferredRefresh, while true hands it over at once, which
    // is why steps arrives first.
    c->NotifyPropertyChanged(&p->gain, false);
    c->NotifyPropertyChanged(&p->steps, true);
    ASSERT_EQ(editor->changed.size(), 1u);
    c->DeliverDeferredRefresh();
    ASSERT_EQ(editor->changed.size(), 2u);
    EXPECT_EQ(editor->changed[1], std::make_pair(static_cast<MGProperty*>(&p->gain), false));
    // RefreshForm(false) is held back in the same way.
    c->RefreshForm(false);
    EXPECT_TRUE(editor->refreshed.empty());
    c->DeliverDeferredRefresh();
    EXPECT_EQ(editor->refreshed, std::vector<bool>{false});

    // A record that says the editor was open opens it; closing clears it.
    const std::string record = Record(c);
    std::istringstream is(record);
    // The T in the record makes reading open a new editor at once, through the registered creator.
    PLContraption* copy = document->ReadContraption(is);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFormState()->GetForm(), TestEditor::last);
    EXPECT_EQ(copy->GetFormState()->GetFormTop(), 120);
    const int destroyed = TestEditor::destroyed;
    // Deleting the contraption destroys its editor.
    document->DeleteContraption(copy);
    EXPECT_EQ(TestEditor::destroyed, destroyed + 1);

    // A "T" for a type without editor opens nothing.
    std::istringstream flagged("Probe\tX_4\t{ 1 }\t{ }{ }{ 1 2 T Z Z 3 4 Z Z Z Z  }\t");
    PLContraption* noEditor = document->ReadContraption(flagged);
    ASSERT_NE(noEditor, nullptr);
    EXPECT_EQ(noEditor->GetFormState()->GetForm(), nullptr);
    // The position is still read: the fields 3 4 give top 3 and left 4.
    EXPECT_EQ(noEditor->GetFormState()->GetFormLeft(), 4);
}
