#include "app/services/reload_manager.h"

#include "tests/app/app_test_support.h"

#include <QAction>

#include <vector>

namespace {

class ReloadManagerTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    PLSettingsStore store{std::filesystem::path(folder.filePath(QStringLiteral("settings.ini")).toStdString())};
    const std::string key = PLProductSettingsKey("Closed Files");

    std::vector<std::string> Stored()
    {
        std::vector<std::string> values;
        for (int i = 0; i < 12; ++i)
            values.push_back(store.ReadString(key, "File_" + std::to_string(i)).value_or("-"));
        return values;
    }
};

std::string Doc(int n) { return "/home/user/patches/doc" + std::to_string(n) + ".plh"; }

}  // namespace

TEST_F(ReloadManagerTest, KeepsTheTenMostRecentWithoutDuplicates)
{
    KVReloadManager files(store, key);
    EXPECT_TRUE(files.Files().empty());
    EXPECT_FALSE(store.KeyExists(key));  // reading creates nothing
    for (int n = 1; n <= 11; ++n)
        files.Add(Doc(n));
    ASSERT_EQ(files.Files().size(), 10u);
    EXPECT_EQ(files.Files().front(), Doc(11));
    EXPECT_EQ(files.Files().back(), Doc(2));  // the oldest fell off

    files.Add(Doc(5));  // already listed: moves to the top
    ASSERT_EQ(files.Files().size(), 10u);
    EXPECT_EQ(files.Files()[0], Doc(5));
    EXPECT_EQ(files.Files()[1], Doc(11));
    EXPECT_EQ(files.Files()[9], Doc(2));

    files.Add("/home/user/patches/DOC5.plh");  // another letter case is another file
    EXPECT_EQ(files.Files()[0], "/home/user/patches/DOC5.plh");
    EXPECT_EQ(files.Files()[1], Doc(5));
    EXPECT_EQ(files.Files()[9], Doc(3));

    files.Add("");  // an untitled document adds nothing
    EXPECT_EQ(files.Files()[0], "/home/user/patches/DOC5.plh");
}

TEST_F(ReloadManagerTest, TheListIsWrittenWhenItEndsAndReadWhenItStarts)
{
    {
        KVReloadManager files(store, key);
        for (int n = 1; n <= 7; ++n)
            files.Add(Doc(n));
    }
    EXPECT_EQ(
        Stored(),
        (std::vector<std::string>{Doc(7), Doc(6), Doc(5), Doc(4), Doc(3), Doc(2), Doc(1), "-", "-", "-", "-", "-"}));

    // Gaps and empty values are skipped; entries beyond File_9 are not read.
    store.DeleteValue(key, "File_1");
    store.WriteString(key, "File_3", "");
    store.WriteString(key, "File_10", "/not/read.plh");
    {
        KVReloadManager files(store, key);
        EXPECT_EQ(files.Files(), (std::vector<std::string>{Doc(7), Doc(5), Doc(3), Doc(2), Doc(1)}));
    }
    // Three entries over a key that held more delete File_3 to File_9.
    store.DeleteKey(key);
    {
        KVReloadManager files(store, key);
        files.Add(Doc(1));
        files.Add(Doc(2));
        files.Add(Doc(3));
        for (int i = 3; i < 10; ++i)
            store.WriteString(key, "File_" + std::to_string(i), "/stale/" + std::to_string(i) + ".plh");
    }
    EXPECT_EQ(Stored(),
              (std::vector<std::string>{Doc(3), Doc(2), Doc(1), "-", "-", "-", "-", "-", "-", "-", "-", "-"}));
}

TEST_F(ReloadManagerTest, TheMenuListsTheFilesWithAccessKeys)
{
    KVReloadManager files(store, key);
    QMenu reopen;
    std::vector<std::string> clicked;
    const auto handler = [&](const std::string& path) { clicked.push_back(path); };

    files.BuildMenu(reopen, "", handler);
    EXPECT_TRUE(reopen.actions().isEmpty());
    EXPECT_FALSE(reopen.menuAction()->isEnabled());

    files.Add(Doc(1));
    files.Add("/home/user/Rock & Roll.plh");
    files.BuildMenu(reopen, "", handler);
    ASSERT_EQ(reopen.actions().size(), 2);
    EXPECT_TRUE(reopen.menuAction()->isEnabled());
    EXPECT_EQ(reopen.actions()[0]->text(), QStringLiteral("&0 /home/user/Rock && Roll.plh"));
    EXPECT_EQ(reopen.actions()[1]->text(), QStringLiteral("&1 ") + QString::fromStdString(Doc(1)));

    // A click that changes the list (the document it opens is added) still
    // hands over the path it showed.
    const auto reopenAndAdd = [&](const std::string& path) {
        files.Add(Doc(9));
        clicked.push_back(path);
    };
    files.BuildMenu(reopen, "", reopenAndAdd);
    reopen.actions()[1]->trigger();
    EXPECT_EQ(clicked, (std::vector<std::string>{Doc(1)}));

    files.BuildMenu(reopen, "", handler);
    EXPECT_EQ(reopen.actions().size(), 3);  // rebuilt, not appended
}

TEST_F(ReloadManagerTest, TheMenuLeavesOutTheOpenDocument)
{
    KVReloadManager files(store, key);
    files.Add(Doc(1));
    files.Add(Doc(2));
    files.Add(Doc(3));
    QMenu reopen;
    const auto texts = [&](const std::string& open) {
        files.BuildMenu(reopen, open, {});
        QStringList shown;
        for (const QAction* item : reopen.actions())
            shown << item->text();
        return shown;
    };
    const QString d1 = QString::fromStdString(Doc(1));
    const QString d2 = QString::fromStdString(Doc(2));
    const QString d3 = QString::fromStdString(Doc(3));
    // The access keys count the entries shown.
    EXPECT_EQ(texts(Doc(3)), (QStringList{"&0 " + d2, "&1 " + d1}));
    EXPECT_EQ(texts(Doc(2)), (QStringList{"&0 " + d3, "&1 " + d1}));
    EXPECT_EQ(texts(""), (QStringList{"&0 " + d3, "&1 " + d2, "&2 " + d1}));
    // Only another letter case: another file.
    EXPECT_EQ(texts("/HOME/user/patches/doc1.plh").size(), 3);
    // The open document is left out of the menu, not the list.
    EXPECT_EQ(files.Files().size(), 3u);

    // A list of the open document alone: nothing to reopen.
    KVReloadManager one(store, PLProductSettingsKey("Other Files"));
    one.Add(Doc(1));
    one.BuildMenu(reopen, Doc(1), {});
    EXPECT_TRUE(reopen.actions().isEmpty());
    EXPECT_FALSE(reopen.menuAction()->isEnabled());
}
