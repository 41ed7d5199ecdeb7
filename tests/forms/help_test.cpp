#include "forms/help.h"

#include "tests/forms/forms_test_support.h"

#include "contraptions/catalogue.h"
#include "engine/model/patch_document.h"
#include "engine/model/vst_plugin.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Records the pages the help would open, and puts things back after.
class HelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetHelpUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        SetHelpUrlOpener({});
        SetApplicationHelpFile(QString());
        PLSetHelpHandler(nullptr);
    }
    std::vector<QUrl> opened;
};

QString ShippedPages() { return QStringLiteral(ULMATRA_TEST_DATA "/../../app/help"); }

// An editor whose help the desktop cannot show (no browser launcher): the
// probe type again, with a help context of its own.
class HelpThatCannotOpenTest : public EditorTest {
protected:
    void SetUp() override
    {
        static PLContraptionMakerTemplate<ProbeProcessor> maker("HelpProbe", "Tests", 1050);
        static const bool editor = PLRegisterEditor<TProbeForm>("HelpProbe");
        ASSERT_TRUE(editor);
        EditorTest::SetUp();
        contents = QDir(folder.path()).filePath(QStringLiteral("index.html"));
        QFile page(contents);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        SetApplicationHelpFile(contents);
        SetHelpUrlOpener([](const QUrl&) { return false; });
        InstallHelpHandler();
    }
    void TearDown() override
    {
        SetHelpUrlOpener({});
        SetApplicationHelpFile(QString());
        PLSetHelpHandler(nullptr);
        EditorTest::TearDown();
    }
    // What the next message box says; the box is closed.
    static std::shared_ptr<QStringList> NextMessage()
    {
        auto seen = std::make_shared<QStringList>();
        WhenModal([seen](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                *seen << box->windowTitle() << box->text();
            modal->close();
        });
        return seen;
    }
    QString contents;
};

}  // namespace

TEST_F(HelpThatCannotOpenTest, TheEditorsHelpButtonNamesThePageItCouldNotOpen)
{
    auto* form = Open(Make("HelpProbe"));
    ASSERT_NE(form, nullptr);
    auto seen = NextMessage();
    QTest::mouseClick(form->_PLHelpButton, Qt::LeftButton, {}, QPoint(7, 6));
    ASSERT_EQ(seen->size(), 2);
    EXPECT_EQ((*seen)[0], QStringLiteral("Ulmatra"));
    EXPECT_TRUE((*seen)[1].contains(contents)) << (*seen)[1].toStdString();
    EXPECT_TRUE((*seen)[1].contains(QStringLiteral("web browser"))) << (*seen)[1].toStdString();

    // A page that is not there at all is named as missing.
    ASSERT_TRUE(QFile::remove(contents));
    seen = NextMessage();
    QTest::mouseClick(form->_PLHelpButton, Qt::LeftButton, {}, QPoint(7, 6));
    ASSERT_EQ(seen->size(), 2);
    EXPECT_TRUE((*seen)[1].contains(contents));
    EXPECT_TRUE((*seen)[1].contains(QStringLiteral("not found"))) << (*seen)[1].toStdString();
}

