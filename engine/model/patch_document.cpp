/*
 * Holds the single open patch: the signal graph context, the contraptions in creation order and
 * the application data, and changes the graph only under the context's lock. New contraptions come
 * from the factory, through CreatePrepared for palette and named creation or ReadContraption for
 * records, and each passes through Adopt, which attaches its processor and appends it. Maker
 * messages are shown only after the lock is released. Edits mark the patch modified, and
 * ProcessBlock ticks every contraption's controllers before the graph processes. The static
 * instance is claimed by the first document built and released only by that document.
 */
#include "engine/model/patch_document.h"

#include "engine/model/contraption_maker.h"
#include "engine/model/property_controller.h"
#include "platform/threads/mutex.h"
#include "soundfile/sound_file_paths.h"

#include <algorithm>

std::atomic<PLDocument*> PLDocument::instance{nullptr};

std::unique_ptr<PLDocument> PLDocument::CreateInstance(PLDocumentDialogs* dialogs,
                                                       std::unique_ptr<PLDocAppData> appData)
{
    // Refusing here is what keeps the document single; a document built directly while one exists
    // does not become the instance.
    if (Instance())
        return nullptr;
    return std::make_unique<PLDocument>(dialogs, std::move(appData));
}

PLDocument::PLDocument(PLDocumentDialogs* dialogs_, std::unique_ptr<PLDocAppData> appData_)
    : KVDocument(dialogs_), dialogs(dialogs_), context(std::make_unique<MGDynSigContext>()),
      appData(appData_ ? std::move(appData_) : std::make_unique<PLHeadlessDocAppData>())
{
    // When another document already holds the instance, this one leaves the pointer and the
    // sound-file folder alone.
    PLDocument* expected = nullptr;
    // The single document starts untitled: no folder for its sound files.
    if (instance.compare_exchange_strong(expected, this, std::memory_order_acq_rel))
        SetSoundfileDocumentDirectory({});
}

PLDocument::~PLDocument()
{
    // Nothing plays the document while it is taken apart.
    if (player)
        player->DetachDocument(this);
    // Contraptions go before the context their processors were attached to, and the teardown runs
    // only after both and the application data are gone.
    DeleteAllContraptions();
    context.reset();
    appData.reset();
    if (teardown)
        teardown();
    PLDocument* self = this;
    // Only the document that is the instance clears it and the folder, so a refused second
    // document cannot undo the first one's state.
    if (instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel))
        SetSoundfileDocumentDirectory({});
}

void PLDocument::OnNew() { SetSoundfileDocumentDirectory({}); }

PLContraption* PLDocument::Adopt(std::unique_ptr<PLContraption> made)
{
    if (!made)
        return nullptr;
    // The processor joins the graph before the contraption enters the list that ProcessBlock
    // walks, both under the caller's lock.
    made->GetProcessor()->SetContext(context.get());
    made->SetDocument(this);
    contraptions.push_back(std::move(made));
    return contraptions.back().get();
}

void PLDocument::DeleteAllContraptions()
{
    // The lock is held for the whole loop, so the audio thread sees either the full list or a
    // shorter one, never a half-destroyed entry.
    platform::LockGuard guard(context->lock);
    // One rebuild of the order at the end, not one per contraption.
    context->DeferOrder();
    while (!contraptions.empty()) {
        // Out of the list before it goes, so that the list never holds a
        // contraption being destroyed.
        std::unique_ptr<PLContraption> last = std::move(contraptions.back());
        contraptions.pop_back();
    }
    context->ResumeOrder();
}

void PLDocument::ShowMessage(const std::string& text, const std::string& caption)
{
    if (dialogs)
        dialogs->ShowMessage(text, caption);
}

void PLDocument::ReportMakerMessages(PLContraptionMaker* maker)
{
    if (!maker)
        return;
    // Messages are taken even without dialogs, so none are left over for a later report.
    for (const PLMakerMessage& m : maker->TakeMessages()) {
        if (!dialogs)
            continue;
        if (m.warning)
            dialogs->ShowWarning(m.text, m.caption);
        else
            dialogs->ShowMessage(m.text, m.caption);
    }
}

template <class Make>
PLContraption* PLDocument::CreatePrepared(PLContraptionMaker* maker, Make make)
{
    // A plug-in's library is loaded and its instance opened outside the
    // lock, and no message is shown while it is held.
    if (maker)
        maker->Prepare();
    PLContraption* made = nullptr;
    // If make throws, the guard releases the lock first; the maker's messages are still shown
    // before the exception goes on, outside the lock.
    try {
        platform::LockGuard guard(context->lock);
        made = Adopt(make());
    } catch (...) {
        ReportMakerMessages(maker);
        throw;
    }
    ReportMakerMessages(maker);
    // A null result means nothing was made and the patch stays unmodified.
    if (made)
        SetModified();
    return made;
}

