// Test contraption types and a scripted dialogs object, shared by the
// engine tests and the document fuzz target (no test framework here).
#pragma once

#include "engine/io/aux_contraptions.h"
#include "engine/io/io_contraption_pool.h"
#include "engine/io/sound_in.h"
#include "engine/io/sound_out.h"
#include "engine/model/contraption_maker.h"
#include "engine/model/patch_document.h"
#include "engine/model/property_controller.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A processor with one property of each kind that controllers and value
// lists care about. Out 0 = in 0 x Gain, out 1 = in 1.
class ProbeProcessor : public MGSignalProcessor {
public:
    ProbeProcessor() : MGSignalProcessor(2, 2) {}
    ~ProbeProcessor() override
    {
        if (deleted && owner)
            deleted->push_back(owner->GetName());
    }
    // Names of the contraptions whose processors were deleted, when set.
    static inline std::vector<std::string>* deleted = nullptr;

    MGStaticPropertyTable table;
    MGDoubleProperty gain{1.0};          // 0 "Gain", 0..2
    MGIntProperty steps{4};              // 1 "Steps", 0..100
    MGBoolProperty on{false};            // 2 "On", 0..1
    MGRangeProperty band{0.25f, 0.75f};  // 3 "Band", 0..1
    MGCStringProperty label;             // 4 "Label", no range
    MGDoubleProperty hidden{0.5};        // 5 "Hidden", 0..1, not stored
    MGDoubleProperty fixed{3.0};         // 6 "Fixed", no range
    MGIntProperty offset{0};             // 7 "Offset", -50..50

    int propertiesChanged = 0;

    MGPropertyTable* GetPropertyTable() override
    {
        static MGStaticPropertyTable::ClassInfo info;
        if (!info.registered) {
            info.AddProperty(&table, &gain, "Gain", &mgGainUnits, 0.0, 2.0, true);
            info.AddProperty(&table, &steps, "Steps", &mgAbstractUnits, 0.0, 100.0, true);
            info.AddProperty(&table, &on, "On", &mgAbstractUnits, 0.0, 1.0, true);
            info.AddProperty(&table, &band, "Band", &mgFractionUnits, 0.0, 1.0, true);
            info.AddProperty(&table, &label, "Label", &mgAbstractUnits, 0.0, 0.0, true);
            info.AddProperty(&table, &hidden, "Hidden", &mgAbstractUnits, 0.0, 1.0, false);
            info.AddProperty(&table, &fixed, "Fixed", &mgAbstractUnits, 3.0, 3.0, true);
            info.AddProperty(&table, &offset, "Offset", &mgAbstractUnits, -50.0, 50.0, true);
            info.registered = true;
        }
        table.SetClassInfo(&info);
        return &table;
    }
    void PropertiesChanged() override { ++propertiesChanged; }
    void Process() override
    {
        OutletSignal(0).SetScaled(static_cast<float>(gain.Get()), InletSignal(0));
        OutletSignal(1).Copy(InletSignal(1));
    }
};

// A terminal pipe that keeps what arrived at its inlet.
class ProbeSink : public MGSignalProcessor {
public:
    ProbeSink() : MGSignalProcessor(1, 0), last(0.0f) {}
    void Process() override { last.Copy(InletSignal(0)); }
    MGSignal last;
};

// A stand-in for the sound input type: fills input slot 0.
class TestSoundIn final : public PLSoundInSlotProcessor {
public:
    MGStaticPropertyTable table;
    MGDoubleProperty level{1.0};
    int resets = 0;
    MGPropertyTable* GetPropertyTable() override
    {
        static MGStaticPropertyTable::ClassInfo info;
        if (!info.registered) {
            info.AddProperty(&table, &level, "Level", &mgVolumeUnits, 0.0, 1.0, true);
            info.registered = true;
        }
        table.SetClassInfo(&info);
        return &table;
    }
    void ResetProperties() override
    {
        ++resets;
        level.Set(1.0);
    }
    void Process() override {}
};

