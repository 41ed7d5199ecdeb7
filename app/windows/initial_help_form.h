// The welcome window: offers the help's introduction on first use.
#pragma once

#include "forms/static_memo.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

// "Welcome to Ulmatra", 434 x 141, centred, no border icons. Lives for the
// whole run; closing only hides it.
class TInitialHelpForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 434;
    static constexpr int ClientHeight = 141;

    // Becomes InitialHelpForm when that is null.
    explicit TInitialHelpForm(QWidget* parent = nullptr);
    ~TInitialHelpForm() override;

    // "&Yes": opens the introduction (help context 2000), closes accepted.
    void Button1Click();
    // "&No": closes rejected (as every other way of closing does).
    void Button2Click();

    QLabel* Image1;  // the program icon
    PLStaticMemo* Memo1;
    QCheckBox* NoFutureCheckBox;  // "Don't display this message in the future"
    QPushButton* Button1;         // "&Yes", the default button
    QPushButton* Button2;         // "&No"
};

// The program's welcome window (null when none exists).
extern TInitialHelpForm* InitialHelpForm;
