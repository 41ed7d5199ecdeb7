// The document text: its writer and reader, and the small text routines
// they share.
//
// Layout, one item per line, lines ended by "\n" (the reader also takes
// "\r\n"):
//   .plh 0.6
//   tempo:            TAB tempo (beats per minute)
//   the application's sections (header line, TAB-led lines)
//   contraptions:     TAB record, one per contraption in creation order
//   connections:      TAB source TAB outlet TAB destination TAB inlet
//   controllers:      TAB name TAB controller table
//   end
//
// The connections and controllers name contraptions as their records do.
// A record's name is kept when the type's naming rule allows it; otherwise
// the contraption gets a name of its own, and what names the record follows
// it there.

#include "engine/model/document_text.h"
#include "engine/model/contraption_form_state.h"
#include "engine/model/contraption_maker.h"
#include "engine/model/patch_document.h"
#include "engine/model/property_controller.h"
#include "platform/files/atomic_file_writer.h"
#include "platform/files/file.h"
#include "platform/threads/mutex.h"
#include "signal/number_text.h"
#include "signal/preset.h"
#include "soundfile/sound_file_paths.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <istream>
#include <limits>
#include <locale>
#include <map>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

constexpr const char* ProductCaption = "Ulmatra";
constexpr const char* ReadErrorCaption = "Error Reading Document";
// Larger files are refused before anything is read.
constexpr std::uintmax_t MaxDocumentSize = 256u * 1024 * 1024;
// The header word is compared with ".plh"; longer words are not kept.
constexpr std::size_t MaxHeaderWord = 99;

bool IsWhite(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// An input buffer over text held elsewhere, with positions for tellg.
class TextBuffer final : public std::streambuf {
public:
    explicit TextBuffer(std::string_view text)
    {
        char* first = const_cast<char*>(text.data());  // never written through
        setg(first, first, first + text.size());
    }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        if (!(which & std::ios_base::in))
            return pos_type(off_type(-1));
        const off_type size = egptr() - eback();
        off_type base = 0;
        if (dir == std::ios_base::cur)
            base = gptr() - eback();
        else if (dir == std::ios_base::end)
            base = size;
        const off_type at = base + off;
        if (at < 0 || at > size)
            return pos_type(off_type(-1));
        setg(eback(), eback() + at, egptr());
        return pos_type(at);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }
};

// The read position of a stream, without the stream's state coming in.
std::streamoff Position(std::istream& is)
{
    return static_cast<std::streamoff>(is.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in));
}

// The line (from 1) at a position of text.
long LineAt(std::string_view text, std::streamoff pos)
{
    const std::size_t end = pos < 0 ? 0 : std::min(static_cast<std::size_t>(pos), text.size());
    long line = 1;
    for (std::size_t i = 0; i < end; ++i)
        if (text[i] == '\n')
            ++line;
    return line;
}

// The number of lines of text (a last line without line end counts).
long LineCount(std::string_view text)
{
    long lines = 0;
    for (const char c : text)
        if (c == '\n')
            ++lines;
    if (!text.empty() && text.back() != '\n')
        ++lines;
    return lines;
}

// Reads the header word: characters up to a blank, tab or line end.
std::string ReadHeaderWord(std::istream& is)
{
    std::string word;
    for (int c = is.peek(); c != std::char_traits<char>::eof() && c != ' ' && c != '\t' && c != '\n' && c != '\r';
         c = is.peek()) {
        is.get();
        if (word.size() <= MaxHeaderWord)
            word.push_back(static_cast<char>(c));
    }
    return word;
}

// Skips blanks and tabs; true when the line holds more.
bool LineContinues(std::istream& is)
{
    int c = is.peek();
    while (c == ' ' || c == '\t') {
        is.get();
        c = is.peek();
    }
    return c != std::char_traits<char>::eof() && c != '\n' && c != '\r';
}

std::istringstream LineStream(const std::string& line)
{
    std::istringstream ls(line);
    ls.imbue(std::locale::classic());
    return ls;
}

}  // namespace

// --- shared routines ------------------------------------------------------

