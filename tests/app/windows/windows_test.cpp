/*
 * Drives the application's small windows as a user would: the splash, welcome, about, level-meter
 * and unavailable-contraption forms. FormsTest points help at the source tree's help index. It
 * also replaces the URL opener with one that records page names, so no browser starts. TearDown
 * restores both and runs deferred deletes, so forms removed with deleteLater are gone before the
 * next test. Modal windows are answered by callbacks handed to WhenModal before the call that
 * opens them. Settings go to an ini file in a temporary folder for each test.
 */
#include "app/services/app_settings.h"
#include "app/windows/about_form.h"
#include "app/windows/config_level_meters_form.h"
#include "app/windows/initial_help_form.h"
#include "app/windows/splash_form.h"
#include "app/windows/unknown_contraptions_form.h"
#include "app/windows/window_document_dialogs.h"
#include "forms/help.h"
#include "tests/app/app_test_support.h"

#include "contraptions/catalogue.h"
#include "engine/model/patch_document.h"

#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <vector>

namespace {

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The help index is found relative to the test data folder, in the source tree's app/help.
        SetApplicationHelpFile(QStringLiteral(ULMATRA_TEST_DATA "/../../app/help/index.html"));
        // Records the file name and reports success, so tests can check which page was asked for.
        SetHelpUrlOpener([this](const QUrl& url) {
            opened.push_back(url.fileName());
            return true;
        });
    }
    void TearDown() override
    {
        SetHelpUrlOpener({});
        SetApplicationHelpFile(QString());
        // Destroys forms that delete themselves later, such as a closed splash, so none outlives
        // the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Declared before store, whose path is built from it; members are initialised in declaration
    // order.
    QTemporaryDir folder;
    PLSettingsStore store{std::filesystem::path(folder.filePath(QStringLiteral("settings.ini")).toStdString())};
    std::vector<QString> opened;  // file names of the help pages opened
};

// A real mouse press and release, so the button reacts exactly as it does to a user.
void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

}  // namespace

// --- splash and welcome ------------------------------------------------------

TEST_F(FormsTest, TheSplashShowsTheVersionAndEndsByItsTimer)
{
    // Writes the key that stops the welcome offer, so the end of the timer below only closes the
    // splash.
    StopRequestingInitialHelp(store);
    TInitialHelpForm welcome;
    ShowSplash(store);
    ASSERT_NE(SplashForm, nullptr);
    QPointer<TSplashForm> splash = SplashForm;
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->size(), QSize(565, 297));
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(splash->VersionLabel->text(), QStringLiteral("Version 0.8b3"));
    EXPECT_TRUE(splash->HideSplashTimer.isActive());
    EXPECT_EQ(splash->HideSplashTimer.interval(), 2000);

    // With the key present the splash goes and no welcome window comes.
    splash->HideSplashTimerTimer();
    // SplashForm is cleared at once, while the widget itself survives until deferred deletes run,
    // as the QPointer shows.
    EXPECT_EQ(SplashForm, nullptr);
    EXPECT_FALSE(welcome.isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());

    // With SplashForm null, nothing is shown, so no modal window appears.
    CloseSplashAndOfferHelp(store);  // no splash: nothing
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FormsTest, TheWelcomeWindowIsOfferedOnceUntilItsBoxIsTicked)
{
    TInitialHelpForm welcome;
    // Constructing the form registers it as the global InitialHelpForm that
    // CloseSplashAndOfferHelp shows.
    ASSERT_EQ(InitialHelpForm, &welcome);

    // "Yes" without the box: the introduction opens, the key stays away.
    new TSplashForm(store);
    bool offered = false;
    WhenModal([&](QWidget* modal) {
        offered = modal == &welcome;
        Click(welcome.Button1);
    });
    CloseSplashAndOfferHelp(store);
    EXPECT_TRUE(offered);
    EXPECT_EQ(welcome.result(), QDialog::Accepted);
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("introduction.html")});
    // The box was not ticked, so help is still requested on the next start.
    EXPECT_TRUE(InitialHelpRequested(store));

    // "No" with the box ticked: nothing opens, and the key is created.
    new TSplashForm(store);
    WhenModal([&](QWidget*) {
        welcome.NoFutureCheckBox->setChecked(true);
        Click(welcome.Button2);
    });
    CloseSplashAndOfferHelp(store);
    EXPECT_EQ(welcome.result(), QDialog::Rejected);
    EXPECT_EQ(opened.size(), 1u);
    // The tick on No writes the key. opened still holds only the first page.
    EXPECT_FALSE(InitialHelpRequested(store));
}

