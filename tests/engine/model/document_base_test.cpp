#include "tests/engine/engine_test_support.h"

#include "soundfile/sound_file_paths.h"

#include <filesystem>
#include <string>

namespace {

class DocumentBaseTest : public DocumentFixture {
protected:
    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    // A modified document with one contraption, saved at path first when
    // given.
    void Prepare(const std::string& path = "")
    {
        Make("Probe");
        if (!path.empty()) {
            dialogs.saveNames.push_back(path);
            ASSERT_TRUE(document->SaveAs());
            Make("Probe");
        }
        ASSERT_TRUE(document->IsModified());
    }
};

}  // namespace

TEST_F(DocumentBaseTest, NewAsksToSaveChanges)
{
    Prepare();
    dialogs.saveAnswers = {ScriptedDialogs::Cancel};
    EXPECT_FALSE(document->New());
    EXPECT_EQ(document->GetContraptionCount(), 1);
    EXPECT_TRUE(document->IsModified());

    // Yes on an untitled document runs Save As; cancelling that keeps everything.
    dialogs.saveAnswers = {ScriptedDialogs::Yes};
    EXPECT_FALSE(document->New());
    EXPECT_EQ(document->GetContraptionCount(), 1);

    dialogs.saveAnswers = {ScriptedDialogs::No};
    EXPECT_TRUE(document->New());
    EXPECT_EQ(document->GetContraptionCount(), 0);
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(document->GetFileName(), nullptr);

    // Not modified: no question.
    const int asked = dialogs.saveQuestions;
    EXPECT_TRUE(document->New());
    EXPECT_EQ(dialogs.saveQuestions, asked);
}

TEST_F(DocumentBaseTest, OpenKeepsOrReplacesTheDocument)
{
    const std::string saved = PathOf("saved.plh");
    Prepare(saved);
    const std::string junk = PathOf("junk.txt");
    WriteFile(junk, "hello\n");

    // A file that is not a document: everything stays.
    dialogs.saveAnswers = {ScriptedDialogs::No};
    dialogs.openNames = {junk};
    EXPECT_EQ(document->Open(), KVOpenResult::Failed);
    EXPECT_STREQ(document->GetFileName(), saved.c_str());
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(document->GetContraptionCount(), 2);

    // A cancelled file dialog changes nothing, and says so.
    dialogs.saveAnswers = {ScriptedDialogs::No};
    EXPECT_EQ(document->Open(), KVOpenResult::Cancelled);
    EXPECT_EQ(document->GetContraptionCount(), 2);
    EXPECT_STREQ(document->GetFileName(), saved.c_str());
    // So does Cancel in the save question, before any dialog.
    dialogs.saveAnswers = {ScriptedDialogs::Cancel};
    dialogs.openNames = {saved};
    EXPECT_EQ(document->Open(), KVOpenResult::Cancelled);
    EXPECT_EQ(document->GetContraptionCount(), 2);
    EXPECT_TRUE(document->IsModified());
    dialogs.openNames.clear();

    // A document with unavailable types: the readable part, untitled.
    const std::string partial = PathOf("partial.plh");
    WriteFile(partial,
              ".plh 0.6\ncontraptions:\n\tMissing\tM_1\t{ }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n"
              "\tProbe\tProbe_4\t{ 1 }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\nend\n");
    dialogs.saveAnswers = {ScriptedDialogs::No};
    dialogs.openNames = {partial};
    EXPECT_EQ(document->Open(), KVOpenResult::Opened);
    EXPECT_EQ(document->GetFileName(), nullptr);
    EXPECT_EQ(document->GetTitle(), nullptr);
    EXPECT_FALSE(document->IsModified());
    ASSERT_EQ(document->GetContraptionCount(), 1);
    EXPECT_EQ(document->GetContraption(0)->GetName(), "Probe_4");

    // A good one takes its path.
    EXPECT_TRUE(document->OpenFile(saved.c_str()));
    EXPECT_STREQ(document->GetFileName(), saved.c_str());
    EXPECT_STREQ(document->GetTitle(), "saved");
    EXPECT_EQ(document->GetContraptionCount(), 1);

    // A null path answers the save question only.
    EXPECT_TRUE(document->OpenFile(nullptr));
    EXPECT_STREQ(document->GetFileName(), saved.c_str());
}

