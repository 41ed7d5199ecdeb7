#include "soundfile/ui/progress_form.h"

#include "forms/form_support.h"
#include "forms/server_focus.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWindow>

TProgressForm* ProgressForm = nullptr;

namespace {

// Ends a loop when its window is exposed.
class ExposeWatch : public QObject {
public:
    ExposeWatch(QWindow* w, QEventLoop& l) : window(w), loop(l) { window->installEventFilter(this); }
    ~ExposeWatch() override
    {
        if (window)
            window->removeEventFilter(this);
    }
    ExposeWatch(const ExposeWatch&) = delete;
    ExposeWatch& operator=(const ExposeWatch&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Expose)
            loop.quit();  // (the window takes the event before the loop ends)
        return QObject::eventFilter(watched, e);
    }

private:
    QPointer<QWindow> window;
    QEventLoop& loop;
};

}  // namespace

TProgressForm::TProgressForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    if (!ProgressForm)
        ProgressForm = this;
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowModality(Qt::ApplicationModal);
    setFont(PLFormFont());
    setFixedSize(ClientWidth, ClientHeight);

    Animate1 = new TAnimate(this);
    Animate1->BeginLoading();
    Animate1->setGeometry(15, 15, 256, 32);
    Animate1->SetRepetitions(0);
    Animate1->SetStopFrame(27);
    Animate1->Loaded();
    Label1 = new QLabel(this);
    Label1->setGeometry(12, 62, 350, 13);
    Label2 = new QLabel(this);
    Label2->setGeometry(11, 78, 350, 13);
    ProgressBarPanel = new QFrame(this);
    ProgressBarPanel->setGeometry(11, 102, 285, 13);
    ProgressBarPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ProgressBarPanel->setLineWidth(1);
    PaintBox1 = new PLPaintBox(ProgressBarPanel);
    PaintBox1->setGeometry(1, 1, 283, 11);
    PaintBox1->OnPaint = [this](QPainter& p) { PaintBox1Paint(p); };
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setGeometry(303, 102, 61, 23);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    PLCentreOnScreen(*this);
}

TProgressForm::~TProgressForm()
{
    if (ProgressForm == this)
        ProgressForm = nullptr;
}

int TProgressForm::CellCount(int width, float value)
{
    int n = 0;
    while (static_cast<float>(n) < static_cast<float>(width / CellPitch) * value)
        ++n;
    return n;
}

void TProgressForm::Start()
{
    fraction = 0.0f;
    cancelled = false;
    show();
    WaitUntilShown();
    repaint();
    Animate1->SetResourceName(QStringLiteral("FileGenerationAvi"));
    Animate1->SetActive(true);
}

// A window shown is put on the screen by the window system later. This
// window, modal, asks to become active once it is there; hidden again
// before that (a short export), the late arrival still makes it the
// program's active window while the window manager leaves the keyboard with
// the main window, and every key would go nowhere. So the work begins only
// once the window is on the screen, where it can also be drawn.
void TProgressForm::WaitUntilShown()
{
    const QPointer<QWindow> w = windowHandle();
    const QDeadlineTimer deadline(ShowWait);
    while (w && isVisible() && !w->isExposed() && !deadline.hasExpired()) {
        QEventLoop loop;
        const ExposeWatch watch(w, loop);
        QTimer::singleShot(deadline.remainingTime(), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void TProgressForm::SetProgress(float value)
{
    fraction = value;
    if (isVisible()) {
        PaintBox1->repaint();
        if (fraction >= 1.0f)
            Animate1->SetActive(false);
    }
}

void TProgressForm::Finish()
{
    Animate1->SetActive(false);
    hide();
    PLReturnKeysFromHiddenWindow(*this);
}

void TProgressForm::Button1Click() { cancelled = true; }

void TProgressForm::closeEvent(QCloseEvent* e)
{
    cancelled = true;
    e->ignore();
}

void TProgressForm::reject() { cancelled = true; }

void TProgressForm::PaintBox1Paint(QPainter& painter)
{
    const QColor highlight = palette().color(QPalette::Highlight);
    const int cells = CellCount(PaintBox1->width(), fraction);
    for (int i = 0; i < cells; ++i)
        painter.fillRect(1 + i * CellPitch, 1, CellWidth, PaintBox1->height() - 2, highlight);
}
