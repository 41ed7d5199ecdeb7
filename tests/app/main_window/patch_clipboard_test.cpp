#include "tests/app/main_window/main_form_test_support.h"

#include "app/system_clipboard.h"
#include "app/windows/unknown_contraptions_form.h"
#include "platform/threads/mutex.h"
#include "signal/property.h"

#include <QTreeWidget>
#include <QWindow>

#include <climits>

using namespace mainwindow;

namespace {

// The texts travel through the desktop's clipboard, as in the program.
class PatchClipboardTest : public MainFormTest {
protected:
    void SetUp() override
    {
        PLInstallSystemClipboard();
        MainFormTest::SetUp();
        Show();
        Panel().setFocus();
    }
    void TearDown() override
    {
        MainFormTest::TearDown();
        PLSetTextClipboard(nullptr);
    }

    std::string Clipboard() const
    {
        std::string text;
        PLGetTextClipboard().GetText(text);
        return text;
    }
    QPoint NodeAt(const PLContraption* c) const { return QPoint(c->PatcherNode->Left(), c->PatcherNode->Top()); }
    PLContraption* Named(const char* name) const { return PLContraptionFactory::Instance().FindContraption(name); }
    // The names of the contraptions wired into c, in inlet order.
    std::vector<std::string> Sources(const PLContraption* c) const
    {
        std::vector<std::string> names;
        for (int k = 0; k < c->GetInputConnectionCount(); ++k) {
            int inlet = 0;
            PLContraption* s = nullptr;
            int outlet = 0;
            if (c->GetInputConnection(k, inlet, s, outlet))
                names.push_back(s->GetName() + ":" + std::to_string(outlet) + ">" + std::to_string(inlet));
        }
        return names;
    }
    int GraphWires() const
    {
        int n = 0;
        for (int i = 0; i < Doc().GetContraptionCount(); ++i)
            n += Doc().GetContraption(i)->GetInputConnectionCount();
        return n;
    }
    // A generator wired into a gain, both selected, the generator first.
    void MakePair()
    {
        gen = Create("TestGen", QPoint(100, 60));
        gain = Create("MGain", QPoint(160, 140));
        ASSERT_TRUE(gen && gain);
        Wire(gen, 0, gain, 0);
        LeftClick(Body(gen->PatcherNode));
        LeftClick(Body(gain->PatcherNode), Qt::ShiftModifier);
        ASSERT_EQ(Panel().SelectedNodeCount(), 2);
    }
    // A record as the clipboard holds it, with the node at (x, y).
    static std::string Record(const char* type, const char* name, const char* state, int x, int y)
    {
        return std::string("\t") + type + "\t" + name + "\t" + state + "\t{ }{ }{ " + std::to_string(x) + " " +
            std::to_string(y) + " F Z Z -1 -1 Z Z Z Z  }\t\n";
    }

    PLContraption* gen = nullptr;
    PLContraption* gain = nullptr;
};

}  // namespace

