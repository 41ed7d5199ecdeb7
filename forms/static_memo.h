// The read-only text of the program's small dialogs: borderless, in the
// button face colour, with the arrow cursor and out of the tab order. It
// never keeps the focus: a click or the focus sends it on to the dialog's
// button, so its text is never edited or selected.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>

class PLStaticMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PLStaticMemo(const QStringList& lines, QWidget* parent = nullptr);

    // The widget that takes the focus in its place.
    void SetFocusTarget(QWidget* target) { focusTarget = target; }
    QStringList Lines() const;
    void SetLines(const QStringList& lines);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void PassFocus();

    QPointer<QWidget> focusTarget;
};