std::istream& ReadWord(std::istream& is, std::string& word)
{
    word.clear();
    int c = is.get();
    while (c != std::char_traits<char>::eof() && IsWhite(c))
        c = is.get();
    if (c == std::char_traits<char>::eof()) {
        is.setstate(std::ios::failbit);
        return is;
    }
    if (c == '"') {
        for (c = is.get(); c != '"'; c = is.get()) {
            if (c == std::char_traits<char>::eof() || word.size() >= PLMaxWordLength) {
                is.setstate(std::ios::failbit);
                return is;
            }
            word.push_back(static_cast<char>(c));
        }
        return is;
    }
    word.push_back(static_cast<char>(c));
    for (c = is.peek(); c != std::char_traits<char>::eof() && !IsWhite(c); c = is.peek()) {
        if (word.size() >= PLMaxWordLength) {
            is.setstate(std::ios::failbit);
            return is;
        }
        word.push_back(static_cast<char>(is.get()));
    }
    return is;
}

bool ReadDocumentInt(std::istream& is, int& v)
{
    long long x = 0;
    if (!MGReadInteger(is, x))
        return false;
    if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max()) {
        is.setstate(std::ios::failbit);
        return false;
    }
    v = static_cast<int>(x);
    return true;
}

bool MatchesPrefix(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    return a.substr(0, n) == b.substr(0, n);
}

bool ReadDocumentLine(std::istream& is, std::string& line)
{
    line.clear();
    if (!std::getline(is, line)) {
        if (line.empty())
            return false;
        is.clear(is.rdstate() & ~std::ios::failbit);
    }
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

void SkipDocumentLine(std::istream& is) { is.ignore(std::numeric_limits<std::streamsize>::max(), '\n'); }

// --- writer ---------------------------------------------------------------

std::string PLDocument::WriteText()
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << ".plh ";
    MGWriteNumber(os, 0.6) << '\n';
    os << "tempo:\n\t";
    MGWriteNumber(os, GetTempo()) << '\n';
    appData->WriteSections(os);

    const int count = GetContraptionCount();
    os << "contraptions:\n";
    for (int k = 0; k < count; ++k) {
        os << '\t';
        WriteContraptionRecord(os, *GetContraption(k)) << '\n';
    }
    os << "connections:\n";
    for (int k = 0; k < count; ++k) {
        PLContraption* destination = GetContraption(k);
        const int arriving = destination->GetInputConnectionCount();
        for (int n = 0; n < arriving; ++n) {
            int inlet = 0, outlet = 0;
            PLContraption* source = nullptr;
            if (!destination->GetInputConnection(n, inlet, source, outlet) || !source)
                continue;
            os << '\t' << source->GetName() << '\t' << MGFormatInt(outlet) << '\t' << destination->GetName() << '\t'
               << MGFormatInt(inlet) << '\n';
        }
    }
    os << "controllers:\n";
    for (int k = 0; k < count; ++k) {
        PLContraption* c = GetContraption(k);
        PLPropControllerTable* table = c->GetControllerTable();
        if (table->HasControllers()) {
            os << '\t' << c->GetName() << '\t';
            table->Write(os) << '\n';
        }
    }
    os << "end\n";
    return os.str();
}