TEST_F(FormsTest, TheWelcomeWindowsYesNamesTheIntroductionWhenItCannotBeShown)
{
    // No browser launcher: "Yes" says which page it could not open.
    SetHelpUrlOpener([](const QUrl&) { return false; });
    TInitialHelpForm welcome;
    QString caption;
    QString text;
    // The outer callback runs when the welcome window is shown and clicks Yes. The inner one,
    // registered first, catches the message box that Yes then opens, records it and closes it.
    WhenModal([&](QWidget*) {
        WhenModal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                caption = box->windowTitle();
                text = box->text();
            }
            modal->close();
        });
        Click(welcome.Button1);
    });
    welcome.exec();
    EXPECT_EQ(caption, QStringLiteral("Ulmatra"));
    // The message names the page by its path under app/help.
    EXPECT_TRUE(text.contains(QStringLiteral("app/help/introduction.html"))) << text.toStdString();
    EXPECT_EQ(welcome.result(), QDialog::Accepted);
}

TEST_F(FormsTest, TheWelcomeWindowsText)
{
    TInitialHelpForm welcome;
    EXPECT_EQ(welcome.windowTitle(), QStringLiteral("Welcome to Ulmatra"));
    EXPECT_EQ(welcome.size(), QSize(434, 141));
    // With no close button in the title bar, the window is left only through its buttons or
    // Escape.
    EXPECT_FALSE(welcome.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    const QStringList lines = welcome.Memo1->Lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].isEmpty());
    EXPECT_EQ(lines[2], QStringLiteral("The help file contains an introductory section to help you get started "));
    EXPECT_EQ(lines[3], QStringLiteral("using  Ulmatra. Would you like to view the introduction now?"));
    EXPECT_EQ(welcome.NoFutureCheckBox->text(), QStringLiteral("Don't display this message in the future"));
    EXPECT_EQ(welcome.Button1->text(), QStringLiteral("&Yes"));
    EXPECT_TRUE(welcome.Button1->isDefault());
    EXPECT_EQ(welcome.Button2->text(), QStringLiteral("&No"));

    // A click on the text sends the focus to "Yes"; Escape answers No and
    // only hides the window.
    welcome.show();
    welcome.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&welcome));
    welcome.Button2->setFocus();
    // Clicks inside the text's viewport, 20 pixels in and 10 down, where the text lies.
    QTest::mouseClick(welcome.Memo1->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(welcome.Button1->hasFocus());
    QTest::keyClick(&welcome, Qt::Key_Escape);
    EXPECT_FALSE(welcome.isVisible());
    EXPECT_EQ(welcome.result(), QDialog::Rejected);
}

// --- about -------------------------------------------------------------------

TEST_F(FormsTest, TheAboutBoxShowsTheVersionAndClosesWithOK)
{
    TAboutForm about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Ulmatra"));
    EXPECT_EQ(about.size(), QSize(338, 293));
    EXPECT_TRUE(about.Memo1->Lines()[1].endsWith(QStringLiteral("Version 0.8b3")));
    EXPECT_EQ(about.Button1->text(), QStringLiteral("OK"));
    // The text is never reached with Tab, so OK is the only stop.
    EXPECT_EQ(about.Memo1->focusPolicy() & Qt::TabFocus, 0);

    // Shown again and again; every way of closing gives OK.
    WhenModal([&](QWidget*) { Click(about.Button1); });
    EXPECT_EQ(about.exec(), QDialog::Accepted);
    WhenModal([&](QWidget*) { about.close(); });
    EXPECT_EQ(about.exec(), QDialog::Accepted);
    WhenModal([&](QWidget*) { QTest::keyClick(&about, Qt::Key_Escape); });
    EXPECT_EQ(about.exec(), QDialog::Accepted);

    about.show();
    about.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    // Focus given to the text is handed on to OK.
    about.Memo1->setFocus();
    EXPECT_TRUE(about.Button1->hasFocus());
    about.hide();
}

