// Load cost of a patch document against its size: a chain of pass-through
// contraptions into one terminal contraption, read from its text.
//
// Chain/<n>/<order>: n contraptions; order 0 lists the connections sink
// first (every connection pulls a source in front of the processing order),
// 1 source first. Items are contraptions; "ns_per_contraption" is the
// reading time per contraption, which stays flat while loading is linear.
//
// Effects/<type>: a document of 100 contraptions of one built-in effect
// type with delay lines or combs (SDelay, SSpat, 5Combs, NastyReverb,
// Flanger), read into a cleared document: the cost of making them.
#include "contraptions/catalogue.h"
#include "engine/model/contraption_maker.h"
#include "engine/model/document_dialogs.h"
#include "engine/model/patch_document.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// One inlet, one outlet: the block passes through.
class Pass final : public MGSignalProcessor {
public:
    Pass() : MGSignalProcessor(1, 1) {}
    void Process() override { OutletSignal(0).Copy(InletSignal(0)); }
};

class Sink final : public MGSignalProcessor {
public:
    Sink() : MGSignalProcessor(1, 0) {}
    void Process() override {}
};

// A type holds at most 1024 contraptions (its instance numbers): the chain
// spreads over this many pass-through types.
constexpr int PassTypes = 40;
constexpr int PerType = 1000;

const std::vector<std::string>& PassTypeNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int t = 0; t < PassTypes; ++t)
            n.push_back("LoadPass" + std::to_string(t));
        return n;
    }();
    return names;
}

void RegisterTypes()
{
    static const bool registered = [] {
        static std::vector<std::unique_ptr<PLFormlessContraptionMakerTemplate<Pass>>> makers;
        for (const std::string& name : PassTypeNames())
            makers.push_back(std::make_unique<PLFormlessContraptionMakerTemplate<Pass>>(name.c_str(), "Bench", 0));
        static PLFormlessContraptionMakerTemplate<Sink> sink("LoadSink", "Bench", 0);
        return true;
    }();
    (void)registered;
}

std::string NameOf(int k)
{
    std::string name = PassTypeNames()[static_cast<std::size_t>(k / PerType)];
    name += '_';
    name += std::to_string(k % PerType + 1);
    return name;
}

// The rest of a record after its type and name: no properties, no presets,
// the editor closed.
const std::string Record = "\t{ }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n";

// Pass 0 -> pass 1 -> ... -> pass n-2 -> the sink.
std::string ChainText(int n, bool sinkFirst)
{
    std::string text = ".plh 0.6\ntempo:\n\t120\ncontraptions:\n";
    for (int k = 0; k + 1 < n; ++k) {
        text += '\t';
        text += PassTypeNames()[static_cast<std::size_t>(k / PerType)];
        text += '\t';
        text += NameOf(k);
        text += Record;
    }
    text += "\tLoadSink\tLoadSink_1";
    text += Record;
    text += "connections:\n";
    std::vector<std::string> lines;
    for (int k = 0; k + 1 < n; ++k) {
        std::string line = "\t";
        line += NameOf(k);
        line += "\t0\t";
        line += k + 2 < n ? NameOf(k + 1) : std::string("LoadSink_1");
        line += "\t0\n";
        lines.push_back(std::move(line));
    }
    if (sinkFirst)
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            text += *it;
    else
        for (const std::string& line : lines)
            text += line;
    text += "controllers:\nend\n";
    return text;
}

void BM_LoadChain(benchmark::State& state)
{
    RegisterTypes();
    const int n = static_cast<int>(state.range(0));
    const std::string text = ChainText(n, state.range(1) == 0);
    PLHeadlessDocumentDialogs dialogs([](const std::string& line) { std::cerr << line << '\n'; });
    const std::unique_ptr<PLDocument> document = PLDocument::CreateInstance(&dialogs);
    if (!document) {
        state.SkipWithError("another document exists");
        return;
    }
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        document->Clear();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        bool cleared = false;
        const bool whole = document->ReadText(text, cleared) && document->GetContraptionCount() == n &&
            document->GetSignalContext()->UpdateList().size() == static_cast<std::size_t>(n);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!whole) {
            state.SkipWithError("the chain did not load whole");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["ns_per_contraption"] = seconds * 1e9 / static_cast<double>(state.iterations() * n);
}
const char* const EffectTypes[] = {"SDelay", "SSpat", "5Combs", "NastyReverb", "Flanger"};

void BM_LoadEffects(benchmark::State& state)
{
    static const bool registered = (PLRegisterBuiltinContraptionTypes(), true);
    (void)registered;
    const std::string type = EffectTypes[state.range(0)];
    constexpr int n = 100;
    std::string text = ".plh 0.6\ntempo:\n\t120\ncontraptions:\n";
    for (int k = 1; k <= n; ++k)
        text += "\t" + type + "\t" + type + "_" + std::to_string(k) + Record;
    text += "connections:\ncontrollers:\nend\n";
    PLHeadlessDocumentDialogs dialogs([](const std::string& line) { std::cerr << line << '\n'; });
    const std::unique_ptr<PLDocument> document = PLDocument::CreateInstance(&dialogs);
    if (!document) {
        state.SkipWithError("another document exists");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        document->Clear();
        state.ResumeTiming();
        bool cleared = false;
        if (!document->ReadText(text, cleared) || document->GetContraptionCount() != n) {
            state.SkipWithError("the document did not load whole");
            return;
        }
    }
    document->Clear();
    state.SetLabel(type);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LoadEffects)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_LoadChain)
    ->ArgNames({"n", "order"})
    ->ArgsProduct({{1000, 3000, 10000, 30000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