namespace {

// Calls visit(property, live) for each sound-file name a contraption
// holds: its own (live), and each stored preset's. Graph lock held (a MIDI
// preset recall writes them on the audio thread).
template <class Visit>
void VisitSoundfileNames(PLContraption& c, Visit&& visit)
{
    MGPropertyTable* table = c.GetProcessor()->GetPropertyTable();
    if (!table)
        return;
    auto consider = [&](int index, MGProperty* property, bool live) {
        const MGPropertyInfo* info = table->GetPropertyInfo(index);
        if (info && info->soundfileName && property && property->Kind() == MGCStringKind)
            visit(static_cast<MGCStringProperty*>(property), live);
    };
    for (int i = 0; i < table->GetPropertyCount(); ++i)
        consider(i, table->GetProperty(i), true);
    for (int slot = 0; slot < PLContraption::PresetCount; ++slot) {
        const MGPreset* preset = c.GetPreset(slot);
        if (!preset || !preset->IsStored())
            continue;
        // Clone k belongs to the k-th flagged property.
        int index = table->NextPresetIndex(-1);
        for (const auto& clone : preset->Clones()) {
            if (index < 0)
                break;
            consider(index, clone.get(), false);
            index = table->NextPresetIndex(index);
        }
    }
}

bool IsFullPath(const std::string& name) { return !name.empty() && name.front() == '/'; }

// The open document's files as it was read: the file each relative
// sound-file name finds from the document's folder.
void NoteSoundfileFiles(PLDocument& document)
{
    std::vector<std::string> names;
    {
        platform::LockGuard guard(document.GetSignalContext()->lock);
        for (int k = 0; k < document.GetContraptionCount(); ++k)
            VisitSoundfileNames(*document.GetContraption(k), [&names](MGCStringProperty* p, bool) {
                const char* name = p->Get();
                if (name && *name && !IsFullPath(name))
                    names.emplace_back(name);
            });
    }
    const std::string folder = SoundfileDocumentDirectory();
    PLSoundfileNaming naming(folder, folder);
    PLSoundfileFiles files;
    for (std::string& name : names)
        if (!files.contains(name))
            if (PLSoundfileFile file = naming.FileOf(name); !file.path.empty())
                files.emplace(std::move(name), std::move(file));
    SetSoundfileDocumentFiles(std::move(files));
}

// The sound-file names of a document moved to another folder: each name a
// contraption holds (its own, and each stored preset's) that a document in
// the new folder stores otherwise takes that form, and the document's folder
// becomes the new one, in one step under the graph lock, so that a file the
// audio thread loads meanwhile is found by either pair. The names of the
// old folder mean what they find where it is now, when it has been renamed
// or moved since it was set (PLSoundfileNaming). Undo puts back the names,
// the folder (as it was kept open) and the document's files. The names are
// read under the graph lock (a MIDI preset recall writes them on the audio
// thread) and named in one pass without it; a name that changed in between
// is left as it is.
class SoundfileFolderMove {
public:
    SoundfileFolderMove(PLDocument& document_, std::string to)
        : document(document_), from(SoundfileDocumentDirectory()), files(SoundfileDocumentFiles()),
          fromFolder(SoundfileDocumentFolder()), folder(std::move(to))
    {
        {
            platform::LockGuard guard(document.GetSignalContext()->lock);
            for (int k = 0; k < document.GetContraptionCount(); ++k) {
                PLContraption* c = document.GetContraption(k);
                VisitSoundfileNames(*c, [this, c](MGCStringProperty* p, bool live) {
                    const char* name = p->Get();
                    if (name && *name)
                        renamings.push_back({c, p, live, name, {}});
                });
            }
        }
        PLSoundfileNaming naming(from, folder, files, fromFolder);
        PLSoundfileFiles moved;  // the document's files in the new folder
        std::erase_if(renamings, [&naming, &moved](Renaming& r) {
            PLSoundfileNaming::Named named = naming.Rebase(r.before);
            if (!named.file.path.empty() && !IsFullPath(named.name))
                moved.emplace(named.name, std::move(named.file));
            r.after = std::move(named.name);
            return r.after == r.before;
        });
        platform::LockGuard guard(document.GetSignalContext()->lock);
        std::erase_if(renamings, [](const Renaming& r) { return !Rename(r, r.before, r.after); });
        SetSoundfileDocumentDirectory(folder);
        SetSoundfileDocumentFiles(std::move(moved));
    }
    SoundfileFolderMove(const SoundfileFolderMove&) = delete;
    SoundfileFolderMove& operator=(const SoundfileFolderMove&) = delete;

    void Undo()
    {
        platform::LockGuard guard(document.GetSignalContext()->lock);
        for (const Renaming& r : renamings)
            Rename(r, r.after, r.before);
        SetSoundfileDocumentDirectory(from, fromFolder);
        SetSoundfileDocumentFiles(*files);
    }
    // Open editors show the names as they are now. No graph lock held.
    void ShowInEditors()
    {
        for (const Renaming& r : renamings)
            if (r.live)
                r.contraption->NotifyPropertyChanged(r.property, true);
    }

private:
    struct Renaming {
        PLContraption* contraption;
        MGCStringProperty* property;
        bool live;  // the processor's own property, not a preset's copy
        std::string before;
        std::string after;
    };

    // The same file under another name, when the property still holds the
    // old one: a load the processor has not made yet stays due, and a file
    // loaded already is not loaded again. Graph lock held.
    static bool Rename(const Renaming& r, const std::string& old, const std::string& name)
    {
        const char* now = r.property->Get();
        if (!now || old != now)
            return false;
        const bool due = r.property->IsChanged();
        r.property->Set(name.c_str());
        if (r.live && !due)
            r.property->TestAndClearChanged();
        return true;
    }

