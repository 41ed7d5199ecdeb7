/*
 * Routes the document's reports and messages to modal Qt dialogs over whatever window is active.
 */
#include "app/windows/window_document_dialogs.h"

#include "app/windows/unknown_contraptions_form.h"

#include <QApplication>
#include <QMessageBox>

namespace {

void ShowUnavailable(const std::vector<std::string>& typeNames, PLUnavailableIn where)
{
    // The program's registered dialog is reused when there is one; otherwise a local one lives for
    // the single modal call, registering itself meanwhile and clearing the global as it is
    // destroyed.
    if (UnknownContraptionsForm) {
        UnknownContraptionsForm->ShowList(typeNames, where);
        return;
    }
    TUnknownContraptionsForm form;
    form.ShowList(typeNames, where);
}

}  // namespace

void PLWindowDocumentDialogs::ReportUnknownContraptions(const std::vector<std::string>& typeNames)
{
    ShowUnavailable(typeNames, PLUnavailableIn::Document);
}

void PLWindowDocumentDialogs::ReportUnpastedContraptions(const std::vector<std::string>& typeNames)
{
    ShowUnavailable(typeNames, PLUnavailableIn::Paste);
}

void PLWindowDocumentDialogs::ShowMessage(const std::string& text, const std::string& caption)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void PLWindowDocumentDialogs::ShowWarning(const std::string& text, const std::string& caption)
{
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}
