/*
 * Tests the document's text format from end to end: writing a patch as text, reading it back,
 * opening and saving files, and handling damaged, foreign, refused, too-new and version 0.5
 * documents. DocumentTextTest builds on DocumentFixture's document, scripted dialogs and test
 * folder. BuildPatch fills the document with a patch that uses most parts of the text. RoundTrip
 * reads a text and writes it again, and Open goes through a real file. Most tests check both the
 * resulting document and the messages or reports the scripted dialogs recorded. Free tests cover
 * the 0.5 converters and the word reader, and the last two check editor opening against the graph
 * lock and the deferred processing order.
 */
#include "tests/engine/engine_test_support.h"
#include "tests/platform/file_size_limit.h"
#include "tests/platform/killed_save.h"

#include "engine/model/contraption_editor.h"
#include "engine/model/contraption_form_state.h"
#include "engine/model/document_text.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Adds patch-building and text helpers to DocumentFixture, whose document, dialogs, Make, Probe,
// PathOf and folder every test here relies on.
class DocumentTextTest : public DocumentFixture {
protected:
    // A patch with every part of the text: contraptions of several types,
    // stored presets, a text property, an open-editor position, connections
    // with a summing inlet and a loop, controllers of each kind.
    void BuildPatch()
    {
        // 97.5 is not the default 120 and has a fraction, so the written "tempo:\n\t97.5\n" shows
        // the tempo is kept exactly.
        document->SetTempo(97.5);
        PLContraption* in = Make("AuxIn2");
        PLContraption* a = Make("Probe");
        // A given name next to the generated Probe_1, so the text must carry both kinds of name;
        // Probe_9 is also what the expected controllers line looks for.
        PLContraption* b = Make("Probe", "Probe_9");
        PLContraption* sink = Make("ProbeSink");
        Make("AuxOut7");
        ProbeProcessor* pa = Probe(a);
        // This has more digits than the text keeps: the file shows 0.333333, so the byte-for-byte
        // check only holds from the first written text onward.
        pa->gain.Set(0.333333333);
        // The space and the inner quotes exercise quoting and escaping; the expected text holds
        // the label with backslash-escaped quotes.
        pa->label.Set("two words \"quoted\"");
        pa->band.Set(0.1f, 0.9f);
        // Preset 0 stores the state before steps becomes -7 and preset 19 the state after, so the
        // two stored presets differ.
        a->StorePreset(0);
        pa->steps.Set(-7);
        a->StorePreset(19);
        a->SetPatcherPosition(120, 48);
        b->GetFormState()->SetFormPosition(30, 40);
        document->Connect(in, 0, a, 0);
        // Both outlets of the input feed inlet 0 of a, making it a summing inlet.
        document->Connect(in, 1, a, 0);
        document->Connect(a, 0, b, 0);
        // b feeds back into a, closing a loop a to b to a.
        document->Connect(b, 0, a, 1);
        document->Connect(b, 1, sink, 0);

        PLPropControllerTable* t = a->GetControllerTable();
        t->GetPresetController()->client.SetSource(0xC0, 0, 0);
        // Controller 0 must be gain's and controller 3 band's; the cast and ASSERT_NE end
        // BuildPatch early if the table is laid out otherwise.
        auto* gain = dynamic_cast<PLDoublePropController*>(t->GetController(0));
        ASSERT_NE(gain, nullptr);
        gain->client.SetSource(0xB0, 1, 7);
        gain->SetSmoothing(0.1f);
        gain->curve = {{0, 0.0}, {4096, 0.8}, {16384, 1.0}};
        auto* band = dynamic_cast<PLRangePropController*>(t->GetController(3));
        ASSERT_NE(band, nullptr);
        band->centreClient.SetSource(0xF0, 0, 1);
        band->widthClient.SetSource(0xE0, 0, 0);
        // Only fetched, with no source set, so Probe_9 still gets a controllers record;
        // WritesReadsAndWritesTheSameBytes expects that record as the last line before "end".
        b->GetControllerTable()->GetPresetController();
    }

    // Reads text into the document, expecting success and a cleared document, then returns what
    // the document writes. Equality with the input shows the text survives byte for byte. EXPECT
    // rather than ASSERT lets it return the written text even when reading fails.
    std::string RoundTrip(const std::string& text)
    {
        bool cleared = false;
        EXPECT_TRUE(document->ReadText(text, cleared)) << text;
        EXPECT_TRUE(cleared);
        return document->WriteText();
    }

    // Writes text to a file and opens it; returns whether Open succeeded.
    bool Open(const std::string& text)
    {
        // Always the same file name, so each call overwrites it and an opened document is titled
        // "open".
        const std::string path = PathOf("open.plh");
        WriteFile(path, text);
        return document->OpenFile(path.c_str());
    }
};

