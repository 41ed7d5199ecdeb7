// Feeds arbitrary bytes to the document reader as a patch document, with the
// built-in types and the test types (every property kind, controllers)
// registered. Inputs naming the sound input or output types are passed over:
// those types open, and create, the files a document names. Whatever was read is written out; that
// text must read back cleanly and write again byte for byte. The bytes are
// then pasted into the patch read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "contraptions/catalogue.h"
#include "engine/model/midi_control_server.h"
#include "tests/engine/engine_test_types.h"

namespace {

void Check(bool ok, const char* what, const std::string& a, const std::string& b)
{
    if (ok)
        return;
    std::fprintf(stderr, "%s\n--- first ---\n%s\n--- second ---\n%s\n", what, a.c_str(), b.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ScriptedDialogs dialogs;
    static const std::unique_ptr<PLDocument> document = [] {
        PLRegisterBuiltinContraptionTypes();
        RegisterTestTypes();
        // The MIDI control server first, so that it goes after the document
        // at exit: the document's controllers leave it as they go.
        MidiControlServer();
        return PLDocument::CreateInstance(&dialogs);
    }();

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.find("SoundIn") != std::string_view::npos || input.find("SoundOut") != std::string_view::npos)
        return 0;

    bool cleared = false;
    document->ReadText(input, cleared);
    const std::string first = document->WriteText();

    dialogs.messages.clear();
    dialogs.reports.clear();
    const bool again = document->ReadText(first, cleared);
    Check(again && dialogs.messages.empty() && dialogs.reports.empty(), "what was written does not read back", first,
          dialogs.messages.empty() ? std::string() : dialogs.messages.front());
    const std::string second = document->WriteText();
    Check(first == second, "the text changes when read and written again", first, second);
    // The same bytes pasted into that patch: what the paste says it made
    // is the patch's.
    PLPastedFragment pasted;
    document->ReadFragment(input, pasted);
    for (std::size_t i = 0; i < pasted.made.size(); ++i) {
        const int count = document->GetContraptionCount();
        Check(count >= static_cast<int>(pasted.made.size()) &&
                  document->GetContraption(count - static_cast<int>(pasted.made.size() - i)) == pasted.made[i],
              "a pasted contraption is not the patch's", second, std::string(input));
    }
    dialogs.messages.clear();
    dialogs.reports.clear();
    // Everything the run made goes within the run: the fuzzer's leak check
    // then sees as many frees as allocations, and a real leak stands out.
    document->Clear();
    return 0;
}
