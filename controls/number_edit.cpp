/*
 * Implements a numeric entry box. Static helpers parse typed text, derive an automatic step from
 * the range and format the value. The control keeps value within minimum..maximum and the inner
 * QLineEdit's text in step with it. Key presses pass through the event filter, which drops
 * characters that cannot be typed and turns Up and Down into steps. Text changes then reach
 * TextChanged, which parses, clamps, records the parse state shown in the strip and raises
 * OnChange. The drag button calls Step as the pointer moves. UpdateText raises the updating flag
 * so that its own setText is not parsed again.
 */
#include "controls/number_edit.h"

#include "controls/canvas.h"

#include <QContextMenuEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

// ---- value logic -----------------------------------------------------------

bool KVNumberEdit::ParseNumber(const std::string& text, double& out)
{
    // n becomes the end of the text once trailing blanks are trimmed.
    std::size_t i = 0, n = text.size();
    auto blank = [](char ch) {
        return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
    };
    while (i < n && blank(text[i]))
        ++i;
    while (n > i && blank(text[n - 1]))
        --n;
    bool negative = false;
    // One sign is taken off here and applied after conversion, because std::from_chars accepts no
    // leading "+".
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    std::size_t digits = 0;
    // Digits are counted on both sides of the point. So "5." and ".5" pass, while "." alone has no
    // digit and fails.
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    // Leftover text fails the parse, as in "1e5", "1.2.3" or "1 2".
    if (digits == 0 || i != n)
        return false;
    double v = 0.0;
    const auto r = std::from_chars(text.data() + start, text.data() + n, v, std::chars_format::fixed);
    // The conversion must consume every character and give a finite number. A number too large for
    // a double fails here.
    if (r.ec != std::errc() || r.ptr != text.data() + n || !std::isfinite(v))
        return false;
    out = negative ? -v : v;
    return true;
}

void KVNumberEdit::AutoStepOf(double min, double max, double& step, int& decimals)
{
    // The range is split into 140 parts.
    const double s = (max - min) / 140;
    step = s;
    // An empty, reversed or non-finite range leaves step as that raw quotient, which is zero,
    // negative or non-finite, and leaves decimals untouched.
    if (!(s > 0) || !std::isfinite(s))
        return;
    decimals = 1;
    // Rounds the scaled step up to 0.2, 0.5 or 1 of its decade.
    auto pick = [](double d) { return d >= 0.5 ? 1.0 : d >= 0.2 ? 0.5 : 0.2; };
    // Divides by rising powers of ten until the quotient is at most 1. For a range of 0..1000, s
    // is about 7.14; at k = 1, d is about 0.714, so the step is 10.
    if (s > 1) {
        for (int k = 0; k <= 330; ++k) {
            const double p = std::pow(10.0, k);
            const double d = s / p;
            if (d <= 1) {
                step = pick(d) * p;
                return;
            }
        }
    } else {
        // Multiplies by rising powers of ten until the product reaches 0.1. For 0..10, s is about
        // 0.0714; at k = 1, d is about 0.714, so the step is 0.1 and decimals = 2 - 1 + 1 = 2. For
        // 0..3, d is about 0.214, so the step is 0.02 with 3 decimals.
        for (int k = 0; k <= 330; ++k) {
            const double p = std::pow(10.0, k);
            const double d = s * p;
            if (d >= 0.1) {
                decimals = 1 + k;
                step = pick(d) / p;
                if (d >= 0.5)
                    decimals -= 1;
                decimals += 1;
                return;
            }
        }
    }
}

std::string KVNumberEdit::FormatValue(double value, bool integersOnly, int decimals)
{
    // On any conversion error the result is an empty string.
    char buf[400];
    if (integersOnly) {
        double whole = std::trunc(value);
        // trunc(-0.7) gives -0.0, which compares equal to 0; assigning 0 makes the text "0".
        if (whole == 0)
            whole = 0;  // no "-0"
        const auto r = std::to_chars(buf, buf + sizeof buf, whole, std::chars_format::fixed, 0);
        return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
    }
    const auto f = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string fixed = f.ec == std::errc() ? std::string(buf, f.ptr) : std::string();
    const auto g = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string general = g.ec == std::errc() ? std::string(buf, g.ptr) : std::string();
    // The longer text wins. For 2.5 with 2 decimals, "2.50" beats "2.5". For 0.001 with 2
    // decimals, "0.001" beats "0.00", so small values do not read as zero.
    return general.size() > fixed.size() ? general : fixed;
}

