// Documents and the sound files beside them: a patch folder keeps its
// samples wherever it is copied, and a document saved into another folder
// names them so that it finds them again when it is opened.

#include "registration_support.h"

#include "contraptions/generators/drums.h"
#include "contraptions/generators/loop_player.h"
#include "soundfile/sound_file_paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The presets block of a record: slot 0 as given, the others empty.
std::string Presets(const std::string& first)
{
    std::string text = "{ " + first;
    for (int i = 1; i < PLContraption::PresetCount; ++i)
        text += ", {  }";
    return text + " }";
}

// A loop player naming file (its preset 0 too), played through the sound
// output: a document as a user writes it by hand.
std::string LoopDocument(const std::string& file)
{
    const std::string form = "{ }{ 20 20 F Z Z -1 -1 Z Z Z Z  }\t\n";
    return ".plh 0.6\ntempo:\n\t120\ncontraptions:\n\tLoopPlayer\tLoopPlayer_1\t{ \"" + file + "\", 1, 0, 0, 0 }\t" +
        Presets("{ \"" + file + "\", 2, 0, 0, 0 }") + form + "\tSoundOut\tSoundOut\t{ \"\", 0, 0, 0, 300 }\t" +
        Presets("{  }") + form +
        "connections:\n\tLoopPlayer_1\t0\tSoundOut\t0\n\tLoopPlayer_1\t1\tSoundOut\t1\ncontrollers:\nend\n";
}

class DocumentSoundFilesTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        listed = *SoundfileDirectoryList();
        SetSoundfileDirectoryList({});
        root = fs::temp_directory_path() /
            ("ulmatra_document_sound_files_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override
    {
        DocumentTest::TearDown();
        SetSoundfileDirectoryList(listed);
        fs::remove_all(root);
    }

    // A WAVE file made by sox: a half-second stereo chord.
    static bool MakeWave(const fs::path& path)
    {
        const std::string command =
            "sox -R -n -r 44100 -b 16 -c 2 '" + path.string() + "' synth 0.5 sine 440 sine 660 vol 0.5 2>/dev/null";
        return std::system(command.c_str()) == 0 && fs::exists(path);
    }

    PLLoopPlayer* Player() const
    {
        PLContraption* c = PLContraptionFactory::Instance().FindContraption("LoopPlayer_1");
        return c ? static_cast<PLLoopPlayer*>(c->GetProcessor()) : nullptr;
    }
    // Whether the loop player has read its file and sounds, the clock
    // running.
    ::testing::AssertionResult Plays()
    {
        PLLoopPlayer* player = Player();
        if (!player)
            return ::testing::AssertionFailure() << "no loop player";
        document->SetClockPosition(0.0);
        document->StartClock();
        double energy = 0.0;
        for (int b = 0; b < 40; ++b) {
            document->ProcessBlock();
            for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                energy += player->OutletSignal(0)[i] * player->OutletSignal(0)[i];
        }
        document->StopClock();
        if (player->load.load() != PLSampleLoad::Loaded)
            return ::testing::AssertionFailure()
                << "the file was not read: " << ((player->File.HasText() ? player->File.Get() : ""));
        if (energy < 1.0)
            return ::testing::AssertionFailure() << "silent: " << energy;
        return ::testing::AssertionSuccess();
    }

    std::vector<std::string> listed;
    fs::path root;
};

}  // namespace