TEST_F(HelpTest, ContextsAndTypeNamesOpenTheirPagesOrTheContents)
{
    EXPECT_EQ(GetHelpFilePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/help/index.html"));
    EXPECT_EQ(ApplicationHelpFile(), GetHelpFilePath());

    QTemporaryDir folder;
    for (const char* name : {"index.html", "introduction.html", "test-generator.html", "arpeggiator.html"}) {
        QFile page(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    const QString contents = folder.filePath(QStringLiteral("index.html"));
    const QString testGen = folder.filePath(QStringLiteral("test-generator.html"));
    const QString arpeggiator = folder.filePath(QStringLiteral("arpeggiator.html"));
    SetApplicationHelpFile(contents);
    EXPECT_TRUE(ShowHelpFinder());
    EXPECT_TRUE(ShowHelpContext(PLIntroductionHelpContext));
    EXPECT_TRUE(ShowHelpContext(1016));  // a page not in this folder: the contents
    EXPECT_TRUE(ShowHelpContext(1050));  // a context without a page: the contents

    // The contraptions reach the help through the core's handler: by the
    // context, else (context 0, or one without a page) by the type name.
    InstallHelpHandler();
    ASSERT_NE(PLGetHelpHandler(), nullptr);
    const struct {
        int context;
        const char* typeName;
        QString page;
    } cases[] = {
        {1002, "TestGen", testGen},         {1002, "Arpeggiator", testGen}, {0, "Arpeggiator", arpeggiator},
        {1050, "Arpeggiator", arpeggiator}, {0, "NoSuchType", contents},    {0, nullptr, contents},
    };
    for (const auto& c : cases) {
        opened.clear();
        PLGetHelpHandler()(c.context, c.typeName);
        EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(c.page)}) << c.context << " " << c.typeName;
    }
    opened.clear();
    EXPECT_TRUE(ShowHelpFinder());
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(contents)});
}

TEST_F(HelpTest, EveryMakerAndDialogFindsAShippedPage)
{
    // Each contraption type (by its help context, or its name for context
    // 0), the plug-in types, the introduction and the dialogs' Help buttons.
    PLRegisterBuiltinContraptionTypes();
    const QDir pages(ShippedPages());
    const PLContraptionFactory& factory = PLContraptionFactory::Instance();
    std::set<QString> reached;
    for (int i = 0; i < factory.GetMakerCount(); ++i) {
        const PLContraptionMaker* maker = factory.GetMaker(i);
        if (std::string(maker->GetCategory()) == "Tests")
            continue;
        const QString file = HelpPageFileName(maker->GetHelpContext(), QString::fromLatin1(maker->GetTypeName()));
        EXPECT_TRUE(!file.isEmpty() && pages.exists(file)) << maker->GetTypeName() << " -> " << file.toStdString();
        reached.insert(file);
    }
    for (const int context : {VSTContraptionMaker::HelpContext, PLIntroductionHelpContext, 2001, 2002, 2003}) {
        const QString file = HelpPageFileName(context, QStringLiteral("SomePlugin"));
        EXPECT_TRUE(!file.isEmpty() && pages.exists(file)) << context << " -> " << file.toStdString();
        reached.insert(file);
    }
    // Every page of the table is shipped and reached by one of them.
    for (const PLHelpPage& page : PLHelpPages())
        EXPECT_TRUE(reached.count(QString::fromLatin1(page.file))) << page.file;
}

TEST_F(HelpTest, TheShippedPagesHaveTitlesLinkOnlyToShippedPagesAndAreAllInTheContents)
{
    // The build puts the pages into <program folder>/help; the tests check
    // the sources, whose links must all lead to shipped pages.
    const QDir pages(ShippedPages());
    ASSERT_TRUE(pages.exists(QStringLiteral("index.html")));
    ASSERT_TRUE(pages.exists(HelpPageFileName(PLIntroductionHelpContext)));
    const QRegularExpression link(QStringLiteral("href=\"([^\"#]+)"));
    const QRegularExpression title(QStringLiteral("<title>([^<]+)</title>"));
    std::set<QString> inContents;
    const QStringList names = pages.entryList({QStringLiteral("*.html")});
    for (const QString& name : names) {
        QFile file(pages.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_FALSE(title.match(text).captured(1).trimmed().isEmpty()) << name.toStdString();
        for (const QRegularExpressionMatch& m : link.globalMatch(text)) {
            EXPECT_TRUE(pages.exists(m.captured(1))) << name.toStdString() << " -> " << m.captured(1).toStdString();
            if (name == QStringLiteral("index.html"))
                inContents.insert(m.captured(1));
        }
    }
    for (const QString& name : names)
        EXPECT_TRUE(name == QStringLiteral("index.html") || inContents.count(name)) << name.toStdString();
}
