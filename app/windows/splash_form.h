// The splash window shown while the program starts, and the welcome window
// it hands over to.
#pragma once

#include "platform/settings/settings_store.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QWidget>

// Frameless, always on top, centred on the screen, visible from the start;
// a white raised panel with the picture and the version. Deletes itself
// when closed.
class TSplashForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 565;
    static constexpr int ClientHeight = 297;
    static constexpr int HideDelay = 2000;  // ms from creation to HideSplashTimerTimer

    // store: where CloseSplashAndOfferHelp looks for the welcome window's
    // key; it must outlive the splash. Becomes SplashForm when that is null.
    explicit TSplashForm(PLSettingsStore& store, QWidget* parent = nullptr);
    ~TSplashForm() override;

    // The timer's event: stops it, then CloseSplashAndOfferHelp.
    void HideSplashTimerTimer();

    QFrame* Panel1;
    QLabel* Image1;        // the picture, centred
    QLabel* VersionLabel;  // "Version 0.8b3", near the bottom left corner
    QTimer HideSplashTimer;

private:
    PLSettingsStore& store;
};

// The splash while it exists, else null.
extern TSplashForm* SplashForm;

// Creates the splash (SplashForm), shows it and paints it at once, before
// the event loop runs. Its timer runs from now: it stays up at least
// TSplashForm::HideDelay ms, or longer while start-up keeps the loop busy.
void ShowSplash(PLSettingsStore& store);

// Ends the splash and offers the welcome window: nothing when there is no
// splash. Otherwise the splash goes, and unless the key "Don't Request
// Initial Help" exists, InitialHelpForm (when it exists) is shown modally;
// when its box was ticked, the key is created.
void CloseSplashAndOfferHelp(PLSettingsStore& store);