// The exact text of a new document: the header, the default tempo 120, three empty sections and
// "end".
const std::string Empty = ".plh 0.6\ntempo:\n\t120\ncontraptions:\nconnections:\ncontrollers:\nend\n";
// The fields after type and name in a Probe record with empty values and presets, so reading it
// makes a Probe with its defaults; tests splice it after "\tProbe\t<name>\t".
const std::string NewProbe = "{ }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t";

}  // namespace

TEST_F(DocumentTextTest, EmptyDocument)
{
    EXPECT_EQ(document->WriteText(), Empty);
    EXPECT_EQ(RoundTrip(Empty), Empty);
}

TEST_F(DocumentTextTest, WritesReadsAndWritesTheSameBytes)
{
    BuildPatch();
    const std::string first = PathOf("first.plh");
    // The scripted dialog answers SaveAs with this path.
    dialogs.saveNames = {first};
    ASSERT_TRUE(document->SaveAs());
    const std::string text = ReadFile(first);
    EXPECT_EQ(text, document->WriteText());

    // Opening the saved file in a new document and saving again must give the same bytes, so
    // reading and writing are stable against each other.
    ASSERT_TRUE(document->New());
    ASSERT_TRUE(document->OpenFile(first.c_str()));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.reports.empty());
    dialogs.saveNames = {PathOf("second.plh")};
    ASSERT_TRUE(document->SaveAs());
    EXPECT_EQ(ReadFile(PathOf("second.plh")), text);

    // What the text holds.
    EXPECT_NE(text.find("tempo:\n\t97.5\n"), std::string::npos);
    EXPECT_NE(
        text.find("\tProbe\tProbe_1\t{ 0.333333, -7, 0, 0.1 0.9, \"two words \\\"quoted\\\"\", 3, 0 }\t{ { 0.333333,"),
        std::string::npos);
    EXPECT_NE(text.find("{ 120 48 F Z Z -1 -1 Z Z Z Z  }\t\n"), std::string::npos);
    // Connections are listed here by receiving contraption, so Probe_9 into Probe_1 comes before
    // Probe_1 into Probe_9, unlike the order BuildPatch connected them.
    EXPECT_NE(text.find("connections:\n\tAuxIn2\t0\tProbe_1\t0\n\tAuxIn2\t1\tProbe_1\t0\n\tProbe_9\t0\tProbe_1\t1\n"
                        "\tProbe_1\t0\tProbe_9\t0\n\tProbe_9\t1\tProbeSink_1\t0\ncontrollers:\n\tProbe_1\t"),
              std::string::npos);
    EXPECT_NE(text.find("\tProbe_9\t-1 -1 0 { } 0 0 30 -1 0 0 0 {  } *\nend\n"), std::string::npos);

    // The controllers read are live at once.
    PLContraption* a = PLContraptionFactory::Instance().FindContraption("Probe_1");
    ASSERT_NE(a, nullptr);
    auto* gain = dynamic_cast<PLDoublePropController*>(a->GetControllerTable()->PeekController(0));
    ASSERT_NE(gain, nullptr);
    // BuildPatch set the gain controller's source to (0xB0, 1, 7); the reopened controller reports
    // key 0xB107 without any further step.
    EXPECT_EQ(gain->GetPrimaryClient()->GetKey(), 0xB107);
}