    PLDocument& document;
    const std::string from;                               // the folder the names are relative to now
    const std::shared_ptr<const PLSoundfileFiles> files;  // and the files they mean
    // That folder as it was kept open, which may have moved since.
    const std::shared_ptr<const platform::FolderHandle> fromFolder;
    const std::string folder;  // the document's new folder
    std::vector<Renaming> renamings;
};

}  // namespace

std::string PLDocument::TooLongTextReason(const std::vector<PLContraption*>& which)
{
    platform::LockGuard guard(context->lock);
    for (PLContraption* c : which)
        if (const std::size_t length = c ? PLTooLongTextLength(*c) : 0)
            return PLTooLongTextReason(*c, length);
    return {};
}

bool PLDocument::Write(const char* path)
{
    if (!path) {
        ShowMessage("An error occurred while saving the document.\n", ProductCaption);
        return false;
    }
    // The names of sound files are written as the new folder finds them:
    // the folder of the file written, which a link at path leads to.
    SoundfileFolderMove move(*this, SoundfileDocumentDirectoryOf(platform::LinkedFile(path)));
    // What the reader would not read back whole is not written.
    std::vector<PLContraption*> all;
    for (int k = 0; k < GetContraptionCount(); ++k)
        all.push_back(GetContraption(k));
    if (const std::string tooLong = TooLongTextReason(all); !tooLong.empty()) {
        move.Undo();
        ShowMessage("An error occurred while saving the document.\n" + std::string(path) + ": " + tooLong,
                    ProductCaption);
        return false;
    }
    // A failed save leaves the old file, and the document, as they were; the
    // message names the file and the system's reason ("Permission denied",
    // "No space left on device").
    int error = 0;
    if (!platform::AtomicFileWriter::Replace(path, WriteText(), nullptr, 0666, &error)) {
        move.Undo();
        ShowMessage("An error occurred while saving the document.\n" + std::string(path) + ": " +
                        platform::SystemErrorText(error),
                    ProductCaption);
        return false;
    }
    move.ShowInEditors();
    return true;
}

// --- reader ---------------------------------------------------------------

bool PLDocument::Read(const char* path, bool& cleared)
{
    cleared = false;
    std::string text;
    bool opened = false;
    bool tooLarge = false;
    platform::File file;
    if (path && file.OpenForReading(path)) {
        std::uint64_t size = 0;
        if (file.Size(size) && size > MaxDocumentSize) {
            tooLarge = true;
        } else {
            // Read to the end, whatever the size said: the file may grow.
            char chunk[65536];
            std::size_t got = 0;
            while ((got = file.Read(chunk, sizeof chunk)) > 0 && text.size() <= MaxDocumentSize)
                text.append(chunk, got);
            opened = file.Error() == 0;
            tooLarge = text.size() > MaxDocumentSize;
        }
    }
    if (tooLarge) {
        ShowMessage("The specified file is too large to be an Ulmatra document.", ReadErrorCaption);
        return false;
    }
    if (!opened) {
        // As a failed save says it: the file and the system's reason ("No
        // such file or directory", "Permission denied").
        std::string message = "An error occurred while opening the document.\n";
        if (path) {
            // Anything but a regular file (a folder, a FIFO) is refused
            // before it is read.
            const int error = file.Error();
            message += std::string(path) + ": " +
                (error == EINVAL ? std::string("not a regular file") : platform::SystemErrorText(error));
        }
        ShowMessage(message, ProductCaption);
        return false;
    }
    // The names are looked for beside the file read, which a link at path
    // leads to.
    const std::string folder = SoundfileDocumentDirectoryOf(platform::LinkedFile(path));
    return ReadText(text, cleared, &folder);
}

// What reading one document text works with: the stream (over the text
// itself, or over its conversion from version 0.5), the text the stream
// reads for line numbers, and what the reading found.
struct PLDocument::TextReading {
    explicit TextReading(std::string_view text) : original(text), originalStream(&original), source(text)
    {
        originalStream.imbue(std::locale::classic());
    }
    std::istream& In() { return *is; }
    // Reads on from the conversion of a version 0.5 document.
    void ReadConverted(std::string text)
    {
        convertedText = std::move(text);
        convertedBuffer = std::make_unique<TextBuffer>(convertedText);
        converted = std::make_unique<std::istream>(convertedBuffer.get());
        converted->imbue(std::locale::classic());
        is = converted.get();
        source = convertedText;
    }
    void Damaged(std::streamoff at) { damagedLine = LineAt(source, at); }
    // The contraption made from the record of that name, or null.
    PLContraption* Made(std::string_view name) const;