TEST_F(PatchClipboardTest, CopiedTextAndTwoPastesAtStepsOf25)
{
    MakePair();
    form->CopyItemClick();
    const std::string text = Clipboard();
    // The stored positions are back where the nodes are; the next paste
    // goes 25 right of and below the selection's corner.
    int x = 0;
    int y = 0;
    gain->GetPatcherPosition(x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(160, 140));
    EXPECT_EQ(form->PasteOffset, QPoint(125, 85));
    EXPECT_TRUE(form->ClipboardHasPatch());

    // The envelope, byte for byte, around the document's records, whose
    // positions are relative to the selection's corner.
    std::ostringstream genRecord;
    std::ostringstream gainRecord;
    gen->SetPatcherPosition(0, 0);
    WriteContraptionRecord(genRecord, *gen);
    gain->SetPatcherPosition(60, 80);
    WriteContraptionRecord(gainRecord, *gain);
    gen->SetPatcherPosition(100, 60);
    gain->SetPatcherPosition(160, 140);
    EXPECT_EQ(text,
              "contraptions:\n\t" + genRecord.str() + "\n\t" + gainRecord.str() +
                  "\nconnections:\n\tTestGen_1\t0\tMGain_1\t0\nend\n");
    EXPECT_NE(gainRecord.str().find("{ 60 80 F Z Z -1 -1 Z Z Z Z  }"), std::string::npos);

    form->PasteItemClick();
    PLContraption* gen2 = Named("TestGen_2");
    PLContraption* gain2 = Named("MGain_2");
    ASSERT_TRUE(gen2 && gain2);
    EXPECT_EQ(NodeAt(gen2), QPoint(125, 85));
    EXPECT_EQ(NodeAt(gain2), QPoint(185, 165));
    gain2->GetPatcherPosition(x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(185, 165));
    EXPECT_EQ(Sources(gain2), std::vector<std::string>{"TestGen_2:0>0"});
    EXPECT_EQ(Panel().SelectedNodeCount(), 2);
    EXPECT_TRUE(gen2->PatcherNode->Selected && gain2->PatcherNode->Selected);
    EXPECT_EQ(form->PasteOffset, QPoint(150, 110));

    form->PasteItemClick();
    PLContraption* gen3 = Named("TestGen_3");
    ASSERT_NE(gen3, nullptr);
    EXPECT_EQ(NodeAt(gen3), QPoint(150, 110));
    EXPECT_EQ(Sources(Named("MGain_3")), std::vector<std::string>{"TestGen_3:0>0"});
    EXPECT_EQ(Panel().NodeCount(), 6);
    EXPECT_EQ(Panel().ConnectionCount(), 3);
    EXPECT_EQ(GraphWires(), 3);
}

TEST_F(PatchClipboardTest, CutThenPastePutsTheFragmentBack)
{
    MakePair();
    form->CutItemClick();
    EXPECT_EQ(Doc().GetContraptionCount(), 0);
    EXPECT_EQ(Panel().NodeCount(), 0);
    EXPECT_EQ(form->PasteOffset, QPoint(100, 60));  // the corner of what was cut
    form->PasteItemClick();
    PLContraption* g = Named("TestGen_1");
    PLContraption* m = Named("MGain_1");
    ASSERT_TRUE(g && m);
    EXPECT_EQ(NodeAt(g), QPoint(100, 60));
    EXPECT_EQ(NodeAt(m), QPoint(160, 140));
    EXPECT_EQ(Sources(m), std::vector<std::string>{"TestGen_1:0>0"});
}

TEST_F(PatchClipboardTest, PastedNamesAreRenumberedAndWiresFollowThem)
{
    Create("TestGen", QPoint(10, 10));
    Create("TestGen", QPoint(10, 100));
    // A fragment that uses the names these two have, wired 2 -> 1 (a gain
    // between them).
    PLGetTextClipboard().SetText("contraptions:\n" + Record("TestGen", "TestGen_1", "{ 0.5, 440, 0 }", 0, 0) +
                                 Record("TestGen", "TestGen_2", "{ 0.5, 440, 0 }", 0, 50) +
                                 Record("MGain", "MGain_9", "{ 1 }", 80, 0) +
                                 "connections:\n\tTestGen_2\t0\tMGain_9\t0\n\tMGain_9\t0\tTestGen_1\t0\nend\n");
    form->PatcherPasteItemClick();  // at the last right press
    EXPECT_EQ(Doc().GetContraptionCount(), 5);
    ASSERT_NE(Named("TestGen_3"), nullptr);
    ASSERT_NE(Named("TestGen_4"), nullptr);
    ASSERT_NE(Named("MGain_9"), nullptr);  // free: kept
    EXPECT_EQ(Sources(Named("MGain_9")), std::vector<std::string>{"TestGen_4:0>0"});
    // TestGen has no inlet: the wire into it names a port that does not
    // exist, and neither the graph nor the panel has it.
    EXPECT_EQ(Named("TestGen_3")->GetInletCount(), 0);
    EXPECT_EQ(GraphWires(), 1);
    EXPECT_EQ(Panel().ConnectionCount(), 1);
    EXPECT_EQ(NodeAt(Named("TestGen_3")), form->LastRightClickPoint);
    EXPECT_EQ(Sources(Named("TestGen_1")), std::vector<std::string>{});
}