TEST_F(DocumentTextTest, LineEndsOfEitherKind)
{
    BuildPatch();
    const std::string text = document->WriteText();
    std::string crlf;
    // Each LF becomes CR LF; reading that must give the same document, which is then written back
    // with plain LF.
    for (const char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    EXPECT_TRUE(Open(crlf));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(document->WriteText(), text);
}

TEST_F(DocumentTextTest, ApplicationSectionsComeBackUnchanged)
{
    // visual1 and splitter are not among the sections the engine interprets, yet they come back
    // verbatim, including the "300 extra" line.
    const std::string text = ".plh 0.6\ntempo:\n\t120\nvisual1:\n\t415\n\t1\n\t0\nsplitter:\n\t300 extra\n"
                             "contraptions:\nconnections:\ncontrollers:\nend\n";
    EXPECT_EQ(RoundTrip(text), text);
}

TEST_F(DocumentTextTest, SectionsInAnyOrderAndUnknownOnesSkipped)
{
    // The indented "end" and "contraptions:" inside mystery belong to its body and must not end
    // the document or open a section. Contraptions and connections each appear twice, and the text
    // after "end" is never read.
    const std::string text = ".plh 0.6\n"
                             "contraptions:\n\tProbe\tProbe_1\t" +
        NewProbe +
        "\n"
        "mystery:\n\tend\n\tcontraptions:\n"
        "connections:\n\tProbe_1\t0\tProbe_2\t0\n\tGhost_1\t0\tProbe_2\t1\n"
        "contraptions:\n\tProbe\tProbe_2\t" +
        NewProbe +
        "\n"
        "connections:\n\tProbe_1\t0\tProbe_2\t1\n"
        "controllers:\n\tGhost_1\t. *\n"
        "end\nthis is never read\n";
    bool cleared = false;
    EXPECT_TRUE(document->ReadText(text, cleared));
    ASSERT_EQ(document->GetContraptionCount(), 2);
    // The first connection named a contraption not made yet: dropped.
    EXPECT_EQ(document->GetContraption(1)->GetInputConnectionCount(), 1);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(DocumentTextTest, UnavailableRecordsAreReportedAndRefusedOnesSkipped)
{
    // PluginX has no maker, so both its records are reported; the second TestSoundIn record
    // repeats the first's name and is refused.
    const std::string text = ".plh 0.6\ncontraptions:\n"
                             "\tPluginX\tPluginX_1\t{ 1, 2 }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n"
                             "\tTestSoundIn\tTestSoundIn\t{ 0.5 }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n"
                             "\tTestSoundIn\tTestSoundIn\t{ 0.7 }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n"
                             "\tPluginX\tPluginX_2\t{ }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n"
                             "\tProbe\tProbe_1\t" +
        NewProbe +
        "\n"
        "connections:\n\tPluginX_1\t0\tProbe_1\t0\n"
        "controllers:\n\tPluginX_1\t. *\n"
        "end\n";
    // Open succeeds but leaves the document untitled, because what was read is only part of the
    // file.
    EXPECT_TRUE(Open(text));  // the readable part, untitled
    EXPECT_EQ(document->GetFileName(), nullptr);
    ASSERT_EQ(dialogs.reports.size(), 1u);
    // Only types without a maker are listed; the second SoundIn is skipped.
    EXPECT_EQ(dialogs.reports[0], (std::vector<std::string>{"PluginX", "PluginX"}));
    ASSERT_EQ(document->GetContraptionCount(), 2);
    EXPECT_EQ(static_cast<TestSoundIn*>(document->GetContraption(0)->GetProcessor())->level.Get(), 0.5);
    // Probe_1's only input came from PluginX_1, which was not made, so the connection is dropped.
    EXPECT_EQ(document->GetContraption(1)->GetInputConnectionCount(), 0);

    // A refused record alone is no failure: the document opens as itself.
    dialogs.reports.clear();
    // Here the duplicate name is the only problem: nothing is reported and ReadText returns true,
    // keeping the first record's level 0.5.
    const std::string twice = ".plh 0.6\ncontraptions:\n"
                              "\tTestSoundIn\tTestSoundIn\t{ 0.5 }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n"
                              "\tTestSoundIn\tTestSoundIn\t{ 0.7 }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n"
                              "end\n";
    bool cleared = false;
    EXPECT_TRUE(document->ReadText(twice, cleared));
    EXPECT_TRUE(dialogs.reports.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(document->GetContraptionCount(), 1);
    EXPECT_EQ(static_cast<TestSoundIn*>(document->GetContraption(0)->GetProcessor())->level.Get(), 0.5);
}

TEST_F(DocumentTextTest, HeadersThatAreRefused)
{
    // Saved as "mine" and then changed again, so each refused open must leave a titled, modified
    // two-contraption patch.
    Make("Probe");
    dialogs.saveNames = {PathOf("mine.plh")};
    ASSERT_TRUE(document->SaveAs());
    Make("Probe");
    struct Case {
        std::string text;
        const char* message;
    };
    // Each case pairs a text with the single message Open must show; a bad, absent or unreadable
    // header gives the generic message, and only a newer version number gives its own.
    const Case cases[] = {
        {".PLH 0.6\nend\n", "Error Reading Document: The specified file is not an Ulmatra document."},
        {"", "Error Reading Document: The specified file is not an Ulmatra document."},
        {".plh\nend\n", "Error Reading Document: The specified file is not an Ulmatra document."},
        {std::string("\x7f\x45LF\x02\x01\x01\0\0\0\xff\xfe", 12),
         "Error Reading Document: The specified file is not an Ulmatra document."},
        {std::string(1 << 20, 'x'), "Error Reading Document: The specified file is not an Ulmatra document."},
        {".plh 0.7\nend\n",
         "Error Reading Document: The specified document was created by a newer version of Ulmatra and cannot be "
         "opened."},
        {".plh 1e999\nend\n", "Error Reading Document: The specified file is not an Ulmatra document."},
    };
    for (const Case& k : cases) {
        dialogs.messages.clear();
        // Scripts a No for any save question Open asks about the modified patch.
        dialogs.saveAnswers = {ScriptedDialogs::No};
        EXPECT_FALSE(Open(k.text));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0], k.message);
        EXPECT_EQ(document->GetContraptionCount(), 2);  // the open patch stays
        EXPECT_STREQ(document->GetTitle(), "mine");
        EXPECT_TRUE(document->IsModified());
    }
    dialogs.messages.clear();
    // A file that cannot be opened is said with its path and the reason.
    EXPECT_FALSE(document->OpenFile(PathOf("none.plh").c_str()));
    // A file that cannot be opened gives a different message: the path followed by the system's
    // reason.
    EXPECT_EQ(dialogs.messages,
              std::vector<std::string>{"Ulmatra: An error occurred while opening the document.\n" + PathOf("none.plh") +
                                       ": No such file or directory"});
    dialogs.messages.clear();
    EXPECT_FALSE(document->OpenFile(folder.string().c_str()));  // a folder
    EXPECT_EQ(dialogs.messages,
              std::vector<std::string>{"Ulmatra: An error occurred while opening the document.\n" + folder.string() +
                                       ": not a regular file"});
}

TEST_F(DocumentTextTest, TempoIsCheckedAndReadingGoesOn)
{
    // Each pair is the tempo read and the tempo written back. Zero, negative, non-numeric, huge,
    // nan, inf and empty values fall back to 120, while 1000 and 1 are kept. The " trailing" text
    // after the number is ignored.
    const char* tempos[][2] = {
        {"97.5", "97.5"}, {"0", "120"},   {"-60", "120"},   {"abc", "120"}, {"1e300", "120"},
        {"nan", "120"},   {"inf", "120"}, {"1000", "1000"}, {"1", "1"},     {"", "120"},
    };
    for (const auto& t : tempos) {
        const std::string text = std::string(".plh 0.6\ntempo:\n\t") + t[0] +
            " trailing\ncontraptions:\n\tProbe\tP_1\t" + NewProbe + "\nend\n";
        bool cleared = false;
        EXPECT_TRUE(document->ReadText(text, cleared)) << t[0];
        // A rejected tempo does not stop reading: the Probe after it is still made.
        EXPECT_EQ(document->GetContraptionCount(), 1) << t[0];
        const std::string out = document->WriteText();
        // Only the header and tempo section are compared.
        EXPECT_EQ(out.substr(0, out.find("\ncontraptions:")), std::string(".plh 0.6\ntempo:\n\t") + t[1]) << t[0];
    }
}

TEST_F(DocumentTextTest, DamagedDocumentsKeepWhatWasReadAndSaySo)
{
    const std::string good = "\tProbe\tProbe_1\t" + NewProbe + "\n";
    struct Case {
        std::string text;
        std::string message;
        int contraptions;
    };
    // The tail every damage message shares, after "The document " and the case's own part.
    const std::string loaded =
        " and could not be read completely.\nThe readable part has been loaded as a new untitled document.";
    const Case cases[] = {
        // No "end": cut short.
        {".plh 0.6\ncontraptions:\n" + good, "ends without its \"end\" line after line 3" + loaded, 1},
        {".plh 0.6\ncontraptions:\n" + good + "\tProbe\tProbe_2\t{ 1, 4", "is damaged at line 4" + loaded, 2},
        // A value that does not read.
        {".plh 0.6\ncontraptions:\n" + good +
             "\tProbe\tProbe_2\t{ 1e999 }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\nend\n",
         "is damaged at line 4" + loaded, 2},
        {".plh 0.6\ncontraptions:\n" + good +
             "\tProbe\tProbe_2\t{ 1 }\t{ }{ }{ 0 99999999999 F Z Z -1 -1 Z Z Z Z  }\t\n"
             "end\n",
         "is damaged at line 4" + loaded, 2},
        // A name longer than any word.
        {".plh 0.6\ncontraptions:\n\tProbe\t" + std::string(5000, 'n') + "\t" + NewProbe + "\n" + good + "end\n",
         "is damaged at line 3" + loaded, 0},
        // Connections and controllers that do not read.
        {".plh 0.6\ncontraptions:\n" + good + "connections:\n\tProbe_1\tx\tProbe_1\t0\nend\n",
         "is damaged at line 5" + loaded, 1},
        {".plh 0.6\ncontraptions:\n" + good + "controllers:\n\tProbe_1\t. . 0 2 zz\nend\n",
         "is damaged at line 5" + loaded, 1},
    };
    for (const Case& k : cases) {
        dialogs.messages.clear();
        bool cleared = false;
        EXPECT_FALSE(document->ReadText(k.text, cleared));
        // Even a failed read has already cleared the document, and what was read is kept.
        EXPECT_TRUE(cleared);
        ASSERT_EQ(dialogs.messages.size(), 1u) << k.text.substr(0, 200);
        EXPECT_EQ(dialogs.messages[0], "Error Reading Document: The document " + k.message);
        EXPECT_EQ(document->GetContraptionCount(), k.contraptions) << k.text.substr(0, 200);
    }
}

TEST_F(DocumentTextTest, LongLinesAreSkippedWhole)
{
    // A 1 MiB line is used as a section body, as a section header and inside PluginX's values;
    // each must be skipped as a whole line so reading resumes at the next one.
    const std::string longLine(1 << 20, 'q');
    const std::string text = ".plh 0.6\nmystery:\n\t" + longLine + "\n" + longLine + ":\n\t" + longLine +
        "\ncontraptions:\n\tPluginX\tPluginX_1\t{ " + longLine + " }\t\n\tProbe\tProbe_1\t" + NewProbe + "\nend\n";
    bool cleared = false;
    // The false comes from the PluginX report alone; no damage message is shown.
    EXPECT_FALSE(document->ReadText(text, cleared));  // PluginX is reported
    EXPECT_EQ(dialogs.reports.size(), 1u);
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(document->GetContraptionCount(), 1);
    EXPECT_EQ(document->GetContraption(0)->GetName(), "Probe_1");
}

TEST_F(DocumentTextTest, AFailedSaveLeavesTheOldFile)
{
    BuildPatch();
    const std::string path = PathOf("keep.plh");
    // This old content must survive every failed save below.
    WriteFile(path, "old contents\n");

    // Each failure is said with the file's path and the system's reason.
    std::filesystem::create_directory(PathOf("taken.plh"));  // a folder where the file should go
    std::filesystem::create_directory(PathOf("locked"));
    // Read and execute only, so a non-superuser cannot create a file inside it, which gives
    // EACCES.
    std::filesystem::permissions(PathOf("locked"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    struct Failure {
        const char* what;
        std::string path;
        int error;
        rlim_t fileSizeLimit;  // RLIM_INFINITY: none
    };
    std::vector<Failure> failures = {
        {"a folder where the file should go", PathOf("taken.plh"), EISDIR, RLIM_INFINITY},
        {"a folder that is gone", PathOf("gone/song.plh"), ENOENT, RLIM_INFINITY},
        // The file-size limit stands in for a full disk.
        {"no room for the whole document", PathOf("full.plh"), EFBIG, 100},
    };
    if (::geteuid() != 0)  // the superuser writes wherever it likes
        failures.push_back({"a folder that cannot be written", PathOf("locked/song.plh"), EACCES, RLIM_INFINITY});
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        dialogs.messages.clear();
        dialogs.saveNames = {f.path};
        // The 100-byte limit applies only to the third case, since the patch text is longer than
        // that, and it is lifted right after SaveAs so the test's own later writes are not
        // limited.
        ScopedFileSizeLimit limit(f.fileSizeLimit);
        // ASSERT_TRUE stops the run if the limit could not be set, instead of letting that case
        // pass for the wrong reason.
        ASSERT_TRUE(limit.IsSet());
        const bool savedAs = document->SaveAs();
        limit.Lift();
        EXPECT_FALSE(savedAs);
        EXPECT_EQ(dialogs.messages,
                  std::vector<std::string>{"Ulmatra: An error occurred while saving the document.\n" + f.path + ": " +
                                           platform::SystemErrorText(f.error)});
        EXPECT_TRUE(document->IsModified());
        // A failed SaveAs does not adopt the new path, so the document stays untitled.
        EXPECT_EQ(document->GetFileName(), nullptr);
    }
    // Removed so the folder listing below shows only keep.plh and taken.plh.
    std::filesystem::remove(PathOf("locked"));

    dialogs.saveNames = {path};
    // A good save replaces the old contents of keep.plh with the full text.
    ASSERT_TRUE(document->SaveAs());
    EXPECT_EQ(ReadFile(path), document->WriteText());
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(files(), (std::vector<std::string>{"keep.plh", "taken.plh"}));  // no temporary file left

    // A save killed midway leaves the document whole and its temporary file
    // beside it, until the next save of the document.
    ASSERT_TRUE(KillASaveOf(path));
    EXPECT_EQ(ReadFile(path), document->WriteText());
    EXPECT_EQ(files().size(), 3u);
    // Marked modified so Save writes again; that save also removes the leftover temporary file.
    document->SetModified();
    ASSERT_TRUE(document->Save());
    EXPECT_EQ(files(), (std::vector<std::string>{"keep.plh", "taken.plh"}));
}

// A text longer than the reader reads back whole (in a contraption or in a
// stored preset) is never written: the save says which contraption holds
// it, and the file stays as it was; one of the longest length is written
// and read back whole.
TEST_F(DocumentTextTest, ATextTheReaderWouldRefuseIsNotSaved)
{
    PLContraption* a = Make("Probe");
    ASSERT_NE(a, nullptr);
    const std::string path = PathOf("texts.plh");
    // MaxReadLength characters is the longest text accepted; the message below shows one more,
    // 4096, refused against a limit of 4095.
    const std::string longest(MGCStringProperty::MaxReadLength, 'x');
    Probe(a)->label.Set(longest.c_str());
    dialogs.saveNames = {path};
    ASSERT_TRUE(document->SaveAs());
    const std::string saved = ReadFile(path);
    ASSERT_TRUE(document->OpenFile(path.c_str()));
    ASSERT_EQ(document->GetContraptionCount(), 1);
    EXPECT_EQ(Probe(document->GetContraption(0))->label.Get(), longest);

    const std::string tooLong = longest + "y";
    for (const bool inPreset : {false, true}) {
        SCOPED_TRACE(inPreset ? "in a preset" : "in the contraption");
        PLContraption* b = document->GetContraption(0);
        Probe(b)->label.Set(tooLong.c_str());
        if (inPreset) {
            // The over-long label goes into preset 4, and the label is then set short, so only the
            // stored preset holds the refused text.
            b->StorePreset(4);
            Probe(b)->label.Set("short");
        }
        document->SetModified();
        dialogs.messages.clear();
        EXPECT_FALSE(document->Save());
        EXPECT_EQ(dialogs.messages,
                  std::vector<std::string>{"Ulmatra: An error occurred while saving the document.\n" + path +
                                           ": \"Probe_1\" holds a text of 4096 characters; a "
                                           "document keeps texts of at most 4095."});
        EXPECT_TRUE(document->IsModified());
        // A refused save leaves the earlier file byte for byte.
        EXPECT_EQ(ReadFile(path), saved);
    }
}

TEST_F(DocumentTextTest, Version05DocumentsAreConverted)
{
    // A 0.5 document: once opened it is written as 0.6, the Probe gets its default values and
    // twenty empty preset lists, and the splitter section is kept.
    const std::string text = ".plh 0.5\ntempo:\n\t90\nsplitter:\n\t200\ncontraptions:\n\tProbe\tProbe_3\t" + NewProbe +
        "\n"
        "connections:\n\tProbe_3\t0\tProbe_3\t1\ncontrollers:\n\tProbe_3\t. . . . . . . . . \nend\n";
    EXPECT_TRUE(Open(text));
    EXPECT_STREQ(document->GetTitle(), "open");
    EXPECT_EQ(document->WriteText(),
              ".plh 0.6\ntempo:\n\t90\nsplitter:\n\t200\ncontraptions:\n\tProbe\tProbe_3\t{ 1, 4, 0, 0.25 0.75, \"\", "
              "3, 0 }\t"
              "{ {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, "
              "{  }, {  }, {  } }"
              "{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\nconnections:\n\tProbe_3\t0\tProbe_3\t1\ncontrollers:\n"
              "\tProbe_3\t. . . . . . . . . \nend\n");
    // After conversion the folder holds only the opened file, with no converted copy beside it.
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"open.plh"});
}

