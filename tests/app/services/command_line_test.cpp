#include "app/services/command_line.h"

#include "tests/app/app_test_support.h"

#include <QMessageBox>

#include <optional>
#include <vector>

TEST(ParseCommandLine, SwitchesInAnyCaseAndOneAbsoluteDocument)
{
    const std::string cwd = QDir::currentPath().toStdString();
    struct Case {
        QStringList arguments;  // after the program's name
        std::optional<std::string> path;
        bool dacs, adcs, clock;
        int errorIndex;  // 0: none
    };
    const Case cases[] = {
        {{}, std::nullopt, false, false, false, 0},
        {{"/startdacs", "song.plh", "/STARTCLOCK"}, cwd + "/song.plh", true, false, true, 0},
        {{"/StartDacs", "/startadcs", "/home/me/a.plh"}, "/home/me/a.plh", true, true, false, 0},
        // STARTCLOCK and STARTADCS count only with STARTDACS.
        {{"/home/me/a.plh", "/STARTCLOCK", "/STARTADCS"}, "/home/me/a.plh", false, false, false, 0},
        // The switches are parsed without a document too (they act only with one).
        {{"/STARTDACS", "/STARTCLOCK"}, std::nullopt, true, false, true, 0},
        // An absolute path is a document, even one that looks like a switch.
        {{"/STARTDAC"}, "/STARTDAC", false, false, false, 0},
        {{"/", "/STARTDACS"}, "/", true, false, false, 0},
        // Made absolute, its "." and ".." left to the file system, which
        // resolves them after any link before them.
        {{"../b/./c.plh"}, cwd + "/../b/./c.plh", false, false, false, 0},
        {{"/home/me/lnk/../c.plh"}, "/home/me/lnk/../c.plh", false, false, false, 0},
        // A second document ends the parsing; what came before stays.
        {{"/STARTDACS", "a.plh", "b.plh", "/STARTCLOCK"}, cwd + "/a.plh", true, false, false, 3},
        {{"/home/me/a.plh", "/home/me/b.plh"}, "/home/me/a.plh", false, false, false, 2},
        // An empty argument names nothing.
        {{"", "a.plh"}, std::nullopt, false, false, false, 1},
    };
    for (const Case& c : cases) {
        CommandLineOptions options;
        options.StartDacs = true;  // cleared first
        options.DocumentPath = "/old.plh";
        std::vector<std::pair<int, QString>> errors;
        ParseCommandLine(options, QStringList{QStringLiteral("ulmatra")} + c.arguments,
                         [&](int index, const QString& argument) { errors.emplace_back(index, argument); });
        const QString what = c.arguments.join(QLatin1Char(' '));
        EXPECT_EQ(options.DocumentPath, c.path) << what.toStdString();
        EXPECT_EQ(options.StartDacs, c.dacs) << what.toStdString();
        EXPECT_EQ(options.StartAdcs, c.adcs) << what.toStdString();
        EXPECT_EQ(options.StartClock, c.clock) << what.toStdString();
        if (c.errorIndex == 0) {
            EXPECT_TRUE(errors.empty()) << what.toStdString();
        } else {
            ASSERT_EQ(errors.size(), 1u) << what.toStdString();
            EXPECT_EQ(errors[0].first, c.errorIndex);
            EXPECT_EQ(errors[0].second, c.arguments[c.errorIndex - 1]);
        }
    }
}

TEST(ParseCommandLine, TheErrorBoxNamesTheArgument)
{
    EXPECT_EQ(CommandLineErrorText(2, QStringLiteral("b.plh")),
              QStringLiteral("Bad command line parameter number 2: \"b.plh\""));
    QString caption;
    QString text;
    bool owned = true;
    int buttons = 0;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        owned = box->parentWidget() != nullptr;
        buttons = static_cast<int>(box->buttons().size());
        box->accept();
    });
    ShowCommandLineError(2, QStringLiteral("/home/me/b.plh"));
    EXPECT_EQ(caption, QStringLiteral("Ulmatra Command Line Error"));
    EXPECT_EQ(text, QStringLiteral("Bad command line parameter number 2: \"/home/me/b.plh\""));
    EXPECT_FALSE(owned);
    EXPECT_EQ(buttons, 1);
}
