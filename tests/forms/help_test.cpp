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

TEST_F(HelpTest, ContextsOpenTheirPagesOrTheContents)
{
    EXPECT_EQ(GetHelpFilePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/help/index.html"));
    EXPECT_EQ(ApplicationHelpFile(), GetHelpFilePath());

    QTemporaryDir folder;
    for (const char* name : {"index.html", "2000.html", "1002.html"}) {
        QFile page(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    const QString contents = folder.filePath(QStringLiteral("index.html"));
    SetApplicationHelpFile(contents);
    EXPECT_TRUE(ShowHelpFinder());
    EXPECT_TRUE(ShowHelpContext(PLIntroductionHelpContext));
    EXPECT_TRUE(ShowHelpContext(1016));  // no page of its own yet: the contents

    // The contraptions reach the help through the core's handler.
    InstallHelpHandler();
    ASSERT_NE(PLGetHelpHandler(), nullptr);
    PLGetHelpHandler()(1002);

    const std::vector<QUrl> expected = {
        QUrl::fromLocalFile(contents), QUrl::fromLocalFile(folder.filePath(QStringLiteral("2000.html"))),
        QUrl::fromLocalFile(contents), QUrl::fromLocalFile(folder.filePath(QStringLiteral("1002.html")))};
    EXPECT_EQ(opened, expected);
}

TEST_F(HelpTest, EveryHelpContextHasAShippedPage)
{
    // The contexts of the contraption types (0: no help), of the plug-in
    // types, of the introduction and of the dialogs' Help buttons.
    PLRegisterBuiltinContraptionTypes();
    const QDir pages(ShippedPages());
    std::set<int> contexts = {PLIntroductionHelpContext, VSTContraptionMaker::HelpContext, 2001, 2002, 2003};
    const PLContraptionFactory& factory = PLContraptionFactory::Instance();
    for (int i = 0; i < factory.GetMakerCount(); ++i) {
        const PLContraptionMaker* maker = factory.GetMaker(i);
        if (maker->GetHelpContext() != 0 && std::string(maker->GetCategory()) != "Tests")
            contexts.insert(maker->GetHelpContext());
    }
    EXPECT_EQ(contexts.size(), 34u);  // 1000 to 1029 and the four above 2000
    for (const int context : contexts)
        EXPECT_TRUE(pages.exists(QString::number(context) + QStringLiteral(".html"))) << context;
}

TEST_F(HelpTest, TheShippedPagesHaveTitlesLinkOnlyToShippedPagesAndAreAllInTheContents)
{
    // The build puts the pages into <program folder>/help; the tests check
    // the sources, whose links must all lead to shipped pages.
    const QDir pages(ShippedPages());
    ASSERT_TRUE(pages.exists(QStringLiteral("index.html")));
    ASSERT_TRUE(pages.exists(QString::number(PLIntroductionHelpContext) + QStringLiteral(".html")));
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
