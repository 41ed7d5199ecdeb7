/*
 * Puts up the start-up splash and, when it goes, offers the welcome window. ShowSplash builds a
 * TSplashForm, which registers itself in SplashForm and starts its timer. The first timeout stops
 * the timer and calls CloseSplashAndOfferHelp, which clears SplashForm, closes the splash and then
 * may run InitialHelpForm modally, depending on the settings key.
 */
#include "app/windows/splash_form.h"

#include "app/services/app_settings.h"
#include "app/windows/initial_help_form.h"
#include "forms/application.h"
#include "forms/artwork.h"
#include "forms/form_support.h"

#include <QCoreApplication>
#include <QPalette>

TSplashForm* SplashForm = nullptr;

TSplashForm::TSplashForm(PLSettingsStore& store_, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), store(store_)
{
    if (!SplashForm)
        SplashForm = this;
    setObjectName(QStringLiteral("SplashForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(ClientWidth, ClientHeight);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, ClientWidth, ClientHeight);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setAutoFillBackground(true);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);

    Image1 = new QLabel(Panel1);
    const QPixmap picture = PLSplashPicture();
    Image1->setPixmap(picture);
    // Centred, then raised by 8 px: a 400 x 200 picture lands at (82, 40).
    Image1->setGeometry((ClientWidth - picture.width()) / 2, (ClientHeight - picture.height()) / 2 - 8, picture.width(),
                        picture.height());

    VersionLabel = new QLabel(Panel1);
    VersionLabel->setText(QString::fromLatin1(PLVersionText));
    VersionLabel->setGeometry(12, ClientHeight - 28, 200, 16);

    HideSplashTimer.setInterval(HideDelay);
    // The timer repeats; HideSplashTimerTimer stops it on the first timeout.
    HideSplashTimer.setSingleShot(false);
    connect(&HideSplashTimer, &QTimer::timeout, this, &TSplashForm::HideSplashTimerTimer);
    HideSplashTimer.start();

    PLCentreOnScreen(*this);
}

TSplashForm::~TSplashForm()
{
    if (SplashForm == this)
        SplashForm = nullptr;
}

void TSplashForm::HideSplashTimerTimer()
{
    HideSplashTimer.stop();
    CloseSplashAndOfferHelp(store);
}

void ShowSplash(PLSettingsStore& store)
{
    auto* splash = new TSplashForm(store);
    splash->show();
    splash->repaint();
    // Lets the show and paint events through before start-up continues, while clicks and keys
    // wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CloseSplashAndOfferHelp(PLSettingsStore& store)
{
    if (!SplashForm)
        return;
    TSplashForm* splash = SplashForm;
    // Cleared before closing so that a repeated call returns at the check above.
    SplashForm = nullptr;
    splash->close();  // deleted from the event loop (it may be running this)
    if (!InitialHelpRequested(store) || !InitialHelpForm)
        return;
    InitialHelpForm->exec();
    // InitialHelpForm is tested again because it could be destroyed during its modal loop.
    if (InitialHelpForm && InitialHelpForm->NoFutureCheckBox->isChecked())
        StopRequestingInitialHelp(store);
}
