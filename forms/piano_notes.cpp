/*
 * Builds a fixed picker window of keyboard, note-name label and Cancel button; PickNote prepares,
 * places and runs it modally, and exec() returns what done() was given: a key on a mouse release
 * over a non-zero key, or -1 on Cancel, Escape or lost activation. changeEvent uses the wasActive
 * and closing flags to tell a real deactivation from the one done() itself causes, and showEvent
 * resets both for each showing.
 */
#include "forms/piano_notes.h"

#include "forms/form_support.h"
#include "forms/note_text.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

TPianoNotes::TPianoNotes(QWidget* owner) : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(QStringLiteral("Select A Note..."));
    setFont(PLFormFont());
    setFixedSize(ClientWidth, ClientHeight);

    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setGeometry(43, 67, 340, 21);
    Button1->setFocusPolicy(Qt::NoFocus);
    Button1->setAutoDefault(false);
    Panel2 = new QLabel(this);
    Panel2->setGeometry(0, 67, 41, 21);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setAlignment(Qt::AlignCenter);
    Keyboard = new KVPianoKeyboard(this);
    Keyboard->SetAutoSize(true);
    Keyboard->SetBounds(0, 0, 383, 65);
    Keyboard->SetBottomKey(12);
    Keyboard->SetKeyRange(65);
    Keyboard->SetSelectedKey(12);
    // OnChange only updates the label; the pick itself happens on the mouse release.
    Keyboard->OnChange = [this](QObject*) { KeyboardChange(); };
    Keyboard->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { KeyboardMouseUp(); };
    connect(Button1, &QPushButton::clicked, this, [this] { done(-1); });
    // Fills the label for the initial key 12, which NoteName gives as "c1".
    KeyboardChange();
}

QPoint TPianoNotes::Placement(int x, int y, QSize size, const QRect& screen)
{
    // Centred on the point first: (500, 300) with a 384 by 88 window gives (308, 256) before
    // PLKeepOnScreen adjusts it.
    return PLKeepOnScreen(x - size.width() / 2, y - size.height() / 2, size, screen);
}

void TPianoNotes::Prepare(int key, int bottomKey, int keyRange)
{
    Keyboard->SetBottomKey(bottomKey);
    Keyboard->SetKeyRange(keyRange);
    Keyboard->SetSelectedKey(key);
    Panel2->setText(QString::fromStdString(NoteName(key)));
    // The window follows the keyboard: one pixel wider, the button to its end.
    const int keyboardWidth = Keyboard->width();
    setFixedSize(keyboardWidth + 1, ClientHeight);
    Button1->setGeometry(43, 67, keyboardWidth - 42, 21);
}

int TPianoNotes::PickNote(int x, int y, int key, int bottomKey, int keyRange)
{
    TPianoNotes picker;
    picker.Prepare(key, bottomKey, keyRange);
    QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Falls back to the primary screen, then to a fixed 1024 by 768 area when no screen is known.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    picker.move(Placement(x, y, picker.size(), area));
    return picker.exec();
}

void TPianoNotes::KeyboardChange() { Panel2->setText(QString::fromStdString(NoteName(Keyboard->SelectedKey()))); }

void TPianoNotes::KeyboardMouseUp()
{
    const int key = Keyboard->SelectedKey();
    // Releasing on key 0 picks nothing and leaves the picker open.
    if (key != 0)
        done(key);
}

void TPianoNotes::showEvent(QShowEvent* e)
{
    // Reset for each showing, so a deactivation before the new window has been active is not a
    // cancel.
    wasActive = false;
    closing = false;
    QDialog::showEvent(e);
}

void TPianoNotes::done(int result)
{
    closing = true;
    QDialog::done(result);
}

void TPianoNotes::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    if (e->type() != QEvent::ActivationChange)
        return;
    // A click elsewhere takes the activation away: nothing picked. Hiding
    // the window in done() takes it away as well, while the window still
    // counts as visible: that keeps the result done() was given.
    if (isActiveWindow())
        wasActive = true;
    else if (wasActive && isVisible() && !closing)
        done(-1);
}

// Escape and closing the window end with -1, as Cancel does, rather than with QDialog's Rejected
// result, 0.
void TPianoNotes::reject() { done(-1); }
