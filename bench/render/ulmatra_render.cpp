// ulmatra-render PATCH.plh OUT.wav [--seconds S | --bars N] [--seed N]
//
// Renders a patch document offline, through the WAVE export's render loop,
// into a 44,100 Hz 16-bit stereo WAVE file (10 seconds unless told), and
// prints one line: the seconds of audio, the wall-clock seconds the render
// took, and the multiple of real time. --seed fixes the seed of every
// time-seeded noise and dither source, so two renders of one patch with one
// seed are byte-identical. A document that cannot be read, or that uses
// unavailable types, ends the program with the reader's message on stderr
// and exit status 1; bad arguments with status 2. Sound files that the patch
// names (the sample players' files) are found as the program finds them:
// in the patch's folder first, then in the sound-file directories of the
// program's settings, then in this tool's folder.

#include "contraptions/catalogue.h"
#include "engine/io/export_render.h"
#include "engine/io/io_contraption_pool.h"
#include "engine/model/document_dialogs.h"
#include "engine/model/patch_document.h"
#include "signal/noise_generator.h"
#include "signal/sample_block.h"
#include "soundfile/sound_file_paths.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* Usage = "usage: ulmatra-render PATCH.plh OUT.wav [--seconds S | --bars N] [--seed N]\n";

// One message on one line of stderr.
void PrintLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\r', ' ');
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::cerr << text << '\n';
}

bool ParseNumber(std::string_view s, double& v)
{
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

bool ParseSeed(std::string_view s, std::uint32_t& v)
{
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::string Fixed(double v, int decimals)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    return std::string(text, r.ec == std::errc() ? r.ptr : text);
}

struct Arguments {
    std::string patch;                  // the document to render
    std::string output;                 // the WAVE file to write
    std::optional<double> seconds;      // length in seconds, > 0
    std::optional<double> bars;         // length in bars at the patch's tempo, > 0
    std::optional<std::uint32_t> seed;  // fixed seed of the time-seeded sources
};

std::optional<Arguments> ParseArguments(int argc, char** argv)
{
    Arguments a;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" || arg == "--bars") {
            double v = 0.0;
            if (!hasValue || !ParseNumber(argv[++i], v) || !(v > 0.0) || a.seconds || a.bars)
                return std::nullopt;
            (arg == "--seconds" ? a.seconds : a.bars) = v;
        } else if (arg == "--seed") {
            std::uint32_t v = 0;
            if (!hasValue || !ParseSeed(argv[++i], v))
                return std::nullopt;
            a.seed = v;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return std::nullopt;
        } else {
            positional.emplace_back(arg);
        }
    }
    if (positional.size() != 2)
        return std::nullopt;
    a.patch = positional[0];
    a.output = positional[1];
    return a;
}

int Render(const Arguments& args)
{
    // Every processor takes its seed when it is made: fix it first.
    if (args.seed)
        MGSetFixedTimeSeed(*args.seed);
    PLRegisterBuiltinContraptionTypes();
    // The sound-file directories of the settings; reading the document makes
    // its folder the first place its sound files are looked for.
    LoadSoundfileDirectories();

    // The reader's messages and reports go to stderr; questions are answered No.
    PLHeadlessDocumentDialogs dialogs(PrintLine);
    const std::unique_ptr<PLDocument> document = PLDocument::CreateInstance(&dialogs);

    bool cleared = false;
    if (!document->Read(args.patch.c_str(), cleared))
        return 1;
    if (!PLIOContraptionPool::Instance().IsOutputSlotUsed(0)) {
        PrintLine("The patch has no SoundOut contraption, so there is nothing to render.");
        return 1;
    }

    const PLExportLength length = args.bars
        ? PLExportFrames(PLExportMode::Pattern, {0.0, *args.bars}, document->GetSamplesPerTick())
        : PLExportFrames(PLExportMode::TimedSegment, {0.0, args.seconds.value_or(10.0)}, 0.0);
    PLExportRequest request;
    request.path = args.output;
    request.mode = args.bars ? PLExportMode::Pattern : PLExportMode::TimedSegment;
    request.recordFrames = length.recordFrames;

    const auto start = std::chrono::steady_clock::now();
    const PLExportResult result = PLExportAsWave(*document, request, {});
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (result.status != PLExportStatus::Finished) {
        PrintLine(result.caption + ": " + result.message + (result.detail.empty() ? "" : " (" + result.detail + ")"));
        return 1;
    }

    const double audio = static_cast<double>(result.framesWritten) / MGSampleRate;
    const double seconds = wall.count();
    std::cout << Fixed(audio, 3) << " s of audio in " << Fixed(seconds, 3)
              << " s wall-clock time: " << (seconds > 0.0 ? Fixed(audio / seconds, 1) : std::string("inf"))
              << " x real time\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Arguments> args = ParseArguments(argc, argv);
    if (!args) {
        std::cerr << Usage;
        return 2;
    }
    try {
        return Render(*args);
    } catch (const std::exception& e) {
        PrintLine(std::string("ulmatra-render: ") + e.what());
        return 1;
    }
}