TEST_F(DocumentBaseTest, SaveRevertAndClose)
{
    EXPECT_FALSE(document->Revert());  // untitled
    bool save = false, revert = false;
    document->GetCommandStates(save, revert);
    EXPECT_TRUE(save);
    EXPECT_FALSE(revert);

    Prepare();
    dialogs.saveNames = {std::nullopt};
    EXPECT_FALSE(document->Save());  // Save As, cancelled
    EXPECT_TRUE(document->IsModified());
    dialogs.saveNames = {PathOf("missing-folder/x.plh")};
    EXPECT_FALSE(document->Save());  // the write fails
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(document->GetFileName(), nullptr);

    const std::string path = PathOf("a\\b.c.plh");
    dialogs.saveNames = {path};
    EXPECT_TRUE(document->Save());
    EXPECT_STREQ(document->GetTitle(), "b.c");
    document->GetCommandStates(save, revert);
    EXPECT_FALSE(save);
    EXPECT_FALSE(revert);

    Make("Probe");
    document->GetCommandStates(save, revert);
    EXPECT_TRUE(save);
    EXPECT_TRUE(revert);
    dialogs.revertAnswers = {false};
    EXPECT_FALSE(document->Revert());
    EXPECT_EQ(document->GetContraptionCount(), 2);
    dialogs.revertAnswers = {true};
    EXPECT_TRUE(document->Revert());
    EXPECT_EQ(document->GetContraptionCount(), 1);
    EXPECT_FALSE(document->IsModified());
    EXPECT_STREQ(document->GetFileName(), path.c_str());

    EXPECT_TRUE(document->CanClose());  // not modified
    Make("Probe");
    dialogs.saveAnswers = {ScriptedDialogs::Cancel};
    EXPECT_FALSE(document->CanClose());
    dialogs.saveAnswers = {ScriptedDialogs::Yes};
    EXPECT_TRUE(document->CanClose());
    EXPECT_FALSE(document->IsModified());
}

TEST_F(DocumentBaseTest, Titles)
{
    const char* cases[][2] = {
        {"drone.plh", "drone"},
        {"y.z.plh", "y.z"},
        {"README", "README"},
        {".plh", ".plh"},
    };
    for (const auto& k : cases) {
        dialogs.saveNames = {PathOf(k[0])};
        ASSERT_TRUE(document->SaveAs());
        EXPECT_STREQ(document->GetTitle(), k[1]);
    }
}

// A document opened, or saved as, through a symbolic link to its file is
// that file: it takes the file's path and title, its sound files are looked
// for in the file's folder, and Save, Save As and Revert read and write the
// file, keeping the link.
TEST_F(DocumentBaseTest, ADocumentThroughALinkIsTheFileItLeadsTo)
{
    const std::string real = std::filesystem::canonical(folder).string();
    std::filesystem::create_directories(PathOf("p"));
    std::filesystem::create_directories(PathOf("elsewhere"));
    Prepare(PathOf("p/doc.plh"));
    ASSERT_TRUE(document->Save());
    std::filesystem::create_symlink("../p/doc.plh", PathOf("elsewhere/link.plh"));

    dialogs.saveAnswers = {ScriptedDialogs::No};
    ASSERT_TRUE(document->OpenFile(PathOf("elsewhere/link.plh").c_str()));
    EXPECT_STREQ(document->GetFileName(), (real + "/p/doc.plh").c_str());
    EXPECT_STREQ(document->GetTitle(), "doc");
    EXPECT_EQ(SoundfileDocumentDirectory(), real + "/p/");
    ASSERT_EQ(document->GetContraptionCount(), 2);
    Make("Probe");
    ASSERT_TRUE(document->Save());
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("elsewhere/link.plh")));
    const std::string saved = ReadFile(PathOf("p/doc.plh"));
    EXPECT_EQ(Count(saved, "\n\tProbe\t"), 3) << saved;

    // Saved as onto another link: the file it leads to is written.
    WriteFile(PathOf("p/other.plh"), "not yet a document\n");
    std::filesystem::create_symlink(PathOf("p/other.plh"), PathOf("elsewhere/other.plh"));
    dialogs.saveNames = {PathOf("elsewhere/other.plh")};
    ASSERT_TRUE(document->SaveAs());
    EXPECT_STREQ(document->GetFileName(), (real + "/p/other.plh").c_str());
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("elsewhere/other.plh")));
    EXPECT_EQ(ReadFile(PathOf("p/other.plh")), ReadFile(PathOf("p/doc.plh")));

    // Reverted, it reads that file again.
    Make("Probe");
    dialogs.revertAnswers = {true};
    ASSERT_TRUE(document->Revert());
    EXPECT_EQ(document->GetContraptionCount(), 3);
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("elsewhere/other.plh")));
}