TEST_F(FormsTest, TheAboutBoxSendsBugReportsToASectionOfTheReadmeThatSaysWhere)
{
    TAboutForm about;
    const QString text = about.Memo1->Lines().join(QLatin1Char(' '));
    // The about text names a README section in double quotes after "bug reports"; the capture
    // holds that heading.
    const QRegularExpressionMatch named =
        QRegularExpression(QStringLiteral("bug reports.*\"([^\"]+)\" in the README")).match(text);
    ASSERT_TRUE(named.hasMatch()) << text.toStdString();
    QFile readme(QStringLiteral(ULMATRA_TEST_DATA "/../../README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString markdown = QString::fromUtf8(readme.readAll());
    // The heading must be a level-two line of its own, preceded by a line end and "## " and
    // followed by a line end.
    const qsizetype at = markdown.indexOf(QStringLiteral("\n## ") + named.captured(1) + QLatin1Char('\n'));
    ASSERT_GE(at, 0) << named.captured(1).toStdString();
    // Skips the four characters of "\n## " and keeps everything up to the next line that begins
    // with "#".
    const QString section = markdown.mid(at + 4).section(QStringLiteral("\n#"), 0, 0);
    EXPECT_TRUE(section.contains(QStringLiteral("issue tracker"))) << section.toStdString();
}

// --- level meters ------------------------------------------------------------

TEST_F(FormsTest, TheLevelMeterDialogShowsAndSetsTheMetersVisibility)
{
    QWidget bar;
    std::array<QWidget, 16> meters;
    // Sixteen meters, all children of one hidden bar. Meters 0 to 7 form the input row and 8 to 15
    // the output row.
    PLMeterRow inputs{};
    PLMeterRow outputs{};
    for (std::size_t n = 0; n < 8; ++n) {
        meters[n].setParent(&bar);
        meters[n + 8].setParent(&bar);
        inputs[n] = &meters[n];
        outputs[n] = &meters[n + 8];
    }
    // Bit n shows meter n: 0x01 shows input 0 alone, and 0x81 shows outputs 0 and 7.
    ShowMetersByMask(inputs, 0x01);
    ShowMetersByMask(outputs, 0x81);

    TConfigLevelMetersForm form;
    form.SetMeters(inputs, outputs);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Level Meters"));
    EXPECT_EQ(form.size(), QSize(385, 206));
    EXPECT_EQ(form.InputGroupBox->title(), QStringLiteral("Input Meters"));
    EXPECT_EQ(form.OutputGroupBox->title(), QStringLiteral("Output Meters"));
    EXPECT_EQ(form.InputCheckBoxes[0]->text(), QStringLiteral("SoundIn"));
    EXPECT_EQ(form.InputCheckBoxes[7]->text(), QStringLiteral("AuxIn7"));
    EXPECT_EQ(form.OutputCheckBoxes[0]->text(), QStringLiteral("SoundOut"));
    EXPECT_EQ(form.OutputCheckBoxes[3]->objectName(), QStringLiteral("AuxOut3CheckBox"));
    // The check boxes are stacked 20 pixels apart.
    EXPECT_EQ(form.OutputCheckBoxes[4]->y() - form.OutputCheckBoxes[3]->y(), 20);
    EXPECT_TRUE(form.OKButton->isDefault());
    EXPECT_EQ(form.Button2->text(), QStringLiteral("Cancel"));

    // Rebuilds a mask from the ticks, with bit n set for a ticked box n, to compare with the masks
    // given above.
    auto ticks = [&](const std::array<QCheckBox*, 8>& boxes) {
        int mask = 0;
        for (int n = 0; n < 8; ++n)
            mask |= boxes[static_cast<std::size_t>(n)]->isChecked() ? 1 << n : 0;
        return mask;
    };

    // Cancel after changing boxes leaves every meter as it was.
    WhenModal([&](QWidget*) {
        EXPECT_EQ(ticks(form.InputCheckBoxes), 0x01);
        EXPECT_EQ(ticks(form.OutputCheckBoxes), 0x81);
        form.InputCheckBoxes[0]->setChecked(false);
        form.OutputCheckBoxes[2]->setChecked(true);
        Click(form.Button2);
    });
    // Cancel applies nothing, so both masks keep their values from before the dialog.
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_EQ(MeterVisibilityMask(inputs), 0x01);
    EXPECT_EQ(MeterVisibilityMask(outputs), 0x81);

    // Reopened, the boxes show the meters again; OK applies them at once.
    WhenModal([&](QWidget*) {
        EXPECT_EQ(ticks(form.InputCheckBoxes), 0x01);
        EXPECT_EQ(ticks(form.OutputCheckBoxes), 0x81);
        form.InputCheckBoxes[0]->setChecked(false);
        form.InputCheckBoxes[5]->setChecked(true);
        form.OutputCheckBoxes[7]->setChecked(false);
        Click(form.OKButton);
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    // Input 0 was cleared and input 5 ticked, which gives 0x20. Output 7 was cleared from 0x81,
    // which leaves 0x01.
    EXPECT_EQ(MeterVisibilityMask(inputs), 0x20);
    EXPECT_EQ(MeterVisibilityMask(outputs), 0x01);
    // Input 0, ticked before, is now hidden.
    EXPECT_TRUE(meters[0].isHidden());
}

// --- unavailable contraptions -------------------------------------------------

TEST_F(FormsTest, UnavailableContraptionsAreListedSortedWithCounts)
{
    TUnknownContraptionsForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Document Contains Unavailable Contraptions"));
    EXPECT_EQ(form.size(), QSize(434, 307));
    // The first column's header keeps a trailing space.
    EXPECT_EQ(form.ListView1->headerItem()->text(0), QStringLiteral("Contraption "));
    EXPECT_EQ(form.ListView1->headerItem()->text(1), QStringLiteral("Times Used"));
    EXPECT_EQ(form.ListView1->columnWidth(0), 248);
    EXPECT_EQ(form.ListView1->columnWidth(1), 100);
    const QStringList memo = form.Memo1->Lines();
    ASSERT_EQ(memo.size(), 7);
    EXPECT_EQ(memo[0], QStringLiteral("The selected Ulmatra document could not be opened successfully as "));
    EXPECT_EQ(memo[6], QStringLiteral("Ulmatra and install the listed plugins."));

    auto rows = [&] {
        std::vector<std::pair<QString, QString>> r;
        for (int i = 0; i < form.ListView1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = form.ListView1->topLevelItem(i);
            r.emplace_back(item->text(0), item->text(1));
        }
        return r;
    };
    using Rows = std::vector<std::pair<QString, QString>>;
    // Names are counted by exact spelling, so alpha and Alpha are separate rows. The rows are
    // ordered without regard to case, with Alpha before alpha.
    form.FillList({"VstSynth", "mdaDelay", "VstSynth", "alpha", "Alpha", "VstSynth", "Zeta"});
    EXPECT_EQ(rows(), (Rows{{"Alpha", "1"}, {"alpha", "1"}, {"mdaDelay", "1"}, {"VstSynth", "3"}, {"Zeta", "1"}}));

    // Each showing starts from an empty list; OK closes it.
    WhenModal([&](QWidget* modal) {
        EXPECT_EQ(modal, &form);
        Click(form.OKButton);
    });
    // ShowList clears the earlier rows, fills the list and waits for the modal answer.
    form.ShowList({"Grainy", "Grainy"});
    EXPECT_EQ(rows(), (Rows{{"Grainy", "2"}}));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

namespace {

// The main window's dialogs with scripted questions.
class ScriptedDialogs final : public PLWindowDocumentDialogs {
public:
    // Every question gets a plain answer with no window and no cancel, so loading never stops for
    // a dialog.
    bool AskSaveChanges(bool& cancelled) override
    {
        cancelled = false;
        return false;
    }
    bool ConfirmRevert() override { return false; }
    std::optional<std::string> AskOpenFileName() override { return std::nullopt; }
    std::optional<std::string> AskSaveFileName() override { return std::nullopt; }
};

}  // namespace

TEST_F(FormsTest, ADocumentWithUnavailableTypesListsThemAndLoadsTheRest)
{
    PLRegisterBuiltinContraptionTypes();
    TUnknownContraptionsForm form;
    ScriptedDialogs dialogs;
    PLDocument document(&dialogs, nullptr);
    // A saved document with one generator, and records of types this
    // program does not have around it.
    ASSERT_NE(document.CreateContraption("TestGen", "TestGen_1"), nullptr);
    // Edits the saved text by hand: two unknown records go at the start of the contraptions
    // section and one more just before the connections section.
    std::string text = document.WriteText();
    const std::size_t section = text.find("contraptions:\n");
    ASSERT_NE(section, std::string::npos);
    text.insert(section + std::string("contraptions:\n").size(),
                "\tVstSynth\tVstSynth_1\t{ 1, 2 }\n\tOldReverb\tOldReverb_1\t{ 0.5 }\n");
    text.insert(text.find("connections:\n"), "\tVstSynth\tVstSynth_2\t{ 3, 4 }\n");
    std::vector<std::pair<QString, QString>> listed;
    WhenModal([&](QWidget* modal) {
        EXPECT_EQ(modal, &form);
        for (int i = 0; i < form.ListView1->topLevelItemCount(); ++i)
            listed.emplace_back(form.ListView1->topLevelItem(i)->text(0), form.ListView1->topLevelItem(i)->text(1));
        Click(form.OKButton);
    });
    bool cleared = false;
    // Reading fails but clears the old contents and still loads the known generator. The form
    // lists each unknown type once with its count, sorted by name.
    EXPECT_FALSE(document.ReadText(text, cleared));
    EXPECT_TRUE(cleared);
    EXPECT_EQ(listed, (std::vector<std::pair<QString, QString>>{{"OldReverb", "1"}, {"VstSynth", "2"}}));
    EXPECT_EQ(document.GetContraptionCount(), 1);

    // The document's messages are plain boxes with its caption.
    QString caption;
    QString message;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        message = box->text();
        box->accept();
    });
    // Text without a document's layout fails with a message box in the document's caption.
    EXPECT_FALSE(document.ReadText("not a document\n", cleared));
    EXPECT_EQ(caption, QStringLiteral("Error Reading Document"));
    EXPECT_EQ(message, QStringLiteral("The specified file is not an Ulmatra document."));
}