TEST_F(DocumentSoundFilesTest, APatchFolderKeepsItsSamplesWhereverItGoes)
{
    // The folder as the user made it, copied to another place, and the
    // original gone.
    const fs::path made = root / "made";
    fs::create_directories(made);
    if (!MakeWave(made / "loop.wav"))
        GTEST_SKIP() << "sox is not installed";
    const std::string text = LoopDocument("loop.wav");
    WriteFile(made / "song.plh", text);
    const fs::path copy = root / "copied here";
    fs::copy(made, copy, fs::copy_options::recursive);
    fs::remove_all(made);

    ASSERT_TRUE(document->OpenFile((copy / "song.plh").c_str()));
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_EQ(SoundfileDocumentDirectory(), copy.string() + "/");
    EXPECT_TRUE(Plays());
    // Saved where it is, it is what it was.
    ASSERT_TRUE(document->Save());
    EXPECT_EQ(ReadFile(copy / "song.plh"), text);

    // Saved into another folder: the names lead back to the sample, and the
    // player does not read it again.
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    ASSERT_TRUE(document->Write((elsewhere / "song.plh").c_str()));
    EXPECT_EQ(ReadFile(elsewhere / "song.plh"), LoopDocument((copy / "loop.wav").string()));
    EXPECT_FALSE(Player()->File.IsChanged());
    EXPECT_TRUE(Plays());
    ASSERT_TRUE(document->OpenFile((elsewhere / "song.plh").c_str()));
    EXPECT_TRUE(Plays());
    document->GetContraption(0)->RecallPreset(0);  // the preset's name was moved too
    EXPECT_TRUE(Plays());
    EXPECT_EQ(Player()->BarCount.Get(), 2);

    // Saved beside the sample again, the names are short again.
    ASSERT_TRUE(document->OpenFile((elsewhere / "song.plh").c_str()));
    ASSERT_TRUE(document->Write((copy / "again.plh").c_str()));
    EXPECT_EQ(ReadFile(copy / "again.plh"), text);

    // A save that fails changes neither the names nor the folder.
    ASSERT_FALSE(document->Write((root / "no such folder" / "song.plh").c_str()));
    EXPECT_EQ(std::string(Player()->File.Get()), "loop.wav");
    EXPECT_EQ(SoundfileDocumentDirectory(), copy.string() + "/");
    EXPECT_TRUE(Plays());

    // A new document has no folder: a file chosen now is named in full.
    ASSERT_TRUE(document->New());
    EXPECT_EQ(SoundfileDocumentDirectory(), "");
    EXPECT_EQ(MakeSoundfilePathRelative((copy / "loop.wav").string()), (copy / "loop.wav").string());
}

// The reader and writer with a document reached by another path than its
// folder's plain one, as "cd proj2; ulmatra ../proj/song.plh" gives it:
// through "..", through a link to the folder, with "." in it. Saved by the
// path it was opened by, and by the plain path (Save As into the same
// folder), it names the sample beside it "loop.wav" and plays it.
TEST_F(DocumentSoundFilesTest, ADocumentReachedThroughDotsOrALinkNamesItsSampleShort)
{
    const fs::path base = fs::canonical(root);
    const fs::path proj = base / "proj";
    fs::create_directories(proj);
    fs::create_directories(base / "proj2");
    fs::create_directories(base / "other");
    if (!MakeWave(proj / "loop.wav"))
        GTEST_SKIP() << "sox is not installed";
    fs::create_directory_symlink(proj, base / "link");
    const std::string text = LoopDocument("loop.wav");
    // The working folder, put back however the test ends.
    struct WorkingFolder {
        fs::path before = fs::current_path();
        ~WorkingFolder() { fs::current_path(before); }
    } working;
    fs::current_path(base / "proj2");
    const std::string paths[] = {"../proj/song.plh", "../link/song.plh", "../proj/./song.plh",
                                 (base / "proj2" / ".." / "link" / "." / "song.plh").string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        WriteFile(proj / "song.plh", text);
        ASSERT_TRUE(document->OpenFile(path.c_str()));
        EXPECT_TRUE(Plays());
        // Saved into another folder, the sample's full path is by its real
        // folders: no ".", ".." or link that would tie it to the path it
        // was opened by.
        ASSERT_TRUE(document->Write((base / "other" / "song.plh").c_str()));
        const std::string elsewhere = ReadFile(base / "other" / "song.plh");
        EXPECT_NE(elsewhere.find("{ \"" + (proj / "loop.wav").string() + "\", 1,"), std::string::npos) << elsewhere;

        // Saved by the path it was opened by, and as into the same folder
        // by the plain path: "loop.wav".
        ASSERT_TRUE(document->OpenFile(path.c_str()));
        document->SetModified();
        ASSERT_TRUE(document->Save());
        EXPECT_EQ(ReadFile(proj / "song.plh"), text);
        ASSERT_TRUE(document->Write((proj / "again.plh").c_str()));
        EXPECT_EQ(ReadFile(proj / "again.plh"), text);
        EXPECT_EQ(std::string(Player()->File.Get()), "loop.wav");
        EXPECT_TRUE(Plays());
        // The file chosen again, by the path the document was opened by.
        ASSERT_TRUE(document->OpenFile(path.c_str()));
        const std::string chosen = path.substr(0, path.rfind('/') + 1) + "loop.wav";
        EXPECT_EQ(MakeSoundfilePathRelative(chosen), "loop.wav") << chosen;
        EXPECT_EQ(MakeSoundfilePathRelative((proj / "loop.wav").string()), "loop.wav");
    }
}