    TextBuffer original;
    std::istream originalStream;
    std::string convertedText;
    std::unique_ptr<TextBuffer> convertedBuffer;
    std::unique_ptr<std::istream> converted;
    std::istream* is = &originalStream;
    std::string_view source;               // the text `is` reads
    std::vector<std::string> unavailable;  // one entry per record whose type has no maker
    // The name each record gave, to the contraption made from it: the name
    // the contraption got may differ (a name of the user's, or a number in
    // use), and the connections and controllers name the record. The first
    // record of a name keeps it.
    std::map<std::string, PLContraption*, std::less<>> made;
    // Where each record of a name that made a contraption starts, in the
    // order read: a name given to more than one such record cannot tell the
    // connections and controllers of those records apart, which the reading
    // then reports. (A record whose maker refused, a second SoundIn, is
    // skipped without a word.)
    std::map<std::string, std::vector<std::streamoff>, std::less<>> recordsByName;
    long damagedLine = 0;  // the line where reading stopped (from 1), 0 = none
    bool ended = false;    // the "end" line was read
    // Reading a fragment (only its contraptions and connections), not a
    // document: what it adds. Null for a document.
    PLPastedFragment* fragment = nullptr;
};

namespace {

// Defers the rebuilding of the processing order while a document is read
// (MGDynSigContext::DeferOrder): the patch loads in time linear in its size,
// and ends in the order the connections would have given one by one.
class OrderDeferral {
public:
    explicit OrderDeferral(MGDynSigContext& context_) : context(context_)
    {
        platform::LockGuard guard(context.lock);
        context.DeferOrder();
    }
    ~OrderDeferral()
    {
        platform::LockGuard guard(context.lock);
        context.ResumeOrder();
    }
    OrderDeferral(const OrderDeferral&) = delete;
    OrderDeferral& operator=(const OrderDeferral&) = delete;

private:
    MGDynSigContext& context;
};

// Reads the TAB-led lines of a section, each through a stream of its own;
// read answers false for a damaged line, which ends the reading there. Lines
// holding only blanks and tabs are skipped.
template <class Reading, class ReadLine>
void ReadSectionLines(Reading& reading, ReadLine read)
{
    std::string line;
    while (!reading.damagedLine && reading.In().peek() == '\t') {
        const std::streamoff lineStart = Position(reading.In());
        ReadDocumentLine(reading.In(), line);
        std::istringstream ls = LineStream(line);
        if (LineContinues(ls) && !read(ls))
            reading.Damaged(lineStart);
    }
}

}  // namespace

bool PLDocument::ReadText(std::string_view text, bool& cleared) { return ReadText(text, cleared, nullptr); }

bool PLDocument::ReadText(std::string_view text, bool& cleared, const std::string* soundfileFolder)
{
    cleared = false;
    TextReading reading(text);
    if (!ReadHeader(reading))
        return false;
    Clear();
    cleared = true;
    // The sound-file names read are relative to the document's folder, from
    // the first record on (a player loads its file at its next block).
    if (soundfileFolder)
        SetSoundfileDocumentDirectory(*soundfileFolder);
    {
        OrderDeferral deferral(*context);
        ReadSections(reading);
    }
    if (soundfileFolder)
        NoteSoundfileFiles(*this);
    return ReportReading(reading);
}

bool PLDocument::ReadHeader(TextReading& reading)
{
    // A version 0.5 document is converted in memory and read on.
    for (float version = 0.0f; version != 0.6f;) {
        const std::string word = ReadHeaderWord(reading.In());
        std::string rest;
        ReadDocumentLine(reading.In(), rest);
        double number = 0.0;
        std::istringstream ls = LineStream(rest);
        const bool hasNumber = static_cast<bool>(MGReadNumber(ls, number));
        if (word != ".plh" || !hasNumber) {
            ShowMessage("The specified file is not an Ulmatra document.", ReadErrorCaption);
            return false;
        }
        version = static_cast<float>(number);
        if (version > 0.6f) {
            ShowMessage("The specified document was created by a newer version of Ulmatra and cannot be opened.",
                        ReadErrorCaption);
            return false;
        }
        if (version == 0.5f) {
            std::ostringstream out;
            out.imbue(std::locale::classic());
            ConvertVersion05Document(reading.In(), out);
            reading.ReadConverted(std::move(out).str());
        }
    }
    return true;
}