// Names written by hand that the types do not keep (no number, 0, past
// 1024): the pasted contraptions are named by their types, and the wires of
// the text follow them.
TEST_F(PatchClipboardTest, HandNamedRecordsArePastedWithTheirWires)
{
    PLGetTextClipboard().SetText("contraptions:\n" + Record("TestGen", "Lead", "{ 0.5, 440, 0 }", 0, 0) +
                                 Record("MGain", "TestGen_0", "{ 1 }", 0, 60) +
                                 Record("M2Mixer", "Lead_99999", "{ 1, 1, 1 }", 80, 0) +
                                 "connections:\n\tLead\t0\tTestGen_0\t0\n\tLead\t0\tLead_99999\t0\n"
                                 "\tTestGen_0\t0\tLead_99999\t1\nend\n");
    QTest::keyClick(form->windowHandle(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Doc().GetContraptionCount(), 3);
    ASSERT_TRUE(Named("TestGen_1") && Named("MGain_1") && Named("M2Mixer_1"));
    EXPECT_EQ(Sources(Named("MGain_1")), std::vector<std::string>{"TestGen_1:0>0"});
    EXPECT_EQ(Sources(Named("M2Mixer_1")), (std::vector<std::string>{"TestGen_1:0>0", "MGain_1:0>1"}));
    EXPECT_EQ(Panel().ConnectionCount(), 3);
}

// Two records of one name in a pasted text: both are pasted; the wires
// that name it cannot tell them apart and go to the first, and a message
// says so, with the name.
TEST_F(PatchClipboardTest, TwoRecordsOfOneNameArePastedAndSaid)
{
    PLGetTextClipboard().SetText("contraptions:\n" + Record("TestGen", "Lead", "{ 0.5, 440, 0 }", 0, 0) +
                                 Record("TestGen", "Lead", "{ 0.5, 220, 0 }", 0, 60) +
                                 Record("M2Mixer", "M2Mixer_1", "{ 1, 1, 1 }", 80, 0) +
                                 "connections:\n\tLead\t0\tM2Mixer_1\t0\n\tLead\t0\tM2Mixer_1\t1\nend\n");
    const std::shared_ptr<BoxAnswer> box = AnswerBox(QMessageBox::Ok);
    QTest::keyClick(form->windowHandle(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Doc().GetContraptionCount(), 3);
    ASSERT_TRUE(Named("TestGen_1") && Named("TestGen_2") && Named("M2Mixer_1"));
    EXPECT_EQ(box->caption, "Ulmatra");
    EXPECT_EQ(box->text,
              "More than one pasted contraption is named \"Lead\" (lines 2 and 3): the connections that name it "
              "have been given to the one pasted as \"TestGen_1\".");
    EXPECT_EQ(Sources(Named("M2Mixer_1")), (std::vector<std::string>{"TestGen_1:0>0", "TestGen_1:0>1"}));
    EXPECT_EQ(Panel().ConnectionCount(), 2);
}

TEST_F(PatchClipboardTest, WiresToPortsThatDoNotExistAreLeftOut)
{
    PLGetTextClipboard().SetText("contraptions:\n" + Record("TestGen", "TestGen_1", "{ 0.5, 440, 0 }", 0, 0) +
                                 Record("M2Mixer", "M2Mixer_1", "{ 1, 1, 1 }", 0, 80) +
                                 "connections:\n"
                                 "\tTestGen_1\t7\tM2Mixer_1\t0\n"   // no outlet 7
                                 "\tTestGen_1\t0\tM2Mixer_1\t-1\n"  // no inlet -1
                                 "\tTestGen_1\t0\tM2Mixer_1\t99\n"  // no inlet 99
                                 "\tTestGen_1\t0\tNobody_1\t0\n"    // not in the fragment
                                 "\tTestGen_1\t0\tM2Mixer_1\t1\n"   // the one good wire
                                 "end\n");
    form->PasteItemClick();
    EXPECT_EQ(Doc().GetContraptionCount(), 2);
    EXPECT_EQ(Sources(Named("M2Mixer_1")), std::vector<std::string>{"TestGen_1:0>1"});
    ASSERT_EQ(Panel().ConnectionCount(), 1);
    EXPECT_EQ(Panel().Connections(0)->DestInlet(), 1);
}

// A record may hold any position: added to the paste offset it may pass the
// int range; the node goes to the edge of the view's range and the
// contraption stores where the node is.
TEST_F(PatchClipboardTest, FarPositionsArePastedAtTheEdgeOfTheView)
{
    PLGetTextClipboard().SetText(
        "contraptions:\n" + Record("TestGen", "TestGen_1", "{ 0.5, 440, 0 }", INT_MAX, INT_MIN) +
        Record("TestGen", "TestGen_2", "{ 0.5, 440, 0 }", INT_MIN, 1000000000) + "connections:\nend\n");
    form->PasteItemClick();
    const int edge = KVPatcherPanel::MaxPlacement;
    ASSERT_TRUE(Named("TestGen_1") && Named("TestGen_2"));
    EXPECT_EQ(NodeAt(Named("TestGen_1")), QPoint(edge, -edge));
    EXPECT_EQ(NodeAt(Named("TestGen_2")), QPoint(-edge, edge));
    int x = 0;
    int y = 0;
    Named("TestGen_1")->GetPatcherPosition(x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(edge, -edge));
}

TEST_F(PatchClipboardTest, ARefusedRecordSkipsItsWholeLineHoweverLong)
{
    ASSERT_NE(Create("SoundOut", QPoint(300, 300)), nullptr);
    // A SoundOut record (its slot is taken: refused) longer than 5000
    // characters, then a generator; an unknown type, just as long.
    const std::string longState = "{ " + std::string(6000, '1') + " }";
    PLGetTextClipboard().SetText("contraptions:\n" + Record("SoundOut", "SoundOut", longState.c_str(), 0, 0) +
                                 Record("TestGen", "TestGen_5", "{ 0.5, 440, 0 }", 0, 60) +
                                 Record("Unheard", "Unheard_1", longState.c_str(), 0, 0) +
                                 Record("TestGen", "TestGen_6", "{ 0.5, 440, 0 }", 60, 60) +
                                 "connections:\n\tTestGen_5\t0\tSoundOut\t0\nend\n");
    auto closed = std::make_shared<QStringList>();
    WhenModal([closed](QWidget* modal) {
        if (auto* list = modal->findChild<QTreeWidget*>()) {
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                *closed << list->topLevelItem(i)->text(0) + QLatin1Char('=') + list->topLevelItem(i)->text(1);
        }
        modal->close();
    });
    form->PasteItemClick();
    EXPECT_EQ(*closed, QStringList{"Unheard=1"});
    ASSERT_NE(Named("TestGen_5"), nullptr);
    ASSERT_NE(Named("TestGen_6"), nullptr);
    EXPECT_EQ(Doc().GetContraptionCount(), 3);
    EXPECT_EQ(NodeAt(Named("TestGen_6")), form->PasteOffset - QPoint(25, 25) + QPoint(60, 60));
    // The wire to the SoundOut of the text went with it: the document's
    // SoundOut is not part of the fragment.
    EXPECT_EQ(GraphWires(), 0);
    EXPECT_EQ(Panel().SelectedNodeCount(), 2);
}

TEST_F(PatchClipboardTest, PastingUnavailableTypesSaysWhatBecameOfThePaste)
{
    // Ctrl+V on the patcher panel with a fragment of one known and one
    // unknown type: the known one is pasted, and the report is about the
    // paste, not about a document that was opened.
    PLGetTextClipboard().SetText("contraptions:\n" + Record("TestGen", "TestGen_5", "{ 0.5, 440, 0 }", 0, 0) +
                                 Record("Unheard", "Unheard_1", "{ 1 }", 0, 60) + "connections:\nend\n");
    auto caption = std::make_shared<QString>();
    auto text = std::make_shared<QStringList>();
    WhenModal([caption, text](QWidget* modal) {
        if (auto* dialog = qobject_cast<TUnknownContraptionsForm*>(modal)) {
            *caption = dialog->windowTitle();
            *text = dialog->Memo1->Lines();
        }
        modal->close();
    });
    QTest::keyClick(form->windowHandle(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(*caption, QStringLiteral("Paste Contains Unavailable Contraptions"));
    const QString said = text->join(QLatin1Char(' '));
    EXPECT_TRUE(said.contains(QStringLiteral("left out of the paste"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("could not be opened"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("untitled document"))) << said.toStdString();
    EXPECT_NE(Named("TestGen_5"), nullptr);
    EXPECT_EQ(Doc().GetContraptionCount(), 1);
}

TEST_F(PatchClipboardTest, WhatCountsAsAPatch)
{
    const struct {
        std::string text;
        bool patch;
    } cases[] = {
        {"contraptions:", false},  // 13 characters only
        {"contraptions:\n", true},
        {"contraptions:\nend\n", true},
        {" contraptions:\nend\n", false},
        {"Contraptions:\nend\n", false},
        {"preset: TestGen { 1 }", false},
        {"contraptions:" + std::string(100, 'x'), true},
        {"", false},
    };
    for (const auto& k : cases) {
        PLGetTextClipboard().SetText(k.text);
        EXPECT_EQ(form->ClipboardHasPatch(), k.patch) << k.text;
        form->UpdateEditControls();
        EXPECT_EQ(form->PasteItem->isEnabled(), k.patch) << k.text;
    }
}

TEST_F(PatchClipboardTest, WiresAloneAndTextsWithoutAnEnd)
{
    MakePair();
    Panel().ClearSelection();
    Panel().SelectConnection(Panel().Connections(0));
    PLGetTextClipboard().SetText("kept");
    form->CutItemClick();  // a wire alone: copies nothing, deletes it
    EXPECT_EQ(Clipboard(), "kept");
    EXPECT_EQ(Panel().ConnectionCount(), 0);
    EXPECT_EQ(GraphWires(), 0);
    EXPECT_EQ(Doc().GetContraptionCount(), 2);

    // A text that ends without "end": what was read is kept, and the
    // paste says where the text ends.
    PLGetTextClipboard().SetText("contraptions:\n" + Record("MGain", "MGain_4", "{ 1 }", 0, 0) +
                                 "connections:\n\tTestGen_1\t0\tMGain_4\t0\n");
    const std::shared_ptr<BoxAnswer> box = AnswerBox(QMessageBox::Ok);
    form->PasteItemClick();
    EXPECT_EQ(box->text,
              "The pasted text ends without its \"end\" line after line 4 and could not be read completely.\n"
              "The readable part has been pasted.");
    EXPECT_NE(Named("MGain_4"), nullptr);
    EXPECT_EQ(Panel().NodeCount(), 3);
    // Unknown sections are skipped with their lines.
    PLGetTextClipboard().SetText("contraptions:\nsomething:\n\tMGain\tMGain_7\t{ 1 }\nend\n");
    form->PasteItemClick();
    EXPECT_EQ(Named("MGain_7"), nullptr);
    EXPECT_EQ(Doc().GetContraptionCount(), 3);
}

// What the paste cannot read is said with the line where the text stops
// being readable, as File > Open says it; what was read before it is
// pasted, nothing after it, and a paste that read nothing says so.
TEST_F(PatchClipboardTest, WhatCannotBeReadIsSaidWithItsLine)
{
    const std::string generator = Record("TestGen", "TestGen_1", "{ 0.5, 440, 0 }", 0, 0);
    const std::string loop = Record("LoopPlayer", "LoopPlayer_1", "{ \"a.wav\", 1, 0, 0, 0 }", 0, 60);
    const std::string tooLong =
        Record("LoopPlayer", "LoopPlayer_1",
               ("{ \"" + std::string(MGCStringProperty::MaxReadLength + 1, 'x') + "\", 1, 0, 0, 0 }").c_str(), 0, 60);
    const struct {
        const char* what;
        std::string text;
        int line;                       // the line said
        std::vector<std::string> made;  // what was pasted
    } cases[] = {
        {"a record cut in the middle",
         "contraptions:\n" + generator + loop.substr(0, loop.find("1, 0")),
         3,
         {"TestGen_1"}},
        {"a name longer than a document keeps",
         "contraptions:\n" + generator + tooLong + loop + "connections:\nend\n",
         3,
         {"TestGen_1"}},
        {"a malformed value",
         "contraptions:\n" + generator + Record("MGain", "MGain_1", "{ x }", 0, 0) + loop,
         3,
         {"TestGen_1"}},
        {"a malformed connection",
         "contraptions:\n" + generator + loop + "connections:\n\tTestGen_1\tleft\tLoopPlayer_1\t0\nend\n",
         5,
         {"TestGen_1", "LoopPlayer_1"}},
        {"a record without its name", "contraptions:\n" + generator + "\tTestGen\n", 3, {"TestGen_1"}},
        {"a first name longer than a document keeps", "contraptions:\n" + tooLong + generator + "end\n", 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::keyClick(form->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->windowHandle(), Qt::Key_Delete);
        ASSERT_EQ(Doc().GetContraptionCount(), 0);
        PLGetTextClipboard().SetText(c.text);
        const std::shared_ptr<BoxAnswer> box = AnswerBox(QMessageBox::Ok);
        QTest::keyClick(form->windowHandle(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->caption, "Ulmatra");
        EXPECT_EQ(box->text.toStdString(),
                  "The pasted text is damaged at line " + std::to_string(c.line) +
                      " and could not be read completely.\n" +
                      (c.made.empty() ? "Nothing has been pasted." : "The readable part has been pasted."));
        std::vector<std::string> made;
        for (int i = 0; i < Doc().GetContraptionCount(); ++i)
            made.push_back(Doc().GetContraption(i)->GetName());
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(Panel().NodeCount(), Doc().GetContraptionCount());
    }
}

// A contraption holding a text longer than a document keeps: Copy and Cut
// refuse it as Save does, with the same words, and the clipboard and the
// patch stay as they were.
TEST_F(PatchClipboardTest, WhatASaveRefusesIsNotCopied)
{
    PLContraption* loop = Create("LoopPlayer", QPoint(100, 60));
    ASSERT_NE(loop, nullptr);
    {
        platform::LockGuard graph(Doc().GetSignalContext()->lock);
        auto* file = dynamic_cast<MGCStringProperty*>(loop->GetProcessor()->GetPropertyTable()->GetProperty(0));
        ASSERT_NE(file, nullptr);
        file->Set(std::string(5000, 'x').c_str());
    }
    LeftClick(Body(loop->PatcherNode));
    ASSERT_EQ(Panel().SelectedNodeCount(), 1);
    PLGetTextClipboard().SetText("kept");
    const QPoint offset = form->PasteOffset;
    const std::string said = "An error occurred while copying the selection.\n\"LoopPlayer_1\" holds a text of 5000 "
                             "characters; a document keeps texts of at most 4095.";
    for (const Qt::Key key : {Qt::Key_C, Qt::Key_X}) {
        const std::shared_ptr<BoxAnswer> box = AnswerBox(QMessageBox::Ok);
        QTest::keyClick(form->windowHandle(), key, Qt::ControlModifier);
        EXPECT_EQ(box->text.toStdString(), said);
        EXPECT_EQ(box->caption, "Ulmatra");
        EXPECT_EQ(Clipboard(), "kept");
        EXPECT_EQ(form->PasteOffset, offset);
        EXPECT_EQ(Doc().GetContraptionCount(), 1);
        EXPECT_EQ(Panel().NodeCount(), 1);
    }
    // Save says it of the same contraption in the same words.
    const std::string path = PathOf("long.plh");
    auto saveSaid = std::make_shared<QString>();
    WhenModal([path, saveSaid](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        WhenModal([saveSaid](QWidget* box) {
            if (auto* message = qobject_cast<QMessageBox*>(box))
                *saveSaid = message->text();
            box->close();
        });
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name->setFocus();
            name->setText(QString::fromStdString(path));
        }
        static_cast<QDialog*>(dialog)->accept();
    });
    // The message boxes took the activation; the window has the keys again.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saveSaid->toStdString(),
              "An error occurred while saving the document.\n" + path + ": " + said.substr(said.find('\n') + 1));
    EXPECT_FALSE(std::filesystem::exists(path));
}