// A document opened untitled (it uses a type that is not available) keeps
// the folder it was read from: its names still find their files, and Save
// As names them for the folder it goes to.
TEST_F(DocumentSoundFilesTest, TheReadablePartOfADocumentKeepsItsFolder)
{
    const fs::path folder = root / "patch";
    fs::create_directories(folder);
    if (!MakeWave(folder / "loop.wav"))
        GTEST_SKIP() << "sox is not installed";
    std::string text = LoopDocument("loop.wav");
    text.insert(text.find("connections:"), "\tGone\tGone_1\t{ }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n");
    WriteFile(folder / "song.plh", text);

    ASSERT_TRUE(document->OpenFile((folder / "song.plh").c_str()));
    EXPECT_EQ(document->GetFileName(), nullptr);
    EXPECT_EQ(SoundfileDocumentDirectory(), folder.string() + "/");
    EXPECT_TRUE(Plays());
    const fs::path other = root / "other";
    fs::create_directories(other);
    ASSERT_TRUE(document->Write((other / "song.plh").c_str()));
    EXPECT_NE(ReadFile(other / "song.plh").find("{ \"" + (folder / "loop.wav").string() + "\", 1,"), std::string::npos);
}

// The clipboard texts (a patch fragment's records and a preset) name every
// sound file that a name finds by its full path, wherever it was found, so
// that a document in another folder, which looks beside itself first, plays
// the same file; a name that finds nothing goes as it is. Nothing else of
// the record changes, and the document keeps its own names.
TEST_F(DocumentSoundFilesTest, ClipboardTextsNameTheFilesFound)
{
    const fs::path folder = root / "song";
    const fs::path samples = root / "samples";
    for (const fs::path& file : {folder / "loop.wav", folder / "parts" / "hit.wav", samples / "kick.wav"}) {
        fs::create_directories(file.parent_path());
        WriteFile(file, "x");
    }
    SetSoundfileDirectoryList({samples.string()});
    WriteFile(folder / "song.plh", ".plh 0.6\ntempo:\n\t120\ncontraptions:\nconnections:\ncontrollers:\nend\n");
    ASSERT_TRUE(document->OpenFile((folder / "song.plh").c_str()));

    const std::pair<std::string, std::string> names[] = {
        {"loop.wav", (folder / "loop.wav").string()},            // beside the document
        {"parts/hit.wav", (folder / "parts/hit.wav").string()},  // below it
        {"kick.wav", (samples / "kick.wav").string()},           // in a listed directory
        {"gone.wav", "gone.wav"},                                // found nowhere
        {"", ""},
    };
    PLContraption* drums = Make("Drums");
    ASSERT_NE(drums, nullptr);
    auto* processor = static_cast<PLDrums*>(drums->GetProcessor());
    ASSERT_EQ(std::size(names), processor->File.size());
    for (std::size_t i = 0; i < processor->File.size(); ++i)
        processor->File[i].Set(names[i].first.c_str());
    drums->StorePreset(2);

    // The document's text with each quoted name in its carried form.
    auto carried = [&](std::string text) {
        for (const auto& [name, path] : names) {
            if (name.empty())
                continue;
            const std::string from = "\"" + name + "\"";
            const std::string to = "\"" + path + "\"";
            for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        }
        return text;
    };
    std::ostringstream stored;
    WriteContraptionRecord(stored, *drums);
    std::ostringstream portable;
    WriteContraptionRecord(portable, *drums, PLSoundfileNameForm::Portable);
    EXPECT_NE(stored.str(), portable.str());
    EXPECT_EQ(portable.str(), carried(stored.str()));
    std::ostringstream preset;
    preset << *drums->GetPreset(2);
    EXPECT_EQ(drums->GetPresetText(2), "preset: Drums " + carried(preset.str()));
    EXPECT_EQ(drums->GetPresetText(3), "preset: Drums {  }");
    // The contraption keeps the names the document stores.
    EXPECT_EQ(std::string(processor->File[0].Get()), "loop.wav");
    EXPECT_NE(preset.str().find("\"loop.wav\""), std::string::npos);
}