// ---- the control -----------------------------------------------------------

KVNumberEdit::KVNumberEdit(QWidget* parent)
    : QWidget(parent), edit(new QLineEdit(this)), button(new KVEditUpDownButton(this))
{
    setFixedHeight(21);
    edit->setFrame(false);
    // With click focus only, Tab skips the edit until SetEditTabStop(true).
    edit->setFocusPolicy(Qt::ClickFocus);
    // Routes the edit's keys, clicks and context menu through eventFilter.
    edit->installEventFilter(this);
    // Focusing the control focuses the edit; the drag button relies on this.
    setFocusProxy(edit);
    connect(edit, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    connect(edit, &QLineEdit::editingFinished, this, [this] { TypingDone(); });
    // Must come before UpdateText, which reads autoDecimals. The default 0..100 range gives a step
    // of 1 with 1 decimal, so the text starts as "0.0".
    RecomputeAutoStep();
    UpdateText();
}

void KVNumberEdit::RecomputeAutoStep() { AutoStepOf(minimum, maximum, autoStep, autoDecimals); }

void KVNumberEdit::SetValue(double v)
{
    // NaN would fail both range tests, so it is dropped here. Setting the value in code never
    // raises OnChange.
    if (std::isnan(v))
        return;
    if (v > maximum)
        v = maximum;
    else if (v < minimum)
        v = minimum;
    if (v == value)
        return;
    value = v;
    UpdateText();
}

void KVNumberEdit::SetMin(double v)
{
    if (v == minimum)
        return;
    // Keeps minimum <= maximum by pushing the maximum up with it.
    if (v > maximum)
        maximum = v;
    // The value is clamped into the new range and shown, without OnChange.
    if (value < v) {
        value = v;
        UpdateText();
    }
    minimum = v;
    RecomputeAutoStep();
}

void KVNumberEdit::SetMax(double v)
{
    if (v == maximum)
        return;
    if (minimum > v)
        minimum = v;
    // Mirrors SetMin: the value is pulled down into the range and shown, without OnChange.
    if (value > v) {
        value = v;
        UpdateText();
    }
    maximum = v;
    RecomputeAutoStep();
}

void KVNumberEdit::SetIncrement(double v)
{
    if (v == increment)
        return;
    increment = v;
    // Whole steps show one decimal, fractional ones as many as they need.
    incrementDecimals = 1;
    // Finds the fewest decimals, up to 15, at which v is whole within a relative 1e-9. 0.25 needs
    // 2; 1/3 never becomes whole and keeps 15.
    if (std::isfinite(v) && v != std::floor(v)) {
        for (int k = 1; k <= 15; ++k) {
            const double x = v * std::pow(10.0, k);
            if (std::fabs(x - std::round(x)) <= 1e-9 * std::max(1.0, std::fabs(x))) {
                incrementDecimals = k;
                break;
            }
            incrementDecimals = k;
        }
    }
}

void KVNumberEdit::SetAutoIncrement(bool b) { autoIncrement = b; }

void KVNumberEdit::SetIntegersOnly(bool b)
{
    if (b == integersOnly)
        return;
    integersOnly = b;
    // floor, not trunc, so -2.5 becomes -3. The text is rewritten even when the value is already
    // whole.
    if (b)
        value = std::floor(value);
    UpdateText();
}

// Strong focus lets Tab reach the edit.
bool KVNumberEdit::EditTabStop() const { return edit->focusPolicy() == Qt::StrongFocus; }

void KVNumberEdit::SetEditTabStop(bool b) { edit->setFocusPolicy(b ? Qt::StrongFocus : Qt::ClickFocus); }

void KVNumberEdit::UpdateText()
{
    // setText emits textChanged at once; the flag makes TextChanged ignore that text.
    updating = true;
    // Decimals follow whichever step Step would use.
    const int p = autoIncrement ? autoDecimals : incrementDecimals;
    edit->setText(QString::fromStdString(FormatValue(value, integersOnly, p)));
    updating = false;
    // The control's own text is always valid, so the strip is cleared.
    parseState = psValid;
    update();
}

void KVNumberEdit::SetParseState(int s)
{
    // Repaints only on a real change of state.
    if (s == parseState)
        return;
    parseState = s;
    update();
}

void KVNumberEdit::TextChanged()
{
    if (updating)
        return;
    double v = 0.0;
    const std::string text = edit->text().toStdString();
    // A whole-number edit takes no fraction, typed or pasted.
    if (!ParseNumber(text, v) || (integersOnly && text.find('.') != std::string::npos)) {
        SetParseState(psNotANumber);
        return;
    }
    int state = psValid;
    // Out-of-range text is clamped but left as typed. With a range of 0..100, typing "150" sets
    // the value to 100, marks the strip with a plus, and keeps "150" until TypingDone.
    if (v > maximum) {
        v = maximum;
        state = psAboveMax;
    } else if (v < minimum) {
        v = minimum;
        state = psBelowMin;
    }
    SetParseState(state);
    // OnChange fires only when the stored value actually moves.
    if (v != value) {
        value = v;
        if (OnChange)
            OnChange(this, value);
    }
}

void KVNumberEdit::TypingDone()
{
    // A clamped number, or text that is none, gives way to the value.
    if (parseState != psValid)
        UpdateText();
}

void KVNumberEdit::Step(int n, bool fine)
{
    // A fine step is a tenth of the normal one.
    double i = autoIncrement ? autoStep : increment;
    if (fine)
        i *= 0.1;
    // In whole-number mode, steps from -1 to 1 become -1 or 1. A zero step therefore becomes 1.
    if (integersOnly) {
        if (i >= -1 && i < 0)
            i = -1;
        else if (i >= 0 && i <= 1)
            i = 1;
    }
    // No step (an empty range) steps nowhere.
    if (i == 0 || !std::isfinite(i))
        return;
    // Snaps to the nearest multiple of the step, ties going down, before moving n steps. With step
    // 0.5 and value 1.3: f = 1.0, and 0.3 > 0.25 gives 1.5, so one step reaches 2.0.
    const double e = std::fabs(i);
    const double f = e * std::floor(value / e);
    const double snapped = value - f <= e / 2 ? f : f + e;
    double g = snapped + n * i;
    if (integersOnly)
        g = std::floor(g);
    if (g > maximum)
        g = maximum;
    else if (g < minimum)
        g = minimum;
    if (g == value)
        return;
    value = g;
    UpdateText();
    // Selecting all lets the next digit typed replace the stepped text.
    edit->selectAll();
    if (OnChange)
        OnChange(this, value);
}

void KVNumberEdit::resizeEvent(QResizeEvent*)
{
    const int cw = width(), ch = height();
    // The edit takes all but the right 23 pixels: a 10-pixel strip, then the 13-pixel button.
    edit->setGeometry(1, 1, std::max(cw - 23, 0), std::max(ch - 1, 0));
    button->setGeometry(cw - 13, 0, 13, ch);
}

void KVNumberEdit::paintEvent(QPaintEvent*)
{
    KVCanvas c(this, palette(), font());
    const int cw = width(), ch = height();
    // The panel: face and a raised bevel.
    c.FillRect(0, 0, cw, ch, c.Sys(KVSysColor::BtnFace));
    // Highlight on the left and top, shadow on the right and bottom, so the panel looks raised.
    c.SetPenColor(KVSysColor::BtnHighlight);
    c.MoveTo(0, ch - 1);
    c.LineTo(0, 0);
    c.LineTo(cw - 1, 0);
    c.SetPenColor(KVSysColor::BtnShadow);
    c.LineTo(cw - 1, ch - 1);
    c.LineTo(-1, ch - 1);

    // The strip between the edit and the button.
    const int left = cw - 23, right = cw - 13;
    c.FillRect(left, 0, right, ch, c.Sys(KVSysColor::Window));
    const int cx = left + (right - left) / 2, cy = ch / 2;
    // Marks are red while the control is enabled and gray otherwise.
    c.SetPenColor(isEnabled() ? QColor(255, 0, 0) : c.Sys(KVSysColor::GrayText));
    switch (parseState) {
    // A two-pixel-wide cross for text that is not a number, a minus for below Min, a plus for
    // above Max; a valid state draws nothing.
    case psNotANumber:
        c.SetPenWidth(1);
        c.Line(cx - 3, cy - 2, cx + 2, cy + 3);
        c.Line(cx - 2, cy - 2, cx + 3, cy + 3);
        c.Line(cx - 3, cy + 2, cx + 2, cy - 3);
        c.Line(cx - 2, cy + 2, cx + 3, cy - 3);
        break;
    case psBelowMin:
        c.SetPenWidth(2);
        c.Line(cx - 2, cy, cx + 2, cy);
        break;
    case psAboveMax:
        c.SetPenWidth(2);
        c.Line(cx - 2, cy, cx + 2, cy);
        c.Line(cx, cy - 2, cx, cy + 2);
        break;
    default: break;
    }
}

void KVNumberEdit::mousePressEvent(QMouseEvent* e)
{
    // A click on the panel's own area goes to the edit.
    if (isEnabled()) {
        // Clicking the panel throws away unparsed or clamped text before focusing the edit.
        UpdateText();
        edit->setFocus(Qt::MouseFocusReason);
    }
    e->accept();
}

void KVNumberEdit::changeEvent(QEvent* e)
{
    // The strip's mark colour depends on the enabled state, so it is repainted.
    if (e->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(e);
}

void KVNumberEdit::contextMenuEvent(QContextMenuEvent* e)
{
    // Without a menu, the event is ignored so the parent can handle it.
    if (PopupMenu)
        KVShowPopupMenu(PopupMenu, e->globalPos());
    else
        e->ignore();
}

bool KVNumberEdit::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != edit)
        return QWidget::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
            // While the text is invalid or clamped, the first Up or Down only restores the value's
            // text; later presses step. Ctrl gives a fine step. Returning true keeps the edit from
            // moving its cursor.
            if (parseState != psValid)
                UpdateText();
            else
                Step(k->key() == Qt::Key_Up ? 1 : -1, k->modifiers().testFlag(Qt::ControlModifier));
            return true;
        }
        // Only digits, the point and, for a range below zero, the signs can be typed.
        for (const QChar ch : k->text()) {
            // Keys with no printable text, such as Backspace or the arrows, always pass.
            if (!ch.isPrint())
                continue;
            const bool allowed = ch.isDigit() && ch.unicode() < 128 ? true
                : ch == QLatin1Char('.')                            ? !integersOnly
                : ch == QLatin1Char('+') || ch == QLatin1Char('-')  ? minimum < 0
                                                                    : false;
            // One disallowed character drops the whole key press.
            if (!allowed)
                return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Picks the handler by event type; the sender is the edit, with coordinates in its own
        // pixels.
        const KVMouseEvent& handler = e->type() == QEvent::MouseButtonPress ? OnMouseDown : OnMouseUp;
        if (handler) {
            const QPoint p = m->position().toPoint();
            handler(edit, m->button(), m->modifiers(), p.x(), p.y());
        }
        // Returning false lets the edit still handle the click itself.
        return false;
    }
    case QEvent::ContextMenu:
        // A set menu replaces the edit's own context menu; otherwise the edit shows its default.
        if (PopupMenu) {
            KVShowPopupMenu(PopupMenu, static_cast<QContextMenuEvent*>(e)->globalPos());
            return true;
        }
        return false;
    default: return false;
    }
}

