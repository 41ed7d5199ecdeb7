#include "platform/settings/settings_store.h"
#include "tests/platform/killed_save.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "ulmatra-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld = old != nullptr;
        if (old)
            oldValue = old;
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadOld)
            ::setenv("XDG_CONFIG_HOME", oldValue.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(dir);
    }
    fs::path File() const { return dir / "Fernhollow" / "Ulmatra" / "0.8" / "settings.ini"; }
    void WriteFile(const std::string& text)
    {
        fs::create_directories(File().parent_path());
        std::ofstream(File(), std::ios::binary) << text;
    }
    std::string ReadFile() const
    {
        std::ifstream in(File(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir;
    bool hadOld = false;
    std::string oldValue;
};

const std::string kWave = PLProductSettingsKey("WaveStream");

}  // namespace

TEST_F(SettingsStoreTest, DefaultFileFollowsXdgConfigHome)
{
    EXPECT_EQ(PLSettingsStore::DefaultFilePath(), File());
    EXPECT_EQ(PLSettingsStore().FilePath(), File());
    // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
    ::setenv("HOME", dir.c_str(), 1);
    EXPECT_EQ(PLSettingsStore::DefaultFilePath(), dir / ".config/Fernhollow/Ulmatra/0.8/settings.ini");
    if (home)
        ::setenv("HOME", oldHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    EXPECT_EQ(PLProductSettingsKey("SFPaths"), "\\Software\\Fernhollow\\Ulmatra\\0.8\\SFPaths");
}

TEST_F(SettingsStoreTest, ValuesRoundTripThroughTheFile)
{
    {
        PLSettingsStore store;
        EXPECT_FALSE(store.KeyExists(kWave));
        auto key = store.OpenKey(kWave, true);
        ASSERT_TRUE(key);
        EXPECT_TRUE(key->WriteInteger("InDevice0", -1));
        EXPECT_TRUE(key->WriteInteger("OutputBufferSize", 16384));
        EXPECT_TRUE(key->WriteInteger("Min", INT32_MIN));
        // Texts with the characters the file format itself uses.
        EXPECT_TRUE(key->WriteString("Path_0", "/home/a b/%20=[x];\n\ttab\r\\end\xC3\xA9"));
        EXPECT_TRUE(key->WriteString("Empty", ""));
        EXPECT_TRUE(key->WriteString("odd=name[;%", "v"));
        EXPECT_TRUE(key->WriteBinary("SyncOffset", {0x00, 0x01, 0xAB, 0xFF, 0x3F}));
    }
    PLSettingsStore again;
    auto key = again.OpenKey(kWave, false);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadInteger("InDevice0"), -1);
    EXPECT_EQ(key->ReadInteger("OutputBufferSize"), 16384);
    EXPECT_EQ(key->ReadInteger("Min"), INT32_MIN);
    EXPECT_EQ(key->ReadString("Path_0"), "/home/a b/%20=[x];\n\ttab\r\\end\xC3\xA9");
    EXPECT_EQ(key->ReadString("Empty"), "");
    EXPECT_EQ(key->ReadString("odd=name[;%"), "v");
    EXPECT_EQ(key->ReadBinary("SyncOffset"), (std::vector<std::uint8_t>{0x00, 0x01, 0xAB, 0xFF, 0x3F}));
    // Names and key paths ignore ASCII case and stray backslashes.
    EXPECT_EQ(again.ReadInteger("software\\FERNHOLLOW\\\\ulmatra\\0.8\\wavestream\\", "indevice0"), -1);
    // A value of another type reads as absent; it still exists.
    EXPECT_FALSE(key->ReadString("InDevice0"));
    EXPECT_FALSE(key->ReadInteger("Path_0"));
    EXPECT_FALSE(key->ReadBinary("Path_0"));
    EXPECT_TRUE(key->ValueExists("Path_0"));
    EXPECT_FALSE(key->ValueExists("Nothing"));
    // Overwriting changes the type.
    EXPECT_TRUE(key->WriteString("InDevice0", "3"));
    EXPECT_FALSE(key->ReadInteger("InDevice0"));
    EXPECT_EQ(key->ReadString("InDevice0"), "3");
}

TEST_F(SettingsStoreTest, KeysAndDeletion)
{
    PLSettingsStore store;
    EXPECT_FALSE(store.OpenKey(PLProductSettingsKey("Toolbars"), false));
    // A key may exist without values; its parents exist with it.
    const std::string help = PLProductSettingsKey("Don't Request Initial Help");
    EXPECT_TRUE(store.CreateKey(help));
    EXPECT_TRUE(store.KeyExists(help));
    EXPECT_TRUE(store.KeyExists(PLSettingsProductKey));
    EXPECT_TRUE(store.KeyExists("\\Software"));
    EXPECT_FALSE(store.KeyExists(PLProductSettingsKey("Don't")));

    const std::string bars = PLProductSettingsKey("Toolbars");
    EXPECT_TRUE(store.WriteString(bars + "\\MainBar", "DockedTo", "TopDock"));
    EXPECT_TRUE(store.WriteString(bars + "\\Transport", "Rev", "2"));
    EXPECT_TRUE(store.KeyExists(bars));

    // Deleting values: the later ones of a longer list.
    const std::string sf = PLProductSettingsKey("SFPaths");
    for (int i = 0; i < 5; ++i)
        store.WriteString(sf, "Path_" + std::to_string(i), "/d" + std::to_string(i) + "/");
    EXPECT_TRUE(store.DeleteValue(sf, "Path_4"));
    EXPECT_FALSE(store.DeleteValue(sf, "Path_4"));
    EXPECT_FALSE(store.DeleteValue(PLProductSettingsKey("Missing"), "Path_4"));
    EXPECT_FALSE(store.ValueExists(sf, "Path_4"));
    EXPECT_TRUE(store.ValueExists(sf, "Path_3"));

    // Deleting a key takes its sub-keys and keeps its parent.
    EXPECT_TRUE(store.DeleteKey(bars));
    EXPECT_FALSE(store.KeyExists(bars + "\\MainBar"));
    EXPECT_FALSE(store.KeyExists(bars));
    EXPECT_TRUE(store.KeyExists(PLSettingsProductKey));
    EXPECT_FALSE(store.DeleteKey(bars));
    EXPECT_TRUE(store.DeleteKey("\\Software"));
    EXPECT_FALSE(store.KeyExists(help));
    EXPECT_FALSE(store.ValueExists(sf, "Path_0"));
}

TEST_F(SettingsStoreTest, TwoStoresSeeEachOthersChanges)
{
    PLSettingsStore a, b;
    a.WriteInteger(kWave, "InDevice0", 1);
    b.WriteInteger(kWave, "OutDevice0", 2);
    EXPECT_EQ(a.ReadInteger(kWave, "OutDevice0"), 2);
    EXPECT_EQ(b.ReadInteger(kWave, "InDevice0"), 1);
}

TEST_F(SettingsStoreTest, MissingOrDamagedFileGivesDefaults)
{
    PLSettingsStore store;
    EXPECT_FALSE(store.ReadInteger(kWave, "InDevice0"));

    // Garbage, a truncated line, bad escapes, out-of-range numbers, values
    // before any key: each bad line is skipped, the good ones are kept.
    WriteFile(std::string("\x01\x02garbage\n") +
              "Orphan=integer:5\n"
              "[Software\\Fernhollow\\Ulmatra\\0.8\\WaveStream]\r\n"
              "InDevice0=integer:3\r\n"
              "InDevice1=integer:99999999999\n"
              "InDevice2=integer:12abc\n"
              "InDevice3=float:1.5\n"
              "Name=string:bad%zz\n"
              "Bytes=binary:ABC\n"
              "OutDevice0=integer:4\n"
              "[unterminated\n"
              "Lost=integer:1\n"
              "[Software\\Fernhollow\\Ulmatra\\0.8\\WaveStream]\n"
              "Overdrive=integer:1\n"
              "OutputBufferSize=integ");
    EXPECT_EQ(store.ReadInteger(kWave, "InDevice0"), 3);
    EXPECT_EQ(store.ReadInteger(kWave, "OutDevice0"), 4);
    EXPECT_EQ(store.ReadInteger(kWave, "Overdrive"), 1);
    for (const char* bad : {"InDevice1", "InDevice2", "InDevice3", "Name", "Bytes", "Lost", "OutputBufferSize"})
        EXPECT_FALSE(store.ValueExists(kWave, bad)) << bad;

    // A change rewrites the file cleanly and keeps the damaged one aside.
    const std::string before = ReadFile();
    EXPECT_TRUE(store.WriteInteger(kWave, "InDevice1", 7));
    EXPECT_EQ(store.ReadInteger(kWave, "InDevice0"), 3);
    EXPECT_EQ(store.ReadInteger(kWave, "InDevice1"), 7);
    EXPECT_EQ(ReadFile().find("garbage"), std::string::npos);
    std::ifstream kept(File().string() + ".damaged", std::ios::binary);
    std::ostringstream keptText;
    keptText << kept.rdbuf();
    EXPECT_EQ(keptText.str(), before);

    // Binary junk of every byte value.
    std::string junk;
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 7919) & 0xFF);
    WriteFile(junk);
    EXPECT_FALSE(store.KeyExists(kWave));
    EXPECT_TRUE(store.WriteInteger(kWave, "InDevice0", 1));
    EXPECT_EQ(store.ReadInteger(kWave, "InDevice0"), 1);
}

TEST_F(SettingsStoreTest, SavesLeaveNoTemporaryFilesAndRefuseToClobberAnUnreadableFile)
{
    PLSettingsStore store;
    ASSERT_TRUE(store.WriteString(kWave, "A", "1"));
    // What a save killed midway left goes with the next save.
    ASSERT_TRUE(KillASaveOf(File().string()));
    ASSERT_TRUE(store.WriteString(kWave, "B", "1"));
    for (const auto& entry : fs::directory_iterator(File().parent_path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "settings.ini" || name == "settings.ini.lock") << name;
    }
    // A folder in the file's place: nothing can be read, nothing is written.
    fs::remove(File());
    fs::create_directory(File());
    EXPECT_FALSE(store.WriteString(kWave, "A", "2"));
    EXPECT_FALSE(store.LastError().empty());
    EXPECT_FALSE(store.ReadString(kWave, "A"));
    EXPECT_TRUE(fs::is_directory(File()));
}
