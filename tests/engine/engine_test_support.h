// A document fixture for the engine tests, over the test types.
#pragma once

#include "tests/engine/engine_test_types.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A document with the test types registered and a scratch folder.
class DocumentFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestTypes();
        // The document is created over the scripted dialogs, so answers a test queues in dialogs
        // reach it; documentOwner owns it and document is only an alias.
        documentOwner = PLDocument::CreateInstance(&dialogs);
        document = documentOwner.get();
        ASSERT_NE(document, nullptr);
        // Engine code reaches the document through PLDocument::Instance(), so creating it must
        // also make it that instance.
        ASSERT_EQ(document, PLDocument::Instance());
        // The run's random seed and the test's name make the folder, so each test has its own,
        // e.g. ulmatra_engine_42_ReadsText.
        folder = std::filesystem::temp_directory_path() /
            ("ulmatra_engine_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run with the same seed and test name left there.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // The document ends before its folder is removed, and the alias is cleared with it.
        documentOwner.reset();
        document = nullptr;
        std::filesystem::remove_all(folder);
    }

    PLContraption* Make(const char* type, const char* name = "") { return document->CreateContraption(type, name); }
    // The cast is unchecked: only for contraptions whose processor is a ProbeProcessor, such as
    // "Probe" or "EditedProbe".
    static ProbeProcessor* Probe(PLContraption* c) { return static_cast<ProbeProcessor*>(c->GetProcessor()); }

    std::string PathOf(const std::string& file) const { return (folder / file).string(); }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static void WriteFile(const std::string& path, const std::string& text)
    {
        std::ofstream f(path, std::ios::binary);
        f << text;
    }
    // Reads text as a document file; returns the result of Read.
    bool ReadDocumentText(const std::string& text, bool& cleared)
    {
        // Each call overwrites the same in.plh in the scratch folder.
        const std::string path = PathOf("in.plh");
        WriteFile(path, text);
        return document->Read(path.c_str(), cleared);
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<PLDocument> documentOwner;
    PLDocument* document = nullptr;  // documentOwner's
    std::filesystem::path folder;
};
