/*
 * Tests the atomic file writer, with a fresh temporary folder for each test. It covers a
 * whole-file Replace and the step-by-step Begin, Write or Output, Commit and Discard. The cases
 * check that file modes survive and that symbolic links stay links while their target is replaced.
 * They also check that a failure leaves the target alone and reports the system's reason and error
 * number. Temporary files must be removed at once when discarded or abandoned, and a killed
 * process's leftover on the next save of the same target, but never another live save's. Names
 * lists the folder so a test can show that nothing extra is left.
 */
#include "platform/files/atomic_file_writer.h"

#include "tests/platform/file_size_limit.h"
#include "tests/platform/killed_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using platform::AtomicFileWriter;
namespace fs = std::filesystem;

namespace {

class AtomicFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place and creates the folder under a unique name, so
        // tests never see each other's files.
        std::string tmpl = (fs::temp_directory_path() / "ulmatra-writer-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        folder = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        // Owner permissions are added back first, so remove_all can enter and delete everything
        // left behind.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(folder, ec);
    }
    std::string PathOf(const std::string& name) const { return (folder / name).string(); }
    static std::string Read(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static void Write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        // Sorted so the list compares equal whatever the directory order; temporary names begin
        // with a dot and so sort first.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
};

}  // namespace

TEST_F(AtomicFileWriterTest, ReplacesTheWholeFileAndKeepsItsPermissions)
{
    const std::string path = PathOf("song.plh");
    ASSERT_TRUE(AtomicFileWriter::Replace(path, "first\n"));
    EXPECT_EQ(Read(path), "first\n");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(AtomicFileWriter::Replace(path, std::string(100000, 'x')));
    EXPECT_EQ(Read(path), std::string(100000, 'x'));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"song.plh"});  // nothing else is left

    // A new file gets the mode asked for (within the umask).
    const std::string secret = PathOf("settings.ini");
    ASSERT_TRUE(AtomicFileWriter::Replace(secret, "k=v\n", nullptr, 0600));
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    // A mode of 0600 leaves no group or other bits whatever the umask is, so only those bits are
    // checked.
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

