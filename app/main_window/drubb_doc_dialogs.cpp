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
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>
#include <filesystem>
#include <istream>
#include <ostream>
#include <system_error>

// ---- questions -------------------------------------------------------------

namespace {

QMessageBox::StandardButton Ask(QWidget* parent, const char* text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(PLProductName), QString::fromLatin1(text), buttons,
                    parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// The file the name typed into a document dialog names as the file
// system reads it: the dialog takes "." and ".." out of a typed path as text, so
// that "lnk/../s.plh" would be s.plh beside the link, where the system
// finds s.plh beside the folder the link leads to. None when nothing is
// typed or the typed name is not an existing file (then the dialog's own
// choice stands).
std::optional<std::string> TypedFile(const QFileDialog& dialog)
{
    const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit || edit->text().isEmpty())
        return std::nullopt;
    const std::filesystem::path typed(edit->text().toStdString());
    const std::filesystem::path path =
        typed.is_absolute() ? typed : std::filesystem::path(dialog.directory().absolutePath().toStdString()) / typed;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path.string();
}

// A path for a dialog to show: a path with ".." is resolved as the file
// system reads it (the dialog would take "lnk/.." for the folder the link
// is in, where the system means the one above the link's target).
QString Shown(const char* path)
{
    const std::filesystem::path given(path ? path : "");
    if (std::find(given.begin(), given.end(), std::filesystem::path("..")) == given.end())
        return QString::fromUtf8(path ? path : "");
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(given, error);
    return QString::fromStdString((error ? given : real).string());
}

// The file chosen in a document dialog: the typed name's file where there
// is one, else the dialog's choice; none when cancelled.
std::optional<std::string> Chosen(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    if (std::optional<std::string> typed = TypedFile(dialog))
        return typed;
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
    dialog.setDirectory(Shown(GetDocumentDialogDirectory()));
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
            dialog.selectFile(Shown(file));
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
