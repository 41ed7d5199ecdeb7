#include "engine/model/contraption_form_state.h"

#include "engine/model/contraption.h"
#include "engine/model/contraption_editor.h"
#include "engine/model/document_text.h"
#include "signal/number_text.h"

#include <istream>
#include <ostream>

TContraptionFormState::~TContraptionFormState()
{
    form.store(nullptr, std::memory_order_release);
    ownedForm.reset();  // its FormDestroyed finds nothing left to let go
}

void TContraptionFormState::ShowForm()
{
    PLContraptionEditor* f = GetForm();
    if (!f) {
        ownedForm = contraption->CreateForm();
        f = ownedForm.get();
        if (!f)
            return;
        form.store(f, std::memory_order_release);
        f->ShowInPane(*this);
    }
    f->BringIntoView();
}

void TContraptionFormState::FormDestroyed()
{
    form.store(nullptr, std::memory_order_release);
    // An editor closed by its window goes by itself: it is no longer ours.
    (void)ownedForm.release();
    contraption->MarkModified();
}

std::ostream& TContraptionFormState::Write(std::ostream& os)
{
    PLContraptionEditor* f = GetForm();
    if (f)
        f->SavePosition();
    os << "{ " << MGFormatInt(nodeLeft) << ' ' << MGFormatInt(nodeTop) << ' ' << (f ? 'T' : 'F') << " Z Z "
       << MGFormatInt(formTop) << ' ' << MGFormatInt(formLeft) << " Z Z Z Z "
       << " }";
    return os;
}

std::istream& TContraptionFormState::Read(std::istream& is, bool openEditor)
{
    openInText = false;
    char c = 0;
    char flag = 0;
    // "{", node position, flag, "Z Z", editor position, "Z Z Z Z }"; no
    // character but the flag is checked.
    if (!(is >> c) || !ReadDocumentInt(is, nodeLeft) || !ReadDocumentInt(is, nodeTop) || !(is >> flag) ||
        !(is >> c >> c) || !ReadDocumentInt(is, formTop) || !ReadDocumentInt(is, formLeft))
        return is;
    for (int k = 0; k < 5 && is; ++k)
        is >> c;
    openInText = is && flag == 'T';
    if (openInText && openEditor)
        ShowForm();
    return is;
}