void PLDocument::ReadSections(TextReading& reading)
{
    // A fragment adds contraptions and connections to the patch; the
    // document's own sections are not its to set.
    const bool document = !reading.fragment;
    std::string line;
    while (!reading.damagedLine) {
        const std::streamoff sectionStart = Position(reading.In());
        if (!ReadDocumentLine(reading.In(), line))
            break;
        if (line == "end") {
            reading.ended = true;
            break;
        }
        if (document && line == "tempo:") {
            ReadTempoSection(reading);
        } else if (document && appData->ReadSection(line, reading.In())) {
            if (reading.In().fail())
                reading.Damaged(sectionStart);
        } else if (line == "contraptions:") {
            ReadContraptionsSection(reading);
        } else if (line == "connections:") {
            ReadConnectionsSection(reading);
        } else if (document && line == "controllers:") {
            ReadControllersSection(reading);
        } else {
            // A section of no one's: its lines are skipped.
            while (reading.In().peek() == '\t')
                SkipDocumentLine(reading.In());
        }
        if (!reading.damagedLine && reading.In().bad())
            reading.Damaged(sectionStart);
    }
}

void PLDocument::ReadTempoSection(TextReading& reading)
{
    // A finite tempo of 1..1000 beats per minute; any other keeps the tempo
    // as it is.
    std::string line;
    for (bool first = true; reading.In().peek() == '\t'; first = false) {
        ReadDocumentLine(reading.In(), line);
        double tempo = 0.0;
        std::istringstream ls = LineStream(line);
        if (first && MGReadNumber(ls, tempo) && std::isfinite(tempo) && tempo >= PLMinimumTempo &&
            tempo <= PLMaximumTempo)
            SetTempo(tempo);
    }
}

void PLDocument::ReadContraptionsSection(TextReading& reading)
{
    std::istream& is = reading.In();
    PLContraptionFactory& factory = PLContraptionFactory::Instance();
    while (!reading.damagedLine && is.peek() == '\t') {
        const std::streamoff recordStart = Position(is);
        is.get();
        if (!LineContinues(is)) {
            SkipDocumentLine(is);
            continue;
        }
        std::string type, name;
        if (!ReadWord(is, type) || !ReadWord(is, name)) {
            reading.Damaged(recordStart);
            break;
        }
        PLContraption* made = nullptr;
        // What must not run under the graph lock (a plug-in's loading) runs
        // before it, and the maker's messages are shown after it.
        PLContraptionMaker* maker = factory.FindMaker(type);
        if (maker)
            maker->Prepare();
        try {
            platform::LockGuard guard(context->lock);
            // A maker that refuses (its slot is taken) skips the record.
            made = Adopt(factory.CreateContraption(type, name));
            if (made) {
                reading.made.emplace(name, made);
                reading.recordsByName[name].push_back(recordStart);
                if (reading.fragment)
                    reading.fragment->made.push_back(made);
                ReadContraptionBody(is, *made, false);
            }
        } catch (const PLUnknownContraptionTypeError& e) {
            reading.unavailable.push_back(e.TypeName());
        } catch (const PLContraptionCreationError& e) {
            // No name left for the type: the record is skipped too, and a
            // fragment says it was left out.
            if (reading.fragment)
                reading.unavailable.push_back(e.TypeName());
        }
        // A type whose contraptions cannot be made here (a refused plug-in)
        // is listed as a missing one is: the document then opens untitled.
        // A maker that refuses for the moment (its slot is taken) is not.
        if (!made && maker && maker->IsUnavailable())
            reading.unavailable.push_back(type);
        ReportMakerMessages(maker);
        if (is.fail()) {
            // A fragment leaves out the contraption of a record it could not
            // read whole: pasted, it would hold values the text does not
            // give. (An opened document keeps it in the untitled document.)
            if (made && reading.fragment) {
                reading.fragment->made.pop_back();
                if (std::vector<std::streamoff>& starts = reading.recordsByName[name]; starts.size() > 1)
                    starts.pop_back();
                else
                    reading.recordsByName.erase(name);
                if (reading.Made(name) == made)
                    reading.made.erase(name);
                Remove(made);
            }
            reading.Damaged(recordStart);
            break;
        }
        // An editor that was open opens again, outside the graph lock.
        if (made && made->GetFormState()->WasOpenInText())
            made->ShowForm();
        SkipDocumentLine(is);
    }
}

