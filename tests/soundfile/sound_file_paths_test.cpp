#include "soundfile/sound_file_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/settings/settings_store.h"
#include "tests/soundfile/wave_test_support.h"

using namespace wavetest;
namespace fs = std::filesystem;

namespace {

std::string Take(std::string s) { return s; }
std::string Take(const std::optional<std::string>& s) { return s ? *s : "<null>"; }

std::string ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

// Points the settings store at a scratch folder and starts from an empty list.
class SoundfilePathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld = old != nullptr;
        if (old)
            oldValue = old;
        ::setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
        SetSoundfileDirectoryList({});
        SetSoundfileDocumentDirectory({});
    }
    void TearDown() override
    {
        SetSoundfileDirectoryList({});
        SetSoundfileDocumentDirectory({});
        if (hadOld)
            ::setenv("XDG_CONFIG_HOME", oldValue.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    void Touch(const std::string& path)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
    }

    ScratchDir dir;
    bool hadOld = false;
    std::string oldValue;
    const std::string key = PLProductSettingsKey("SFPaths");
};

}  // namespace

TEST_F(SoundfilePathsTest, ListIsLoadedFromAndSavedToTheSettingsStore)
{
    PLSettingsStore store;
    // A missing key leaves the list as it was.
    SetSoundfileDirectoryList({"/kept/"});
    LoadSoundfileDirectories();
    EXPECT_EQ(*SoundfileDirectoryList(), (std::vector<std::string>{"/kept/"}));
    SetSoundfileDirectoryList({});

    for (int n = 0; n < 5; ++n)
        store.WriteString(key, "Path_" + std::to_string(n), "/d" + std::to_string(n) + "/");
    LoadSoundfileDirectories();
    EXPECT_EQ(SoundfileDirectoryList()->size(), 5u);
    EXPECT_EQ((*SoundfileDirectoryList())[4], "/d4/");

    // Saving 2 after 5 leaves Path_0 and Path_1 only, and ends the list.
    SetSoundfileDirectoryList({"/x/", "/y"});
    SaveSoundfileDirectories();
    EXPECT_TRUE(SoundfileDirectoryList()->empty());
    EXPECT_EQ(store.ReadString(key, "Path_0"), "/x/");
    EXPECT_EQ(store.ReadString(key, "Path_1"), "/y/");  // the list keeps a trailing "/"
    for (int n = 2; n < 5; ++n)
        EXPECT_FALSE(store.ValueExists(key, "Path_" + std::to_string(n))) << n;

    // A gap in the indices (or a value of another type) ends loading there.
    store.WriteString(key, "Path_3", "/after-gap/");
    store.WriteInteger(key, "Path_1", 7);
    LoadSoundfileDirectories();
    EXPECT_EQ(*SoundfileDirectoryList(), (std::vector<std::string>{"/x/"}));
}

TEST_F(SoundfilePathsTest, StoredNamesAreRelativeToTheFirstMatchingFolder)
{
    LoadSoundfileDirectories();  // makes the application directory
    const std::string app = ProgramFolder() + "/";
    SetSoundfileDirectoryList({"/data/samples/", "/data/"});
    const std::pair<const char*, std::string> cases[] = {
        {"/data/samples/kick.wav", "kick.wav"},
        {"/data/samples/Loops/beat.wav", "Loops/beat.wav"},    // the sub-folder stays
        {"/data/other/x.wav", "other/x.wav"},                  // the second folder
        {"/DATA/samples/kick.wav", "/DATA/samples/kick.wav"},  // case counts on Linux
        {"/elsewhere/x.wav", "/elsewhere/x.wav"},
    };
    for (const auto& [path, stored] : cases) {
        EXPECT_EQ(Take(MakeSoundfilePathRelative(path)), stored) << path;
    }
    // A folder is a prefix only of longer paths: the folder itself matches
    // the next folder in the list.
    EXPECT_EQ(Take(MakeSoundfilePathRelative("/data/samples/")), "samples/");
    EXPECT_EQ(Take(MakeSoundfilePathRelative("/data/")), "/data/");
    EXPECT_EQ(Take(MakeSoundfilePathRelative((app + "s.wav").c_str())), "s.wav");
    EXPECT_EQ(Take(MakeSoundfilePathRelative("")), "");
    EXPECT_EQ(Take(MakeSoundfilePathRelative({})), "");
}

