// Render cost against patch size: one block of a document of 10, 50, 200
// and 800 contraptions, as the export renders it (PLDocument::ProcessBlock:
// controllers, then the graph). The patch is a chain of cells of ten
// contraptions of the common types (three test generators and an additive
// oscillator into a mono and a pan-pot mixer, a gain, an inverter, a stereo
// gain and a stereo buss that also sums the previous cell), so the work per
// contraption is the same at every size. "ns_per_contraption" is the time
// of one block over the number of contraptions: it stays flat while the
// cost grows linearly.
#include "contraptions/catalogue.h"
#include "engine/model/document_dialogs.h"
#include "engine/model/patch_document.h"
#include "signal/noise_generator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace {

constexpr int CellSize = 10;

std::string Record(const std::string& type, const std::string& name, const std::string& values)
{
    std::string presets = "{ ";
    for (int k = 0; k < 20; ++k)
        presets += k ? ", {  }" : "{  }";
    presets += " }";
    return "\t" + type + "\t" + name + "\t{ " + values + " }\t" + presets + "{ }{ 20 20 F Z Z -1 -1 Z Z Z Z  }\t\n";
}

// The document text of cells chained cells, ending in the sound output.
std::string PatchText(int cells)
{
    std::string contraptions, connections;
    auto connect = [&](const std::string& from, int outlet, const std::string& to, int inlet) {
        connections += "\t" + from + "\t" + std::to_string(outlet) + "\t" + to + "\t" + std::to_string(inlet) + "\n";
    };
    for (int c = 1; c <= cells; ++c) {
        const std::string n = std::to_string(c);
        auto name = [&](const char* type, int k) { return std::string(type) + "_" + std::to_string(3 * (c - 1) + k); };
        const double f = 100.0 + 7.0 * c;
        for (int k = 1; k <= 3; ++k)
            contraptions += Record("TestGen", name("TestGen", k), "0.2, " + std::to_string(f * k) + ", 1");
        contraptions += Record("10Harmonics", "10Harmonics_" + n,
                               std::to_string(f / 2) + ", 0.3, 1, 0.5, 0.3, 0.25, 0.2, 0.15, 0.1, 0.1, 0.1, 0.1");
        contraptions += Record("M4Mixer", "M4Mixer_" + n, "1, 0.3, 0.3, 0.3, 0.3");
        contraptions += Record("P2Mixer", "P2Mixer_" + n, "1, 0.5, 0.3, 0.5, 0.7");
        contraptions += Record("MGain", "MGain_" + n, "0.8");
        contraptions += Record("Invert", "Invert_" + n, "");
        contraptions += Record("SGain", "SGain_" + n, "0.7");
        contraptions += Record("S2Buss", "S2Buss_" + n, "");
        connect(name("TestGen", 1), 0, "M4Mixer_" + n, 0);
        connect(name("TestGen", 2), 0, "M4Mixer_" + n, 1);
        connect(name("TestGen", 3), 0, "P2Mixer_" + n, 0);
        connect("10Harmonics_" + n, 0, "M4Mixer_" + n, 2);
        connect("10Harmonics_" + n, 0, "P2Mixer_" + n, 1);
        connect("M4Mixer_" + n, 0, "MGain_" + n, 0);
        connect("MGain_" + n, 0, "Invert_" + n, 0);
        connect("Invert_" + n, 0, "SGain_" + n, 0);
        connect("P2Mixer_" + n, 1, "SGain_" + n, 1);
        connect("SGain_" + n, 0, "S2Buss_" + n, 0);
        connect("SGain_" + n, 1, "S2Buss_" + n, 1);
        if (c > 1) {
            const std::string previous = "S2Buss_" + std::to_string(c - 1);
            connect(previous, 0, "S2Buss_" + n, 2);
            connect(previous, 1, "S2Buss_" + n, 3);
        } else {
            connect("P2Mixer_" + n, 0, "S2Buss_" + n, 2);
        }
    }
    contraptions += Record("SoundOut", "SoundOut", "\"\", 0, 0, 0, 300");
    connect("S2Buss_" + std::to_string(cells), 0, "SoundOut", 0);
    connect("S2Buss_" + std::to_string(cells), 1, "SoundOut", 1);
    return ".plh 0.6\ntempo:\n\t120\ncontraptions:\n" + contraptions + "connections:\n" + connections +
        "controllers:\nend\n";
}

void BM_RenderBlock(benchmark::State& state)
{
    const int contraptions = static_cast<int>(state.range(0));
    MGSetFixedTimeSeed(1);
    PLRegisterBuiltinContraptionTypes();
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("render_cost_" + std::to_string(contraptions) + ".plh");
    std::ofstream(path) << PatchText(contraptions / CellSize);

    PLHeadlessDocumentDialogs dialogs([](const std::string& line) { std::cerr << line << '\n'; });
    std::unique_ptr<PLDocument> document = PLDocument::CreateInstance(&dialogs);
    bool cleared = false;
    const bool loaded = document->Read(path.string().c_str(), cleared);
    std::filesystem::remove(path);
    if (!loaded) {
        state.SkipWithError("the patch did not load");
    } else {
        for (int k = 0; k < 200; ++k)  // past the gains' first glide
            document->ProcessBlock();
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
            document->ProcessBlock();
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        state.counters["ns_per_contraption"] =
            elapsed.count() / (static_cast<double>(state.iterations()) * contraptions);
        state.SetItemsProcessed(state.iterations() * MGBlockSize);
    }
    document.reset();
    MGClearFixedTimeSeed();
}

}  // namespace

BENCHMARK(BM_RenderBlock)->Arg(10)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMicrosecond);