TEST(Version05, ListsOfTheChangedTypes)
{
    // Runs one converter on a string and returns its output, or "failed" when the converter
    // returns false.
    auto convert = [](bool (*f)(std::istream&, std::ostream&), const char* in) {
        std::istringstream is(in);
        std::ostringstream os;
        const bool ok = f(is, os);
        return ok ? os.str() : std::string("failed");
    };
    // For SDelay the last value moves to the front: 250, 375, 0.5, 0.3, 1 becomes 1, 250, 375,
    // 0.5, 0.3; a list with too few values fails.
    EXPECT_EQ(convert(ConvertSDelayValues05, "{ 250, 375, 0.5, 0.3, 1 }"), "{ 1, 250, 375, 0.5, 0.3 }");
    EXPECT_EQ(convert(ConvertSDelayValues05, "{ }"), "{  }");
    EXPECT_EQ(convert(ConvertSDelayValues05, "{ 250, 375 }"), "failed");
    // For the modulator list the first two values are joined by a space, and the output keeps the
    // double space shown.
    EXPECT_EQ(convert(ConvertModulatorValues05, "{ 20, 4000, 0.2, 0.7, 0.5 }"), "{ 20 4000,  0.2, 0.7, 0.5 }");
    EXPECT_EQ(convert(ConvertModulatorValues05, "{ }"), "{  }");
    EXPECT_EQ(convert(ConvertModulatorValues05, "{ 20, 4000, 0.2"), "failed");

    // substr(5) drops the first "{ }, ", so SDelay's preset list below is one filled preset
    // followed by nineteen empty ones.
    const std::string empty20 =
        "{ }, { }, { }, { }, { }, { }, { }, { }, { }, { }, { }, { }, { }, { }, { }, { }, { }, { }, { }, { }";
    const std::string doc = "contraptions:\n"
                            "\tSDelay\tSDelay_1\t{ 250, 375, 0.5, 0.3, 1 }\t{ { 10, 20, 0.1, 0.2, 0 }, " +
        empty20.substr(5) +
        " }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n"
        "\tFlanger\tFlanger_1\t{ 20, 4000, 0.2, 0.7, 0.5 }\t{ " +
        empty20 +
        " }{ }{ 1 2 F Z Z -1 -1 Z Z Z Z  }\t\n"
        "\tOther\tOther_1\t{ 1, 2 }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n"
        "connections:\n\tSDelay_1\t0\tFlanger_1\t0\n"
        "end\nafter the end\n";
    std::istringstream is(doc);
    std::ostringstream os;
    // The input has no header; the converter writes ".plh 0.6" first. SDelay and Flanger lists are
    // converted, Other is left alone, and nothing after "end" is copied.
    EXPECT_TRUE(ConvertVersion05Document(is, os));
    // Converted empty lists become "{  }" with two spaces; substr(6) drops the first "{  }, " to
    // match the input's layout.
    const std::string empty20new = "{  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  "
                                   "}, {  }, {  }, {  }, {  }, {  }, {  }";
    EXPECT_EQ(os.str(),
              ".plh 0.6\ncontraptions:\n"
              "\tSDelay\tSDelay_1\t{ 1, 250, 375, 0.5, 0.3 }\t{ { 0, 10, 20, 0.1, 0.2 }, " +
                  empty20new.substr(6) +
                  " }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n"
                  "\tFlanger\tFlanger_1\t{ 20 4000,  0.2, 0.7, 0.5 }\t{ " +
                  empty20new +
                  " }{ }{ 1 2 F Z Z -1 -1 Z Z Z Z  }\t\n"
                  "\tOther\tOther_1\t{ 1, 2 }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n"
                  "connections:\n\tSDelay_1\t0\tFlanger_1\t0\nend\n");

    // A malformed list or a missing "end": whole lines only, no "end".
    std::istringstream bad("contraptions:\n\tOther\tO_1\t{ }\n\tSDelay\tS_1\t{ 1, 2 }\t{ }\nend\n");
    std::ostringstream partial;
    EXPECT_FALSE(ConvertVersion05Document(bad, partial));
    // The Other line before the bad SDelay record is written; nothing from the failing record on
    // is.
    EXPECT_EQ(partial.str(), ".plh 0.6\ncontraptions:\n\tOther\tO_1\t{ }\n");
    std::istringstream cut("tempo:\n\t120\n");
    std::ostringstream cutOut;
    // Without "end" the conversion fails, but every line it read is still written, with no "end"
    // added.
    EXPECT_FALSE(ConvertVersion05Document(cut, cutOut));
    EXPECT_EQ(cutOut.str(), ".plh 0.6\ntempo:\n\t120\n");
}

