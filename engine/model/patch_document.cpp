#include "engine/model/patch_document.h"

#include "engine/model/contraption_maker.h"
#include "engine/io/io_contraption_pool.h"
#include "engine/model/property_controller.h"

#include <mutex>

std::atomic<PLDocument*> PLDocument::instance{nullptr};

PLDocument* PLDocument::CreateInstance(PLDocumentDialogs* dialogs, PLDocAppData* appData)
{
    if (PLDocument* existing = Instance()) {
        delete appData;
        return existing;
    }
    return new PLDocument(dialogs, appData);
}

PLDocument::PLDocument(PLDocumentDialogs* dialogs_, PLDocAppData* appData_)
    : KVDocument(dialogs_), dialogs(dialogs_), context(std::make_unique<MGDynSigContext>()),
      appData(appData_ ? appData_ : new PLHeadlessDocAppData)
{
    PLDocument* expected = nullptr;
    instance.compare_exchange_strong(expected, this, std::memory_order_acq_rel);
}

PLDocument::~PLDocument()
{
    DeleteAllContraptions();
    context.reset();
    appData.reset();
    PLIOContraptionPool::DeleteInstance();
    PLDocument* self = this;
    instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void PLDocument::DeleteAllContraptions()
{
    PLContraptionFactory& factory = PLContraptionFactory::Instance();
    std::lock_guard guard(context->lock);
    while (factory.GetContraptionCount() > 0)
        delete factory.GetContraption(factory.GetContraptionCount() - 1);
}

void PLDocument::ShowMessage(const std::string& text, const std::string& caption)
{
    if (dialogs)
        dialogs->ShowMessage(text, caption);
}

int PLDocument::GetMakerCount() const
{
    return PLContraptionFactory::Instance().GetMakerCount();
}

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
    PLContraption* made = nullptr;
    {
        std::lock_guard guard(context->lock);
        made = PLContraptionFactory::Instance().CreateContraptionByIndex(index, {});
        if (made)
            made->GetProcessor()->SetContext(context.get());
    }
    if (made)
        SetModified();
    return made;
}

PLContraption* PLDocument::CreateContraption(std::string_view typeName, std::string_view requestedName)
{
    PLContraption* made = nullptr;
    {
        std::lock_guard guard(context->lock);
        made = PLContraptionFactory::Instance().CreateContraption(typeName, requestedName);
        if (made)
            made->GetProcessor()->SetContext(context.get());
    }
    if (made)
        SetModified();
    return made;
}

PLContraption* PLDocument::ReadContraption(std::istream& is)
{
    PLContraption* made = nullptr;
    {
        std::lock_guard guard(context->lock);
        made = PLContraptionFactory::Instance().ReadContraption(is, context.get());
    }
    if (made)
        SetModified();
    return made;
}

void PLDocument::DeleteContraption(PLContraption* contraption)
{
    if (!contraption)
        return;
    {
        std::lock_guard guard(context->lock);
        delete contraption;
    }
    SetModified();
}

bool PLDocument::Connect(PLContraption* source, int outlet, PLContraption* destination, int inlet)
{
    if (!source || !destination)
        return false;
    {
        std::lock_guard guard(context->lock);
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
        std::lock_guard guard(context->lock);
        context->Disconnect(source->GetProcessor(), outlet, destination->GetProcessor(), inlet);
    }
    SetModified();
}

int PLDocument::GetContraptionCount() const
{
    return PLContraptionFactory::Instance().GetContraptionCount();
}

PLContraption* PLDocument::GetContraption(int index) const
{
    return PLContraptionFactory::Instance().GetContraption(index);
}

void PLDocument::ResetAll()
{
    context->ResetAll();
}

void PLDocument::ProcessBlock()
{
    std::lock_guard guard(context->lock);
    const double position = GetClockPosition();
    const PLContraptionFactory& factory = PLContraptionFactory::Instance();
    const int count = factory.GetContraptionCount();
    for (int i = 0; i < count; ++i)
        factory.GetContraption(i)->GetControllerTable()->Tick(position);
    context->ProcessBlock();
}

double PLDocument::GetTempo() const
{
    return MGSampleRate * 60 / (24 * GetSamplesPerTick());
}

void PLDocument::SetTempo(double beatsPerMinute)
{
    SetSamplesPerTick(MGSampleRate / (beatsPerMinute / 60 * 24));
    SetModified();
}

void PLDocument::Clear()
{
    DeleteAllContraptions();
    StopClock();
    SetClockPosition(0.0);
    SetTempo(PLDefaultTempo);
}