TEST_F(SoundfilePathsTest, NamesResolveInListOrderAndAcceptBackslashes)
{
    const std::string a = dir.File("a") + "/", b = dir.File("b") + "/";
    Touch(b + "kick.wav");
    Touch(a + "both.wav");
    Touch(b + "both.wav");
    Touch(a + "Loops/beat.wav");
    SetSoundfileDirectoryList({a, b});
    EXPECT_EQ(Take(ResolveSoundfilePath("kick.wav")), b + "kick.wav");
    EXPECT_EQ(Take(ResolveSoundfilePath("both.wav")), a + "both.wav");
    // Names written by documents of the original platform.
    EXPECT_EQ(Take(ResolveSoundfilePath("Loops\\beat.wav")), a + "Loops/beat.wav");
    EXPECT_EQ(Take(ResolveSoundfilePath("missing.wav")), "missing.wav");
    EXPECT_EQ(Take(ResolveSoundfilePath("D:\\old\\x.wav")), "D:/old/x.wav");
    // A full path stored by an older document still works.
    EXPECT_EQ(Take(ResolveSoundfilePath((b + "kick.wav").c_str())), b + "kick.wav");
    EXPECT_EQ(Take(ResolveSoundfilePath({})), "");
    EXPECT_TRUE(SoundfileExists("kick.wav"));
    EXPECT_TRUE(SoundfileExists("Loops\\beat.wav"));
    EXPECT_FALSE(SoundfileExists("missing.wav"));
    EXPECT_FALSE(SoundfileExists("Loops"));  // a folder is not a sound file
    EXPECT_FALSE(SoundfileExists(""));
    // The list is replaced whole; an earlier copy stays intact for its reader.
    const auto before = SoundfileDirectoryList();
    SetSoundfileDirectoryList({});
    EXPECT_EQ(before->size(), 2u);
    EXPECT_EQ(Take(ResolveSoundfilePath("kick.wav")), "kick.wav");
}

// The open document's folder comes before the listed directories both
// ways: a file beside the document (or below it) is stored relative to it
// even where a listed directory holds it too, and names are looked for there
// first; names in the form relative to a listed directory are still found.
TEST_F(SoundfilePathsTest, TheDocumentsFolderComesFirst)
{
    const std::string listed = dir.File("samples") + "/";
    const std::string doc = listed + "song/";  // a patch folder inside a listed directory
    const std::string other = dir.File("elsewhere") + "/";
    Touch(doc + "loop.wav");
    Touch(doc + "parts/hit.wav");
    Touch(listed + "kick.wav");
    Touch(listed + "loop.wav");  // a file of the same name in the listed directory
    Touch(other + "far.wav");
    fs::create_directories(other);
    SetSoundfileDirectoryList({listed});

    EXPECT_EQ(SoundfileDocumentDirectoryOf("/work/patches/song.plh"), "/work/patches/");
    EXPECT_EQ(SoundfileDocumentDirectoryOf("song.plh"), fs::current_path().string() + "/");
    EXPECT_EQ(SoundfileDocumentDirectoryOf(""), "");

    // Without a document folder, the listed directory's form.
    EXPECT_EQ(MakeSoundfilePathRelative(doc + "loop.wav"), "song/loop.wav");
    EXPECT_EQ(ResolveSoundfilePath("loop.wav"), listed + "loop.wav");

    SetSoundfileDocumentDirectory(doc.substr(0, doc.size() - 1));  // given without its "/"
    EXPECT_EQ(SoundfileDocumentDirectory(), doc);
    const std::pair<std::string, std::string> stored[] = {
        {doc + "loop.wav", "loop.wav"},
        {doc + "parts/hit.wav", "parts/hit.wav"},
        {listed + "kick.wav", "kick.wav"},  // not beside the document: the listed form
        {other + "far.wav", other + "far.wav"},
        // "loop.wav" would find the file beside the document instead.
        {listed + "loop.wav", listed + "loop.wav"},
    };
    for (const auto& [path, name] : stored)
        EXPECT_EQ(MakeSoundfilePathRelative(path), name) << path;
    const std::pair<std::string, std::string> resolved[] = {
        {"loop.wav", doc + "loop.wav"},             // the document's folder first
        {"song/loop.wav", doc + "loop.wav"},        // stored relative to the listed directory
        {"parts\\hit.wav", doc + "parts/hit.wav"},  // written on the original platform
        {"kick.wav", listed + "kick.wav"},
        {other + "far.wav", other + "far.wav"},
        {"missing.wav", "missing.wav"},
    };
    for (const auto& [name, path] : resolved)
        EXPECT_EQ(ResolveSoundfilePath(name), path) << name;
    // Carried to another document, a name is the full path of what it finds.
    for (const auto& [name, path] : resolved)
        EXPECT_EQ(PortableSoundfileName(name), path) << name;
    // A full path is itself, not a place below a folder.
    Touch(doc + "tmp/x.wav");
    EXPECT_EQ(ResolveSoundfilePath("/tmp/x.wav"), "/tmp/x.wav");

    // The name a document stores for the same file after it moved folders.
    struct Move {
        std::string name, from, to, after;
    };
    const Move moves[] = {
        {"loop.wav", doc, doc, "loop.wav"},
        {"song/loop.wav", doc, doc, "loop.wav"},    // beside the document: its form
        {doc + "loop.wav", "", doc, "loop.wav"},    // an untitled document saved beside it
        {"loop.wav", doc, other, "song/loop.wav"},  // saved elsewhere: the listed form
        {doc + "loop.wav", doc, other, "song/loop.wav"},
        {"parts\\hit.wav", doc, listed, "song/parts/hit.wav"},
        {"kick.wav", doc, other, "kick.wav"},           // the listed directory's form stays
        {"loop.wav", other, doc, listed + "loop.wav"},  // beside a file of that name: the full path
        {"far.wav", other, doc, other + "far.wav"},
        {"missing.wav", doc, other, "missing.wav"},  // a name that finds nothing stays
        {"", doc, other, ""},
    };
    for (const Move& m : moves)
        EXPECT_EQ(RebaseSoundfileName(m.name, m.from, m.to), m.after) << m.name << " from " << m.from;
}

