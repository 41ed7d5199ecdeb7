#include "app/windows/window_document_dialogs.h"

#include "app/windows/unknown_contraptions_form.h"

#include <QApplication>
#include <QMessageBox>

void PLWindowDocumentDialogs::ReportUnknownContraptions(const std::vector<std::string>& typeNames)
{
    if (UnknownContraptionsForm) {
        UnknownContraptionsForm->ShowList(typeNames);
        return;
    }
    TUnknownContraptionsForm form;
    form.ShowList(typeNames);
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
