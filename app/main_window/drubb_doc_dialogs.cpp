#include "app/main_window/drubb_doc_dialogs.h"

#include "app/main_window/main_form.h"
#include "controls/patterned_scroll_box.h"
#include "controls/splitter.h"
#include "engine/model/document_text.h"
#include "engine/model/patch_document.h"
#include "forms/application.h"
#include "signal/number_text.h"
#include "soundfile/sound_file_paths.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include <algorithm>
#include <istream>
#include <ostream>

// ---- questions -------------------------------------------------------------

namespace {

QMessageBox::StandardButton Ask(QWidget* parent, const char* text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(PLProductName), QString::fromLatin1(text), buttons,
                    parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<std::string> Chosen(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdString();
}

}  // namespace

bool DrubbDocDialogs::AskSaveChanges(bool& cancelled)
{
    cancelled = false;
    const QMessageBox::StandardButton answer =
        Ask(&form, "The current document has been modified.\n\nDo you want to save the changes?",
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel || answer == QMessageBox::NoButton) {
        cancelled = true;
        return false;
    }
    return answer == QMessageBox::Yes;
}

bool DrubbDocDialogs::ConfirmRevert()
{
    return Ask(&form,
               "Reverting the document will discard all changes since the last save operation\n\n"
               "Are you sure you want to revert?",
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<std::string> DrubbDocDialogs::AskOpenFileName()
{
    QFileDialog& dialog = *form.OpenDialog;
    dialog.setDirectory(QString::fromUtf8(GetDocumentDialogDirectory()));
    dialog.selectNameFilter(dialog.nameFilters().constFirst());
    dialog.selectFile(QStringLiteral("*.plh"));
    std::optional<std::string> path = Chosen(dialog);
    if (path)
        SetDocumentDialogDirectory(path->c_str());
    return path;
}

std::optional<std::string> DrubbDocDialogs::AskSaveFileName()
{
    QFileDialog& dialog = *form.SaveDialog;
    if (const PLDocument* document = form.Document()) {
        if (const char* file = document->GetFileName())
            dialog.selectFile(QString::fromUtf8(file));
    }
    std::optional<std::string> path = Chosen(dialog);
    if (path)
        SetDocumentDialogDirectory(path->c_str());
    return path;
}

// ---- view sections ---------------------------------------------------------

namespace {

// A width as stored, held to what the splitter allows.
bool ReadWidth(std::istream& is, const TWinSplit& splitter, int& width)
{
    long long stored = 0;
    if (!MGReadInteger(is >> std::ws, stored))
        return false;
    const long long most = splitter.MaxTargetSize() > 0 ? splitter.MaxTargetSize() : stored;
    width = static_cast<int>(std::clamp<long long>(stored, 0, std::max<long long>(0, most)));
    return true;
}

bool ReadFlag(std::istream& is, bool& flag)
{
    long long stored = 0;
    if (!MGReadInteger(is >> std::ws, stored))
        return false;
    flag = stored != 0;
    return true;
}

}  // namespace

bool DrubbDocAppData::ReadSection(const std::string& line, std::istream& is)
{
    if (line == "splitter:") {
        int width = 0;
        if (!ReadWidth(is, *form.WinSplit1, width))
            return true;  // the stream's failure tells the reader
        SkipDocumentLine(is);
        form.SetPatcherPaneWidth(width);
        return true;
    }
    if (line == "visual1:") {
        int width = 0;
        bool patcher = true;
        bool properties = true;
        if (!ReadWidth(is, *form.WinSplit1, width))
            return true;
        SkipDocumentLine(is);
        if (!ReadFlag(is, patcher))
            return true;
        SkipDocumentLine(is);
        if (!ReadFlag(is, properties))
            return true;
        SkipDocumentLine(is);
        form.PatcherPaneItem->setChecked(!patcher);
        form.PatcherPaneItemClick();
        form.PropertiesPaneItem->setChecked(!properties);
        form.PropertiesPaneItemClick();
        // The width again, after the panes' own rule.
        form.SetPatcherPaneWidth(width);
        return true;
    }
    return false;
}

void DrubbDocAppData::WriteSections(std::ostream& os)
{
    const int width = form.Panel2->width();
    os << "splitter:\n\t" << MGFormatInt(width) << "\nvisual1:\n\t" << MGFormatInt(width) << "\n\t"
       << (form.Panel2->isHidden() ? '0' : '1') << "\n\t" << (form.ScrollBox->isHidden() ? '0' : '1') << '\n';
}