// The open document's files: a name means the file it found when the
// document was read, the file was chosen or the document was saved, while
// that file exists, though another file of the name comes before it in the
// look-up order since. A save (a naming pass with the files) then names it
// by what finds it; copied, it is that file's full path; a file chosen
// later is not given a name the document means another file by.
TEST_F(SoundfilePathsTest, ANameMeansTheFileItFoundForTheDocument)
{
    const std::string root = fs::canonical(dir.path).string();
    const std::string lib = root + "/lib/", doc = root + "/doc/", other = root + "/other/";
    Touch(lib + "perc/clap.wav");
    fs::create_directories(doc);
    fs::create_directories(other);
    SetSoundfileDirectoryList({lib});
    SetSoundfileDocumentDirectory(doc);
    EXPECT_EQ(MakeSoundfilePathRelative(lib + "perc/clap.wav"), "perc/clap.wav");
    ASSERT_EQ(SoundfileDocumentFiles()->size(), 1u);
    EXPECT_EQ(SoundfileDocumentFiles()->at("perc/clap.wav").path, lib + "perc/clap.wav");

    Touch(doc + "perc/clap.wav");  // now found first
    EXPECT_EQ(ResolveSoundfilePath("perc/clap.wav"), doc + "perc/clap.wav");
    // Saved where it is, the listed file's full path; elsewhere, the name
    // relative to the listed folder finds it again.
    const std::pair<std::string, std::string> saves[] = {{doc, lib + "perc/clap.wav"}, {other, "perc/clap.wav"}};
    for (const auto& [to, name] : saves) {
        PLSoundfileNaming naming(doc, to, SoundfileDocumentFiles());
        const PLSoundfileNaming::Named named = naming.Rebase("perc/clap.wav");
        EXPECT_EQ(named.name, name) << to;
        EXPECT_EQ(named.file.path, lib + "perc/clap.wav") << to;
    }
    // Without the document's files, the name means what it finds now.
    EXPECT_EQ(RebaseSoundfileName("perc/clap.wav", doc, doc), "perc/clap.wav");
    EXPECT_EQ(RebaseSoundfileName("perc/clap.wav", doc, other), doc + "perc/clap.wav");
    EXPECT_EQ(PortableSoundfileName("perc/clap.wav"), lib + "perc/clap.wav");
    // The file beside the document chosen now: "perc/clap.wav" is taken.
    EXPECT_EQ(MakeSoundfilePathRelative(doc + "perc/clap.wav"), doc + "perc/clap.wav");

    // Once the listed file is gone, the name means what it finds.
    fs::remove(lib + "perc/clap.wav");
    EXPECT_EQ(PLSoundfileNaming(doc, doc, SoundfileDocumentFiles()).Rebase("perc/clap.wav").name, "perc/clap.wav");
    EXPECT_EQ(MakeSoundfilePathRelative(doc + "perc/clap.wav"), "perc/clap.wav");
    // Another folder leaves no files.
    SetSoundfileDocumentDirectory(lib);
    EXPECT_TRUE(SoundfileDocumentFiles()->empty());
}

