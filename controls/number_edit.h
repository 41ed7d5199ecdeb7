// The numeric entry box: a one-line edit for typing a number, a strip that
// marks text that does not parse or was clamped, and a drag button that
// steps the value while dragged up or down.
#pragma once

#include "controls/control_events.h"

#include <QFont>
#include <QWidget>

#include <string>

class QLineEdit;
class KVNumberEdit;

enum KVNumberEditScale { nscLinear, nscLogarithmic, nscOctave };

// What the strip shows about the typed text.
enum KVParseState {
    psValid = 0,       // a number within Min..Max, or the text the control wrote
    psNotANumber = 1,  // the text does not parse; Value unchanged
    psBelowMin = 2,    // clamped up to Min
    psAboveMax = 3,    // clamped down to Max
};

// The drag button at the right end of a KVNumberEdit.
class KVEditUpDownButton : public QWidget {
    Q_OBJECT
public:
    explicit KVEditUpDownButton(KVNumberEdit* owner);

    QString Caption() const { return caption; }
    void SetCaption(const QString& c);
    bool Pressed() const { return state == 2; }
    bool DraggingNow() const { return dragging; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    KVNumberEdit* owner;
    QString caption = "v";  // drawn in the symbol font: an up-down arrow
    int state = 0;          // 0 normal, 2 pressed
    bool dragging = false;  // the left button is held on the button
    int lastY = 0;          // pointer row at the last step, pixels
};

class KVNumberEdit : public QWidget {
    Q_OBJECT
public:
    explicit KVNumberEdit(QWidget* parent = nullptr);

    // Parses an optional sign, digits and an optional "." fraction (at least
    // one digit in all; blanks around it allowed) to a finite number.
    static bool ParseNumber(const std::string& text, double& out);
    // The automatic step of a range and the decimals it shows.
    static void AutoStepOf(double min, double max, double& step, int& decimals);
    // The text of a value: its integer part with integersOnly; otherwise the
    // fixed-point text with the given decimals, or the general text with up
    // to 15 significant digits when that is longer.
    static std::string FormatValue(double value, bool integersOnly, int decimals);

    double Value() const { return value; }
    void SetValue(double v);
    double Min() const { return minimum; }
    void SetMin(double v);
    double Max() const { return maximum; }
    void SetMax(double v);
    double Increment() const { return increment; }
    void SetIncrement(double v);
    bool AutoIncrement() const { return autoIncrement; }
    void SetAutoIncrement(bool b);
    bool IntegersOnly() const { return integersOnly; }
    void SetIntegersOnly(bool b);
    int Scale() const { return scale; }
    void SetScale(KVNumberEditScale s) { scale = s; }
    bool EditTabStop() const;
    void SetEditTabStop(bool b);
    double AutoStep() const { return autoStep; }
    int AutoDecimals() const { return autoDecimals; }
    int IncrementDecimals() const { return incrementDecimals; }
    int ParseState() const { return parseState; }
    QLineEdit* Edit() const { return edit; }
    KVEditUpDownButton* Button() const { return button; }

    // Steps the value by n steps (fine: a tenth of a step), snapping to the
    // step grid first; raises OnChange when the value changes.
    void Step(int n, bool fine);
    // Writes Value into the edit and clears the parse state.
    void UpdateText();

    KVChangeEvent OnChange;    // the user typed or stepped: the new value
    KVMouseEvent OnMouseDown;  // from the inner edit or the button (the sender)
    KVMouseEvent OnMouseUp;
    QMenu* PopupMenu = nullptr;  // shown on a right click (not owned)

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void TextChanged();
    // Return or Enter in the edit, or the focus leaving it after a change:
    // text that was clamped or does not parse is replaced by the value's, so
    // the box shows what it holds.
    void TypingDone();
    void RecomputeAutoStep();
    void SetParseState(int s);

    double value = 0.0;  // within minimum..maximum
    double minimum = 0.0;
    double maximum = 100.0;
    double increment = 1.0;      // fixed step when AutoIncrement is off
    int incrementDecimals = 1;   // decimals shown with the fixed step
    bool autoIncrement = true;   // step by the automatic step
    double autoStep = 0.0;       // 1, 2 or 5 times a power of ten, about a 140th of the range
    int autoDecimals = 1;        // decimals shown with the automatic step
    bool integersOnly = false;   // whole values only
    int scale = nscLinear;       // stored only
    QLineEdit* edit;             // the inner edit (child)
    bool updating = false;       // the control is writing the edit's text
    KVEditUpDownButton* button;  // the drag button (child)
    int parseState = psValid;
};