TEST(DocumentWords, ReadWordAndMatchesPrefix)
{
    struct Case {
        const char* text;
        const char* word;
        bool ok;
        const char* rest;
    };
    // Each case gives input, expected word, whether reading succeeds and what remains. Leading
    // blanks, including CR and LF, are skipped; a word stops at the tab and leaves it unread;
    // quotes hold a word with spaces; an unclosed quote or blanks only fail.
    const Case cases[] = {
        {"  \t\r\n Probe_1\tnext", "Probe_1", true, "\tnext"},
        {"\"two words\" 5", "two words", true, " 5"},
        {"\"unclosed", "", false, ""},
        {"   ", "", false, ""},
        {"last", "last", true, ""},
    };
    for (const Case& k : cases) {
        std::istringstream is(k.text);
        std::string word;
        ReadWord(is, word);
        // Success is judged by the fail bit, not eof, so "last" reaching the end of the stream
        // still succeeds.
        EXPECT_EQ(!is.fail(), k.ok) << k.text;
        if (k.ok) {
            EXPECT_EQ(word, k.word);
            std::string rest;
            std::getline(is, rest, '\0');
            EXPECT_EQ(rest, k.rest);
        }
    }
    // One character past PLMaxWordLength makes the read fail.
    std::istringstream longWord(std::string(PLMaxWordLength + 1, 'w'));
    std::string word;
    EXPECT_TRUE(ReadWord(longWord, word).fail());

    // MatchesPrefix(prefix, text) is true when text begins with prefix; an empty prefix matches
    // anything and the comparison is case-sensitive.
    EXPECT_TRUE(MatchesPrefix("preset:", "preset: Probe"));
    EXPECT_TRUE(MatchesPrefix("", "anything"));
    EXPECT_FALSE(MatchesPrefix("preseT", "preset"));
}