// A relative name that finds nothing: in a document whose folder is there,
// it stays as it is wherever the document goes; in one whose folder is gone
// (a link to it removed), it is the full path it had, as far as it can be
// resolved, when the document is saved into another folder.
TEST_F(SoundfilePathsTest, ANameOfAGoneFolderKeepsItsFullPath)
{
    const std::string root = fs::canonical(dir.path).string();
    fs::create_directories(root + "/real/samples");
    fs::create_directories(root + "/other");
    fs::create_directory_symlink(root + "/real", root + "/link");
    const struct {
        std::string from, to, after;
    } cases[] = {
        {root + "/link/", root + "/other/", "samples/tone.wav"},  // the folder is there
        {root + "/gone/", root + "/other/", root + "/gone/samples/tone.wav"},
        {root + "/link/../gone/./", root + "/other/", root + "/gone/samples/tone.wav"},
        {root + "/gone/", root + "/gone/", "samples/tone.wav"},  // not moved
        {"", root + "/other/", "samples/tone.wav"},              // untitled
    };
    for (const auto& c : cases)
        EXPECT_EQ(RebaseSoundfileName("samples/tone.wav", c.from, c.to), c.after) << c.from;
    EXPECT_EQ(RebaseSoundfileName(root + "/gone/x.wav", root + "/gone/", root + "/other/"), root + "/gone/x.wav");
}

// The document's folder as the path the document was opened by gives it
// (through "..", through a link to it, with a "." in it) and a file chosen
// by any such path: a file in the folder or below is named relative to it
// whatever the two paths look like. A file outside the folder stays a full
// path, also where ".." or a link make its path begin with the folder's.
TEST_F(SoundfilePathsTest, TheDocumentsFolderIsTheSameWhateverPathLeadsToIt)
{
    const std::string root = fs::canonical(dir.path).string();
    const std::string proj = root + "/proj/";
    Touch(proj + "loop.wav");
    Touch(proj + "parts/hit.wav");
    Touch(root + "/outside.wav");
    Touch(root + "/elsewhere/far.wav");
    fs::create_directories(root + "/proj2");
    fs::create_directory_symlink(proj, root + "/link");
    fs::create_directory_symlink(root + "/elsewhere", proj + "away");  // a link inside the folder

    const std::string folders[] = {proj, root + "/proj2/../proj/", root + "/link/", root + "/./proj/",
                                   root + "/proj/./"};
    const std::pair<std::string, std::string> chosen[] = {
        {proj + "loop.wav", "loop.wav"},
        {root + "/proj2/../proj/loop.wav", "loop.wav"},
        {root + "/link/loop.wav", "loop.wav"},
        {root + "/proj/./loop.wav", "loop.wav"},
        {root + "/link/parts/hit.wav", "parts/hit.wav"},
        {proj + "parts/../loop.wav", "loop.wav"},
        {proj + "away/far.wav", "away/far.wav"},             // below the folder by the path chosen
        {root + "/link/away/../proj/loop.wav", "loop.wav"},  // and by what the system resolves
        // Outside the folder: the full path by its real folders, as the
        // system resolves it (".." after a link goes up from the link's
        // target).
        {proj + "../outside.wav", root + "/outside.wav"},
        {root + "/link/../outside.wav", root + "/outside.wav"},
        {proj + "away/../outside.wav", root + "/outside.wav"},
        {root + "/elsewhere/far.wav", root + "/elsewhere/far.wav"},
    };
    for (const std::string& folder : folders) {
        SetSoundfileDocumentDirectory(folder);
        for (const auto& [path, name] : chosen)
            EXPECT_EQ(MakeSoundfilePathRelative(path), name) << path << " in " << folder;
        EXPECT_EQ(ResolveSoundfilePath("loop.wav"), folder + "loop.wav");
        // Saved through another of the paths, the names stay short.
        for (const std::string& to : folders) {
            EXPECT_EQ(RebaseSoundfileName("loop.wav", folder, to), "loop.wav") << folder << " to " << to;
            EXPECT_EQ(RebaseSoundfileName("parts/hit.wav", folder, to), "parts/hit.wav") << folder << " to " << to;
        }
    }
    // A decoy of the name beside the document still wins over a listed
    // directory's form, however the document's folder is written.
    SetSoundfileDirectoryList({root + "/elsewhere"});
    Touch(proj + "far.wav");
    SetSoundfileDocumentDirectory(root + "/link/");
    EXPECT_EQ(MakeSoundfilePathRelative(root + "/elsewhere/far.wav"), root + "/elsewhere/far.wav");
}