class TestSoundInContraption final : public PLContraption {
public:
    using PLContraption::PLContraption;
    ~TestSoundInContraption() override { PLIOContraptionPool::Instance().ReleaseSoundIn(); }
};

// The stand-in's processor, for the pool's slot 0.
inline std::unique_ptr<PLSoundInSlotProcessor> MakeTestSoundIn() { return std::make_unique<TestSoundIn>(); }

class TestSoundInMaker final : public PLContraptionMaker {
public:
    TestSoundInMaker() : PLContraptionMaker("TestSoundIn", "Input / Output", 1000, true)
    {
        PLIOContraptionPool::SetSoundInFactory(&MakeTestSoundIn);
    }
    bool CanCreate() override { return !PLIOContraptionPool::Instance().IsInputSlotUsed(0); }
    std::unique_ptr<PLContraption> Create(std::string_view name) override
    {
        MGSignalProcessor* p = PLIOContraptionPool::Instance().AcquireSoundIn();
        return p ? std::make_unique<TestSoundInContraption>(this, name, *p) : nullptr;
    }
};

// Registers the engine's own types (SoundIn, SoundOut, the aux types), then
// the test types "Probe", "ProbeSink", "EditedProbe" (a Probe whose editor a
// test may register) and a stand-in sound input "TestSoundIn", once per test
// program. A program that wants the whole catalogue registers it first.
inline void RegisterTestTypes()
{
    PLRegisterSoundInType();
    PLRegisterSoundOutType();
    PLRegisterAuxTypes();
    static PLFormlessContraptionMakerTemplate<ProbeProcessor> probe("Probe", "Test", 0);
    static PLFormlessContraptionMakerTemplate<ProbeSink> sink("ProbeSink", "Test", 0);
    static PLContraptionMakerTemplate<ProbeProcessor> edited("EditedProbe", "Test", 7);
    static TestSoundInMaker soundIn;
}

// Dialog answers queued by a test; messages and reports are recorded.
class ScriptedDialogs final : public PLDocumentDialogs {
public:
    enum Answer { Yes, No, Cancel };

    bool AskSaveChanges(bool& cancelled) override
    {
        ++saveQuestions;
        const Answer a = saveAnswers.empty() ? No : saveAnswers.front();
        if (!saveAnswers.empty())
            saveAnswers.pop_front();
        cancelled = (a == Cancel);
        return a == Yes;
    }
    bool ConfirmRevert() override { return Take(revertAnswers, false); }
    std::optional<std::string> AskOpenFileName() override { return Take(openNames, std::optional<std::string>()); }
    std::optional<std::string> AskSaveFileName() override { return Take(saveNames, std::optional<std::string>()); }
    void ReportUnknownContraptions(const std::vector<std::string>& typeNames) override { reports.push_back(typeNames); }
    void ShowMessage(const std::string& text, const std::string& caption) override
    {
        if (whileShowing)
            whileShowing();
        messages.push_back(caption + ": " + text);
    }
    // Kept as "(!) caption: text".
    void ShowWarning(const std::string& text, const std::string& caption) override
    {
        if (whileShowing)
            whileShowing();
        messages.push_back("(!) " + caption + ": " + text);
    }

    std::deque<Answer> saveAnswers;
    std::deque<bool> revertAnswers;
    std::deque<std::optional<std::string>> openNames;
    std::deque<std::optional<std::string>> saveNames;
    std::vector<std::vector<std::string>> reports;
    std::vector<std::string> messages;
    int saveQuestions = 0;
    std::function<void()> whileShowing;  // called as each message is shown

private:
    template <class T>
    static T Take(std::deque<T>& q, T otherwise)
    {
        if (q.empty())
            return otherwise;
        T v = q.front();
        q.pop_front();
        return v;
    }
};