namespace {

// Notes whether the graph lock was free when the editor was shown.
class LockProbeEditor final : public PLContraptionEditor {
public:
    // Tells the form state, if one was shown, that the form is gone.
    ~LockProbeEditor() override
    {
        if (state)
            state->FormDestroyed();
    }
    // Records the state and tests the graph lock from another thread, so the answer reflects
    // whether any thread, including the reading one, holds the lock. The join ensures graphFree is
    // set before ShowInPane returns.
    void ShowInPane(TContraptionFormState& s) override
    {
        state = &s;
        std::thread other([] {
            MGMutex& lock = PLDocument::Instance()->GetSignalContext()->lock;
            // Cleared first so a true left from an earlier show cannot pass this one.
            graphFree = false;
            if (lock.try_lock()) {
                graphFree = true;
                lock.unlock();
            }
        });
        other.join();
    }
    void BringIntoView() override {}
    void SavePosition() override {}
    void PropertyChanged(MGProperty*, bool) override {}
    void RefreshBindings(bool) override {}
    TContraptionFormState* state = nullptr;
    // Shared by every instance so the test can read it after ReadText.
    static inline bool graphFree = false;
};

}  // namespace

TEST_F(DocumentTextTest, AnEditorThatWasOpenOpensAfterItsRecordOutsideTheGraphLock)
{
    // Editors for EditedProbe records are made as LockProbeEditor, so showing one tests the lock.
    PLRegisterEditorCreator("EditedProbe", [](PLContraption*) -> std::unique_ptr<PLContraptionEditor> {
        return std::make_unique<LockProbeEditor>();
    });
    // T with 10 20 in the last block marks an editor open at those coordinates, so reading must
    // show it; GetFormTop is later expected to be 10.
    const std::string text =
        ".plh 0.6\ncontraptions:\n\tEditedProbe\tEditedProbe_1\t{ 1 }\t{ }{ }{ 0 0 T Z Z 10 20 Z Z Z Z  }\t\nend\n";
    bool cleared = false;
    ASSERT_TRUE(document->ReadText(text, cleared));
    PLContraption* c = document->GetContraption(0);
    ASSERT_NE(c->GetFormState()->GetForm(), nullptr);
    EXPECT_TRUE(LockProbeEditor::graphFree);
    EXPECT_EQ(c->GetFormState()->GetFormTop(), 10);
}