int PLDocument::GetMakerCount() const { return PLContraptionFactory::Instance().GetMakerCount(); }

bool PLDocument::GetMakerInfo(int index, const char*& typeName, const char*& category) const
{
    const PLContraptionMaker* maker = PLContraptionFactory::Instance().GetMaker(index);
    if (!maker)
        return false;
    typeName = maker->GetTypeName();
    category = maker->GetCategory();
    return true;
}

bool PLDocument::CanCreateContraption(int index) const
{
    PLContraptionMaker* maker = PLContraptionFactory::Instance().GetMaker(index);
    return maker && maker->CanCreate();
}

PLContraption* PLDocument::CreateContraptionByIndex(int index)
{
    PLContraptionFactory& factory = PLContraptionFactory::Instance();
    // An index out of range gives a null maker, so CreatePrepared skips preparing and reporting
    // and only the factory call decides the result.
    return CreatePrepared(factory.GetMaker(index), [&] { return factory.CreateContraptionByIndex(index, {}); });
}

PLContraption* PLDocument::CreateContraption(std::string_view typeName, std::string_view requestedName)
{
    PLContraptionFactory& factory = PLContraptionFactory::Instance();
    return CreatePrepared(factory.FindMaker(typeName),
                          [&] { return factory.CreateContraption(typeName, requestedName); });
}

PLContraption* PLDocument::ReadContraption(std::istream& is)
{
    PLContraption* made = nullptr;
    {
        platform::LockGuard guard(context->lock);
        // Records are read without Prepare or maker messages; the factory gets the context to wire
        // the record into.
        made = Adopt(PLContraptionFactory::Instance().ReadContraption(is, context.get()));
    }
    if (made)
        SetModified();
    return made;
}

void PLDocument::DeleteContraption(PLContraption* contraption)
{
    if (Remove(contraption))
        SetModified();
}

bool PLDocument::Remove(PLContraption* contraption)
{
    if (!contraption)
        return false;
    platform::LockGuard guard(context->lock);
    const auto it = std::find_if(contraptions.begin(), contraptions.end(),
                                 [contraption](const auto& c) { return c.get() == contraption; });
    if (it == contraptions.end())
        return false;  // not this document's
    // The guard was made first and so is destroyed last: the contraption dies after leaving the
    // list but while the lock is still held.
    std::unique_ptr<PLContraption> gone = std::move(*it);
    contraptions.erase(it);
    return true;
}

bool PLDocument::Connect(PLContraption* source, int outlet, PLContraption* destination, int inlet)
{
    if (!source || !destination)
        return false;
    {
        platform::LockGuard guard(context->lock);
        // A wire the context refuses leaves the patch unmodified.
        if (!context->Connect(source->GetProcessor(), outlet, destination->GetProcessor(), inlet))
            return false;
    }
    SetModified();
    return true;
}

void PLDocument::Disconnect(PLContraption* source, int outlet, PLContraption* destination, int inlet)
{
    if (!source || !destination)
        return;
    {
        platform::LockGuard guard(context->lock);
        context->Disconnect(source->GetProcessor(), outlet, destination->GetProcessor(), inlet);
    }
    // Marked modified even when no such wire existed.
    SetModified();
}

int PLDocument::GetContraptionCount() const { return static_cast<int>(contraptions.size()); }

PLContraption* PLDocument::GetContraption(int index) const
{
    if (index < 0 || index >= GetContraptionCount())
        return nullptr;
    return contraptions[static_cast<std::size_t>(index)].get();
}

void PLDocument::ResetAll() { context->ResetAll(); }

void PLDocument::ProcessBlock()
{
    platform::LockGuard guard(context->lock);
    // The position is read once, so every controller of the block ticks at the same point.
    const double position = GetClockPosition();
    for (const std::unique_ptr<PLContraption>& c : contraptions)
        c->GetControllerTable()->Tick(position);
    context->ProcessBlock();
}

// A beat is 24 ticks, so samples per beat is 24 times samples per tick; at 120 beats per minute
// samples per tick is MGSampleRate / 48, and this gives back MGSampleRate * 60 / (24 *
// MGSampleRate / 48) = 120.
double PLDocument::GetTempo() const { return MGSampleRate * 60 / (24 * GetSamplesPerTick()); }

void PLDocument::SetTempo(double beatsPerMinute)
{
    // The inverse of GetTempo: 120 beats per minute gives 2 beats a second, 48 ticks a second,
    // MGSampleRate / 48 samples a tick.
    SetSamplesPerTick(MGSampleRate / (beatsPerMinute / 60 * 24));
    SetModified();
}

void PLDocument::Clear()
{
    // Contraptions go first, under their own lock; SetTempo then leaves the cleared document
    // marked modified.
    DeleteAllContraptions();
    StopClock();
    SetClockPosition(0.0);
    SetTempo(PLDefaultTempo);
}
