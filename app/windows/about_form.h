// The about box.
#pragma once

#include "forms/static_memo.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

// "About Ulmatra", client 338 x 293, centred. Reused: closing (by "OK",
// the close box or Escape) hides it with the accepted result.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 338;
    static constexpr int ClientHeight = 293;

    // Appends "Version 0.8b3" to the text's second line. Becomes AboutForm
    // when that is null.
    explicit TAboutForm(QWidget* parent = nullptr);
    ~TAboutForm() override;

    void Button1Click();
    // Every way of closing gives the OK result.
    void reject() override;

    QLabel* Image1;  // the program icon
    PLStaticMemo* Memo1;
    QPushButton* Button1;  // "OK"
};

// The program's about box (null when none exists).
extern TAboutForm* AboutForm;