// Reading a document defers the rebuilding of the processing order; what it
// ends with must be the order and the feedback guards that making the same
// connections one by one gives, whatever order the text lists them in.
TEST_F(DocumentTextTest, ShuffledConnectionsLoadIntoTheOrderTheyGiveOneByOne)
{
    struct Edge {
        int from, outlet, to, inlet;
    };
    auto name = [](int k, int probes) {
        return k < probes ? "Probe_" + std::to_string(k + 1) : "ProbeSink_" + std::to_string(k - probes + 1);
    };
    // Captures the processing order as owner names, then "guards:" and each limiter as owner name
    // and outlet, so two loads can be compared as plain lists.
    auto snapshot = [&] {
        const MGDynSigContext* graph = document->GetSignalContext();
        std::vector<std::string> seen;
        for (const MGDynSigPipe* p : graph->UpdateList())
            seen.push_back(p->owner->GetName());
        seen.push_back("guards:");
        for (const auto& l : graph->Limiters())
            seen.push_back(l->pipe->owner->GetName() + "." + std::to_string(l->outlet));
        return seen;
    };

    // A fixed seed makes the 24 rounds the same on every run; random returns bits 16 and up of the
    // state, modulo n.
    std::uint32_t seed = 12345;
    auto random = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(n));
    };
    for (int round = 0; round < 24; ++round) {
        // Between 4 and 43 probes, 1 to 4 sinks, and up to three connections per contraption,
        // possibly none.
        const int probes = 4 + random(40);
        const int sinks = 1 + random(4);
        const int edges = random(3 * (probes + sinks));
        std::string records = ".plh 0.6\ncontraptions:\n";
        for (int k = 0; k < probes + sinks; ++k)
            records +=
                "\t" + std::string(k < probes ? "Probe\t" : "ProbeSink\t") + name(k, probes) + "\t" + NewProbe + "\n";
        std::vector<Edge> made;
        for (int e = 0; e < edges; ++e) {
            const int to = random(probes + sinks);
            // Only probes are sources; a sink target always gets inlet 0, a probe target inlet 0
            // or 1. Repeats and self-loops can occur.
            made.push_back({random(probes), random(2), to, to < probes ? random(2) : 0});
        }
        std::string connections = "connections:\n";
        for (const Edge& e : made)
            connections += "\t" + name(e.from, probes) + "\t" + std::to_string(e.outlet) + "\t" + name(e.to, probes) +
                "\t" + std::to_string(e.inlet) + "\n";

        bool cleared = false;
        ASSERT_TRUE(document->ReadText(records + connections + "end\n", cleared)) << round;
        const std::vector<std::string> loaded = snapshot();

        // The same records without connections, then Connect in listed order; GetContraption(k)
        // matches record k because records are read in text order.
        ASSERT_TRUE(document->ReadText(records + "end\n", cleared)) << round;
        for (const Edge& e : made)
            document->Connect(document->GetContraption(e.from), e.outlet, document->GetContraption(e.to), e.inlet);
        EXPECT_EQ(loaded, snapshot()) << "round " << round << ": " << probes << " probes, " << sinks << " sinks, "
                                      << edges << " connections";
    }
}