PLContraption* PLDocument::TextReading::Made(std::string_view name) const
{
    const auto found = made.find(name);
    return found == made.end() ? nullptr : found->second;
}

void PLDocument::ReadConnectionsSection(TextReading& reading)
{
    ReadSectionLines(reading, [&](std::istream& ls) {
        std::string from, to;
        int outlet = 0, inlet = 0;
        if (!ReadWord(ls, from) || !ReadDocumentInt(ls, outlet) || !ReadWord(ls, to) || !ReadDocumentInt(ls, inlet))
            return false;
        PLContraption* s = reading.Made(from);
        PLContraption* d = reading.Made(to);
        if (s && d) {
            bool connected = false;
            {
                platform::LockGuard guard(context->lock);
                connected = context->Connect(s->GetProcessor(), outlet, d->GetProcessor(), inlet);
            }
            if (connected && reading.fragment)
                reading.fragment->wires.push_back({s, outlet, d, inlet});
        }
        return true;
    });
}

void PLDocument::ReadControllersSection(TextReading& reading)
{
    ReadSectionLines(reading, [&](std::istream& ls) {
        std::string name;
        if (!ReadWord(ls, name))
            return false;
        if (PLContraption* c = reading.Made(name)) {
            platform::LockGuard guard(context->lock);
            c->GetControllerTable()->Read(ls);
        }
        return !ls.fail();
    });
}

namespace {

// "6 and 7", "6, 7 and 9".
std::string LineList(const std::vector<long>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += i + 1 == lines.size() ? " and " : ", ";
        text += std::to_string(lines[i]);
    }
    return text;
}

}  // namespace

std::string PLDocument::ReadingReport(const TextReading& reading)
{
    // A document and a fragment say it in their own words.
    const bool document = !reading.fragment;
    const std::string what = document ? "The document" : "The pasted text";
    // A paste that read no contraption says that nothing was pasted.
    const std::string readable = document ? "The readable part has been loaded as a new untitled document."
        : reading.fragment->made.empty()  ? "Nothing has been pasted."
                                          : "The readable part has been pasted.";
    // Names given to more than one record: the connections and controllers
    // that name one went to the contraption first made from such a record.
    std::string report;
    for (const auto& [name, starts] : reading.recordsByName) {
        if (starts.size() < 2)
            continue;
        const PLContraption* first = reading.Made(name);
        std::vector<long> lines;
        for (const std::streamoff start : starts)
            lines.push_back(LineAt(reading.source, start));
        report += (document ? "More than one contraption of the document is named \""
                            : "More than one pasted contraption is named \"") +
            name + "\" (lines " + LineList(lines) +
            (document ? "): the connections and controllers that name it have been given to the one loaded as \""
                      : "): the connections that name it have been given to the one pasted as \"") +
            first->GetName() + "\".\n";
    }
    const char* incomplete = " and could not be read completely.\n";
    if (reading.damagedLine)
        report += what + " is damaged at line " + std::to_string(reading.damagedLine) + incomplete + readable;
    else if (!reading.ended)
        report += what + " ends without its \"end\" line after line " + std::to_string(LineCount(reading.source)) +
            incomplete + readable;
    else if (!report.empty() && document)
        report += "The document has been loaded as a new untitled document.";
    else if (!report.empty())
        report.pop_back();  // the last line end
    return report;
}

bool PLDocument::ReportReading(const TextReading& reading)
{
    if (!reading.unavailable.empty() && dialogs)
        dialogs->ReportUnknownContraptions(reading.unavailable);
    const std::string report = ReadingReport(reading);
    if (!report.empty())
        ShowMessage(report, ReadErrorCaption);
    return reading.unavailable.empty() && report.empty();
}

void PLDocument::ReadFragment(std::string_view text, PLPastedFragment& into)
{
    TextReading reading(text);
    reading.fragment = &into;
    {
        OrderDeferral deferral(*context);
        ReadSections(reading);
    }
    into.unavailable = reading.unavailable;
    into.report = ReadingReport(reading);
    if (!into.made.empty())
        SetModified();
}
