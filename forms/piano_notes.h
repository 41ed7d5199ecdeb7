// The note picker: a small modal window with an on-screen piano keyboard;
// releasing the mouse on a key picks it, "Cancel" or a click elsewhere
// picks nothing.
#pragma once

#include "controls/piano_keyboard.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QSize>

class TPianoNotes : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 383;
    static constexpr int ClientHeight = 88;

    explicit TPianoNotes(QWidget* owner = nullptr);

    // Opens a picker centred on the screen point (x, y) (kept on the
    // screen) showing keys bottomKey .. bottomKey + keyRange with key
    // selected, and waits for the user: the key picked, or -1.
    static int PickNote(int x, int y, int key, int bottomKey, int keyRange);

    // The top left of a window of that size centred on (x, y), moved back
    // onto the screen where it would leave it.
    static QPoint Placement(int x, int y, QSize size, const QRect& screen);
    // Sets the keyboard's keys and selection and sizes the window to the
    // keyboard (PickNote's steps before showing).
    void Prepare(int key, int bottomKey, int keyRange);

    QPushButton* Button1;  // "Cancel"
    QLabel* Panel2;        // the selected note's name, in a lowered frame
    KVPianoKeyboard* Keyboard;

    // Ends the picker with the key (or -1). The deactivation its own hiding
    // sends is no cancel.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void reject() override;

private:
    void KeyboardChange();
    void KeyboardMouseUp();

    bool wasActive = false;  // the window has been the active window since it was shown
    bool closing = false;    // done() has run since it was shown
};