// ---- the drag button -------------------------------------------------------

KVEditUpDownButton::KVEditUpDownButton(KVNumberEdit* owner_) : QWidget(owner_), owner(owner_)
{
    // In this font the default caption "v" is an up-down arrow.
    QFont f("Marlett");
    f.setPointSize(8);
    setFont(f);
    // paintEvent fills every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void KVEditUpDownButton::SetCaption(const QString& c)
{
    if (c == caption)
        return;
    caption = c;
    update();
}

void KVEditUpDownButton::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(e);
}

void KVEditUpDownButton::paintEvent(QPaintEvent*)
{
    KVCanvas c(this, palette(), font());
    const int w = width(), h = height();
    c.FillRect(0, 0, w, h, c.Sys(KVSysColor::BtnFace));
    // Edges by side: left and top take the first colour, right and bottom the second.
    auto leftTop = [&](int l, int t, int r, int b, KVSysColor colour) {
        c.SetPenColor(colour);
        c.MoveTo(l, b - 1);
        c.LineTo(l, t);
        c.LineTo(r, t);
    };
    auto rightBottom = [&](int l, int t, int r, int b, KVSysColor colour) {
        c.SetPenColor(colour);
        c.MoveTo(l, b - 1);
        c.LineTo(r - 1, b - 1);
        c.LineTo(r - 1, t - 1);
    };
    int l = 0, t = 0, r = w, b = h;
    // Pressed: a flat shadow on the left and top. Otherwise: a dark outer right and bottom, then a
    // highlighted inner left and top. Both end with a shadowed inner right and bottom.
    if (Pressed()) {
        leftTop(l, t, r, b, KVSysColor::BtnShadow);
    } else {
        rightBottom(l, t, r, b, KVSysColor::DkShadow3D);
        ++l, ++t, --r, --b;
        leftTop(l, t, r, b, KVSysColor::BtnHighlight);
    }
    rightBottom(l, t, r, b, KVSysColor::BtnShadow);

    QRect text = rect().adjusted(2, 2, -2, -2);
    if (Pressed())
        text.translate(1, 1);
    auto draw = [&](const QRect& box, const QColor& colour) {
        QPainter& p = c.Painter();
        // Text is drawn when the font resolves to its own family, or when the caption is not "v".
        // Only the "v" arrow has a drawn replacement.
        if (QFontInfo(font()).family() == font().family() || caption != QStringLiteral("v")) {
            p.setPen(colour);
            p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, caption);
            return;
        }
        // Without the symbol font, its up-down arrow is drawn as two triangles.
        const int cx = box.center().x(), cy = box.center().y();
        // Two triangles 7 pixels wide, with tips 5 pixels above and below the centre and bases 1
        // pixel from it.
        const QPoint up[3] = {{cx - 3, cy - 1}, {cx + 4, cy - 1}, {cx, cy - 5}};
        const QPoint down[3] = {{cx - 3, cy + 1}, {cx + 4, cy + 1}, {cx, cy + 5}};
        c.SetBrushColor(colour);
        c.FillPolygon(up, 3);
        c.FillPolygon(down, 3);
    };
    if (isEnabled()) {
        draw(text, c.Sys(KVSysColor::BtnText));
    } else {
        // Disabled: a highlight copy offset by one pixel under a shadow copy gives an etched look.
        draw(text.translated(1, 1), c.Sys(KVSysColor::BtnHighlight));
        draw(text, c.Sys(KVSysColor::BtnShadow));
    }
}

