/*
 * The welcome dialog: Yes opens the introduction in the help and accepts, No rejects. The form
 * never reads NoFutureCheckBox itself and leaves its state to whoever showed it. The flags give a
 * title bar without a close box, so the buttons and Escape, which rejects like No, are the ways
 * out.
 */
#include "app/windows/initial_help_form.h"

#include "forms/artwork.h"
#include "forms/form_support.h"
#include "forms/help.h"

TInitialHelpForm* InitialHelpForm = nullptr;

TInitialHelpForm::TInitialHelpForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    if (!InitialHelpForm)
        InitialHelpForm = this;
    setObjectName(QStringLiteral("InitialHelpForm"));
    setWindowTitle(QStringLiteral("Welcome to Ulmatra"));
    setFixedSize(ClientWidth, ClientHeight);

    Image1 = new QLabel(this);
    Image1->setPixmap(PLProgramIcon(32));
    Image1->setGeometry(12, 12, 32, 32);

    Memo1 = new PLStaticMemo({QStringLiteral("Welcome to Ulmatra!"), QString(),
                              QStringLiteral("The help file contains an introductory section to help you get started "),
                              QStringLiteral("using  Ulmatra. Would you like to view the introduction now?")},
                             this);
    Memo1->setGeometry(56, 12, 370, 64);

    NoFutureCheckBox = new QCheckBox(QStringLiteral("Don't display this message in the future"), this);
    NoFutureCheckBox->setGeometry(56, 84, 240, 17);

    Button1 = new QPushButton(QStringLiteral("&Yes"), this);
    Button1->setGeometry(264, 108, 75, 25);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&No"), this);
    Button2->setGeometry(347, 108, 75, 25);
    Memo1->SetFocusTarget(Button1);

    connect(Button1, &QPushButton::clicked, this, &TInitialHelpForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TInitialHelpForm::Button2Click);
    // With focus on Yes, Space answers yes at once, and setDefault makes Enter do the same.
    Button1->setFocus();
    PLCentreOnScreen(*this);
}

TInitialHelpForm::~TInitialHelpForm()
{
    if (InitialHelpForm == this)
        InitialHelpForm = nullptr;
}

void TInitialHelpForm::Button1Click()
{
    // The help opens before accept closes the dialog, so the caller's exec returns after the help
    // was asked for.
    ShowHelpContext(PLIntroductionHelpContext);
    accept();
}

// No gives the same rejected result as Escape.
void TInitialHelpForm::Button2Click() { reject(); }
