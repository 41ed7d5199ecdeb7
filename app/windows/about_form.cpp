/*
 * Builds the about box by hand with fixed geometry and keeps the global AboutForm pointing at the
 * first instance made while it is alive. Every way of closing goes through accept, so exec returns
 * Accepted.
 */
#include "app/windows/about_form.h"

#include "forms/application.h"
#include "forms/artwork.h"
#include "forms/form_support.h"

TAboutForm* AboutForm = nullptr;

namespace {

QStringList AboutText()
{
    return {
        QStringLiteral("Ulmatra"),
        QStringLiteral("Real-time modular audio, "),
        QString(),
        QStringLiteral("Copyright (C) Fernhollow."),
        QString(),
        QStringLiteral("VST PlugIn Interface Technology by Steinberg Media Technologies GmbH. "
                       "VST is a trademark of Steinberg Media Technologies GmbH."),
        QString(),
        QStringLiteral("Questions, bug reports and ideas are welcome: \"Reporting problems\" in the "
                       "README that comes with the program says where to send them."),
    };
}

}  // namespace

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    if (!AboutForm)
        AboutForm = this;
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About Ulmatra"));
    setFixedSize(ClientWidth, ClientHeight);

    Image1 = new QLabel(this);
    Image1->setPixmap(PLProgramIcon(32));
    Image1->setGeometry(12, 12, 32, 32);

    QStringList text = AboutText();
    // Entry 1 ends in ", ", so the version text follows the comma and space.
    text[1] += QString::fromLatin1(PLVersionText);
    Memo1 = new PLStaticMemo(text, this);
    Memo1->setGeometry(56, 12, 270, 232);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    // (338 - 75) / 2 = 131 centres the 75-pixel button across the client width.
    Button1->setGeometry((ClientWidth - 75) / 2, 256, 75, 25);
    Button1->setDefault(true);
    Memo1->SetFocusTarget(Button1);
    connect(Button1, &QPushButton::clicked, this, &TAboutForm::Button1Click);
    PLCentreOnScreen(*this);
}

TAboutForm::~TAboutForm()
{
    if (AboutForm == this)
        AboutForm = nullptr;
}

void TAboutForm::Button1Click() { accept(); }

// Escape and the close box call reject; sending them to accept gives them OK's result.
void TAboutForm::reject() { accept(); }