TEST_F(SoundfilePathsTest, DialogFolders)
{
    EXPECT_EQ(Take(DirectoryOfPath("/a/b.wav")), "/a");
    EXPECT_EQ(Take(DirectoryOfPath("/x")), "");
    EXPECT_EQ(Take(DirectoryOfPath("b.wav")), "");
    EXPECT_EQ(Take(DirectoryOfPath("")), "<null>");
    EXPECT_EQ(Take(DirectoryOfPath({})), "<null>");

    const std::string program = ProgramFolder();
    SetDocumentDialogDirectory(nullptr);
    SetSoundfileDialogDirectory(nullptr);
    SetOutputFileDialogDirectory(nullptr);
    EXPECT_EQ(std::string(GetSoundfileDialogDirectory()), program);
    EXPECT_EQ(std::string(GetDocumentDialogDirectory()), program);
    EXPECT_EQ(std::string(GetOutputFileDialogDirectory()), program);
    SetDocumentDialogDirectory("/docs/song.plh");
    EXPECT_EQ(std::string(GetSoundfileDialogDirectory()), "/docs");
    EXPECT_EQ(std::string(GetOutputFileDialogDirectory()), "/docs");
    SetSoundfileDialogDirectory("/snd/kick.wav");
    SetOutputFileDialogDirectory("/out/mix.wav");
    EXPECT_EQ(std::string(GetSoundfileDialogDirectory()), "/snd");
    EXPECT_EQ(std::string(GetOutputFileDialogDirectory()), "/out");
    EXPECT_EQ(std::string(GetDocumentDialogDirectory()), "/docs");
    // A path without a folder gives "" and no fallback.
    SetSoundfileDialogDirectory("kick.wav");
    EXPECT_EQ(std::string(GetSoundfileDialogDirectory()), "");
    SetSoundfileDialogDirectory("");
    EXPECT_EQ(std::string(GetSoundfileDialogDirectory()), "/docs");
    SetDocumentDialogDirectory(nullptr);
    SetOutputFileDialogDirectory(nullptr);
}

TEST(ShortenPathToWidth, KeepsTheNameAndAsManyOuterFoldersAsFit)
{
    // One pixel per character.
    const PLTextWidthFunction width = [](const std::string& s) { return static_cast<int>(s.size()); };
    const std::string p = "/home/user/samples/drums/kick.wav";  // 33 characters
    const std::pair<int, const char*> table[] = {
        {33, "/home/user/samples/drums/kick.wav"},
        {32, "/home/.../samples/drums/kick.wav"},  // both ends grew, then the back alone
        {31, "/home/user/.../drums/kick.wav"},     // then the front alone
        {24, "/home/.../drums/kick.wav"},
        {23, "/.../drums/kick.wav"},  // one end can grow: the back is preferred
        {19, "/.../drums/kick.wav"},
        {18, "/home/.../kick.wav"},  // only the front fits
        {17, "/.../kick.wav"},
        {13, "/.../kick.wav"},
        {12, ".../kick.wav"},  // the root "/" no longer fits in front
        {11, "kick.wav"},      // the name fits, ".../" with it does not
        {8, "kick.wav"},
        {7, "...wav"},  // "..." + the end of the name, with room for "... "
        {5, "...v"},
        {1, "...v"},  // narrowest: "..." and the last character
    };
    for (const auto& [w, expect] : table)
        EXPECT_EQ(ShortenPathToWidth(p, width, w), expect) << w;
    EXPECT_EQ(ShortenPathToWidth("", width, 0), "");
    // A trailing "/" belongs to the name.
    EXPECT_EQ(ShortenPathToWidth("/music/folder/dir/", width, 14), "/.../dir/");
    // No folders at all.
    EXPECT_EQ(ShortenPathToWidth("verylongname.wav", width, 8), "....wav");
    // Both ends grow together ("/a/" and "y/z.wav"), then the back alone.
    EXPECT_EQ(ShortenPathToWidth("/a/b/c/d/e/x/y/z.wav", width, 14), "/a/.../y/z.wav");
    EXPECT_EQ(ShortenPathToWidth("/a/b/c/d/e/x/y/z.wav", width, 17), "/a/.../x/y/z.wav");
}