// A document whose folder is renamed or moved while it is open, its files
// with it, then saved (as a user saves as into where the folder is now, or
// into another folder): each name is the file the document played, found
// where it is now by what the document remembers of it (the same file),
// also one of a listed folder inside the document's, whose name finds
// nothing now; it is named relative to the folder saved into when it lies
// below it, else by its full path. A folder made at the old place since,
// with files of the same names, changes nothing; a name that found no file
// stays as it is. Only a folder that is gone altogether leaves the full
// paths its names had there.
TEST_F(DocumentSoundFilesTest, ADocumentWhoseFolderMovedNamesItsFilesWhereTheyAreNow)
{
    const fs::path base = fs::canonical(root);
    const std::vector<std::string> names = {"a.wav", "sub/b.wav", "kick.wav", "missing.wav"};
    std::string text = ".plh 0.6\ntempo:\n\t120\ncontraptions:\n";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += "\tLoopPlayer\tLoopPlayer_" + std::to_string(i + 1) + "\t{ \"" + names[i] + "\", 1, 0, 0, 0 }\t" +
            Presets("{  }") + "{ }{ 20 20 F Z Z -1 -1 Z Z Z Z  }\t\n";
    text += "connections:\ncontrollers:\nend\n";
    const struct {
        const char* what;
        const char* movedTo;  // where proj goes, below the case's folder ("": removed)
        bool decoys;          // a new proj made at the old place, with files of the names
        const char* savedTo;  // the folder saved into, below the case's folder
        bool below;           // the files lie below it
    } cases[] = {
        {"renamed, saved as into it", "proj2", false, "proj2", true},
        {"renamed, saved as into another folder", "proj2", false, "other", false},
        {"moved into another folder, saved as into it", "away/deeper/proj", false, "away/deeper/proj", true},
        {"renamed, a new folder at its place, saved as into it", "proj2", true, "proj2", true},
        {"renamed, a new folder at its place, saved as into that", "proj2", true, "proj", false},
        {"removed", "", false, "other", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = base / ("case " + std::to_string(++n));
        const fs::path proj = folder / "proj";
        for (const char* file : {"a.wav", "sub/b.wav", "samples/kick.wav"}) {
            fs::create_directories((proj / file).parent_path());
            WriteFile(proj / file, file);
        }
        fs::create_directories(folder / "other");
        WriteFile(proj / "doc.plh", text);
        SetSoundfileDirectoryList({(proj / "samples").string()});
        ASSERT_TRUE(document->OpenFile((proj / "doc.plh").c_str()));

        const fs::path now = *c.movedTo ? folder / c.movedTo : fs::path();
        if (now.empty()) {
            fs::remove_all(proj);
        } else {
            fs::create_directories(now.parent_path());
            fs::rename(proj, now);
        }
        if (c.decoys)
            for (const char* file : {"a.wav", "sub/b.wav", "kick.wav", "samples/kick.wav"}) {
                fs::create_directories((proj / file).parent_path());
                WriteFile(proj / file, "decoy");
            }
        const fs::path saved = folder / c.savedTo / "saved.plh";
        ASSERT_TRUE(document->Write(saved.c_str()));
        const std::string written = ReadFile(saved);
        // Where each file is now: below the folder saved into, in full, or,
        // the folder removed, the full path it had.
        const fs::path files = now.empty() ? proj : now;
        const std::string expected[] = {
            c.below ? "a.wav" : (files / "a.wav").string(),
            c.below ? "sub/b.wav" : (files / "sub/b.wav").string(),
            c.below ? "samples/kick.wav" : (files / (now.empty() ? "kick.wav" : "samples/kick.wav")).string(),
            now.empty() ? (proj / "missing.wav").string() : "missing.wav",
        };
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_NE(written.find("\tLoopPlayer_" + std::to_string(i + 1) + "\t{ \"" + expected[i] + "\", "),
                      std::string::npos)
                << expected[i] << "\n"
                << written;
    }
}