// A target that is a symbolic link (relative or absolute, to another link,
// or to a file not made yet) stays one: the file it leads to is replaced,
// with its permissions, through a temporary file in that file's folder.
TEST_F(AtomicFileWriterTest, ALinkStaysAndTheFileItLeadsToIsReplaced)
{
    // The expected paths are built from the canonical folder, because LinkedFile gives a fully
    // resolved path and the temporary directory may itself be reached through a link.
    const std::string real = fs::canonical(folder).string();
    fs::create_directories(PathOf("p"));
    fs::create_directories(PathOf("elsewhere"));
    Write(PathOf("p/doc.plh"), "old\n");
    ::chmod(PathOf("p/doc.plh").c_str(), 0640);
    fs::create_symlink("../p/doc.plh", PathOf("elsewhere/link.plh"));
    fs::create_symlink(PathOf("p/doc.plh"), PathOf("elsewhere/absolute.plh"));
    fs::create_symlink("link.plh", PathOf("elsewhere/chain.plh"));
    fs::create_symlink("../p/new.plh", PathOf("elsewhere/dangling.plh"));
    const struct {
        const char* link;
        const char* file;  // what it leads to, below the folder
    } cases[] = {{"elsewhere/link.plh", "p/doc.plh"},
                 {"elsewhere/absolute.plh", "p/doc.plh"},
                 {"elsewhere/chain.plh", "p/doc.plh"},
                 {"elsewhere/dangling.plh", "p/new.plh"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string text = std::string("saved through ") + c.link + "\n";
        // Each link resolves to p/doc.plh, except the dangling one, which resolves to p/new.plh;
        // Replace then creates that file.
        EXPECT_EQ(platform::LinkedFile(PathOf(c.link)), real + "/" + c.file);
        ASSERT_TRUE(AtomicFileWriter::Replace(PathOf(c.link), text));
        EXPECT_TRUE(fs::is_symlink(PathOf(c.link)));
        EXPECT_EQ(Read(PathOf(c.file)), text);
        EXPECT_EQ(Read(PathOf(c.link)), text);
    }
    struct stat st {};
    ASSERT_EQ(::stat(PathOf("p/doc.plh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The relative link text itself is unchanged.
    EXPECT_EQ(fs::read_symlink(PathOf("elsewhere/link.plh")), "../p/doc.plh");
    // Nothing else in either folder; a path whose last name is no link is
    // itself.
    const std::vector<std::string> files = {"doc.plh", "new.plh"};
    std::vector<std::string> inP;
    for (const auto& e : fs::directory_iterator(PathOf("p")))
        inP.push_back(e.path().filename().string());
    std::sort(inP.begin(), inP.end());
    EXPECT_EQ(inP, files);
    // Only the four links are here, so no temporary file was made or left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(PathOf("elsewhere")), fs::directory_iterator()), 4);
    // A ".." in the middle is kept as given, because the last name is an ordinary file and not a
    // link.
    EXPECT_EQ(platform::LinkedFile(PathOf("elsewhere/../p/doc.plh")), PathOf("elsewhere/../p/doc.plh"));
}

TEST_F(AtomicFileWriterTest, AFailedSaveKeepsTheTargetAndGivesTheSystemsReason)
{
    struct Case {
        const char* what;
        std::string target;
        std::string reasonStart;
        int error;
    };
    fs::create_directory(PathOf("folder.plh"));
    const std::vector<Case> cases = {
        {"the target is a folder", PathOf("folder.plh"), "cannot replace " + PathOf("folder.plh"), EISDIR},
        {"the folder is missing", PathOf("gone/song.plh"), "cannot create a file in " + PathOf("gone"), ENOENT},
        {"no file name", PathOf("song.plh") + "/", "cannot save", EISDIR},
    };
    for (const Case& c : cases) {
        std::string reason;
        int error = 0;
        EXPECT_FALSE(AtomicFileWriter::Replace(c.target, "new\n", &reason, 0666, &error)) << c.what;
        // rfind from position 0 matches only at the start, so this checks that the reason begins
        // with the expected text.
        EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << c.what << ": " << reason;
        EXPECT_NE(reason.find(platform::SystemErrorText(c.error)), std::string::npos) << c.what << ": " << reason;
        // The error number reported matches the one whose text appears in the reason.
        EXPECT_EQ(error, c.error) << c.what;
    }
    // A write that does not reach the file (the file-size limit stands in
    // for a full disk): the writer's own error number and reason.
    {
        // A 1000-byte limit makes the 5000-byte write below fail with EFBIG.
        ScopedFileSizeLimit limit(1000);
        ASSERT_TRUE(limit.IsSet());
        AtomicFileWriter writer(PathOf("big.plh"));
        const bool begun = writer.Begin();
        const bool written = begun && writer.Write(std::string(5000, 'x'));
        limit.Lift();
        ASSERT_TRUE(begun);
        EXPECT_FALSE(written);
        EXPECT_EQ(writer.Error(), EFBIG);
        EXPECT_EQ(writer.Reason(), "cannot write " + PathOf("big.plh") + ": " + platform::SystemErrorText(EFBIG));
    }
    EXPECT_TRUE(fs::is_directory(PathOf("folder.plh")));
    // Only the folder remains, so none of the failed cases left a temporary file.
    EXPECT_EQ(Names(), std::vector<std::string>{"folder.plh"});
}

TEST_F(AtomicFileWriterTest, ADiscardedOrUncommittedSaveLeavesTheOldFile)
{
    const std::string path = PathOf("take.wav");
    Write(path, "old");
    {
        AtomicFileWriter writer(path);
        ASSERT_TRUE(writer.Begin());
        // Output writes to the temporary file, which sits in the target's own folder.
        EXPECT_EQ(writer.Output().Write("new", 3), 3u);
        EXPECT_TRUE(fs::exists(writer.TemporaryPath()));
        EXPECT_EQ(fs::path(writer.TemporaryPath()).parent_path(), folder);
        writer.Discard();
    }
    {
        AtomicFileWriter writer(path);
        ASSERT_TRUE(writer.Begin());
        writer.Output().Write("newer", 5);
    }  // destroyed without Commit
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"take.wav"});
}

TEST_F(AtomicFileWriterTest, TheNextSaveRemovesWhatAKilledSaveLeft)
{
    const std::string path = PathOf("song.plh");
    Write(path, "whole\n");
    // KillASaveOf leaves the target whole, with one temporary file beside it.
    ASSERT_TRUE(KillASaveOf(path));
    EXPECT_EQ(Read(path), "whole\n");
    const std::vector<std::string> left = Names();
    ASSERT_EQ(left.size(), 2u);
    long pid = 0;
    // left[0] is the temporary file, since its leading dot sorts before "song.plh". Its pid is the
    // killed process's, not this one's.
    EXPECT_TRUE(AtomicFileWriter::IsTemporaryOf(left[0], "song.plh", pid)) << left[0];
    EXPECT_NE(pid, static_cast<long>(::getpid()));

    // A save of another file leaves it; the next save of this one removes it.
    ASSERT_TRUE(AtomicFileWriter::Replace(PathOf("other.plh"), "x"));
    // There are three names, because the stale temporary belongs to song.plh and saving other.plh
    // leaves it.
    EXPECT_EQ(Names().size(), 3u);
    ASSERT_TRUE(AtomicFileWriter::Replace(path, "new\n"));
    EXPECT_EQ(Read(path), "new\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"other.plh", "song.plh"}));
}

TEST_F(AtomicFileWriterTest, ASaveInProgressKeepsItsFileWhileAnotherSaveOfTheTargetRuns)
{
    const std::string path = PathOf("settings.ini");
    AtomicFileWriter slow(path);
    ASSERT_TRUE(slow.Begin());
    slow.Output().Write("slow", 4);
    // This Replace of the same target runs while slow's temporary file exists, and it must leave
    // that file in place.
    ASSERT_TRUE(AtomicFileWriter::Replace(path, "quick"));
    EXPECT_TRUE(fs::exists(slow.TemporaryPath()));
    ASSERT_TRUE(slow.Commit());
    // The later commit wins, so "slow" replaces "quick".
    EXPECT_EQ(Read(path), "slow");
    EXPECT_EQ(Names(), std::vector<std::string>{"settings.ini"});
}

TEST(AtomicFileWriterNames, TemporaryNamesAreRecognisedOnlyForTheirTarget)
{
    struct Case {
        const char* name;
        const char* target;
        bool recognised;
        long pid;
    };
    // A recognised name has the form .<target>.ulmatra-save-<pid>-<number>. It needs the leading
    // dot, the exact target, and both numbers made only of digits. The pid is read from the first
    // number.
    const Case cases[] = {
        {".song.plh.ulmatra-save-123-0", "song.plh", true, 123},
        {".song.plh.ulmatra-save-7-42", "song.plh", true, 7},
        {".song.plh.ulmatra-save-7-42", "song", false, 0},
        {".song.plh.ulmatra-save-7-42", "song.plh.bak", false, 0},
        {".song.plh.ulmatra-save-7", "song.plh", false, 0},
        {".song.plh.ulmatra-save-x-1", "song.plh", false, 0},
        {".song.plh.ulmatra-save-7-1x", "song.plh", false, 0},
        {"song.plh.ulmatra-save-7-1", "song.plh", false, 0},
        {"song.plh", "song.plh", false, 0},
    };
    for (const Case& c : cases) {
        long pid = 0;
        EXPECT_EQ(AtomicFileWriter::IsTemporaryOf(c.name, c.target, pid), c.recognised) << c.name << " / " << c.target;
        if (c.recognised) {
            EXPECT_EQ(pid, c.pid) << c.name;
        }
    }
    // A long target name is cut in the temporary name, which is still its own.
    const std::string longName(240, 'n');
    long pid = 0;
    // The 240-character target appears cut to its first 200 characters in the temporary name,
    // which is still recognised as its own.
    EXPECT_TRUE(AtomicFileWriter::IsTemporaryOf("." + longName.substr(0, 200) + ".ulmatra-save-9-0", longName, pid));
}