void KVEditUpDownButton::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    // OnMouseDown fires for any button, even while disabled.
    if (owner->OnMouseDown)
        owner->OnMouseDown(this, e->button(), e->modifiers(), p.x(), p.y());
    if (e->button() != Qt::LeftButton || !isEnabled())
        return;
    // The override cursor is pushed only once per drag, matching the single restore on release.
    if (!dragging)
        QGuiApplication::setOverrideCursor(Qt::SizeVerCursor);
    dragging = true;
    lastY = p.y();
    state = 2;
    update();
    // Invalid text is replaced before dragging starts; focusing the owner focuses its edit through
    // the focus proxy.
    owner->UpdateText();
    owner->setFocus(Qt::MouseFocusReason);
}

void KVEditUpDownButton::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging)
        return;
    const int y = e->position().toPoint().y();
    if (y != lastY) {
        // Each pixel moved up is one step up. Moving from row 40 to row 37 calls Step(3).
        owner->Step(lastY - y, e->modifiers().testFlag(Qt::ControlModifier));
        lastY = y;
    }
}

void KVEditUpDownButton::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (owner->OnMouseUp)
        owner->OnMouseUp(this, e->button(), e->modifiers(), p.x(), p.y());
    if (!isEnabled())
        return;
    // Restores the cursor only if a drag pushed it.
    if (dragging)
        QGuiApplication::restoreOverrideCursor();
    dragging = false;
    state = 0;
    update();
    owner->Edit()->setFocus(Qt::MouseFocusReason);
}
