#include "tests/contraptions/editors/editors_test_support.h"

#include "contraptions/mixing/gains_editor.h"
#include "forms/preset_menu_form.h"

#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <sstream>

namespace {

using ContraptionFormTest = EditorTest;

QRect Bounds(const QWidget* w) { return w->geometry(); }

// The editor's position as the state keeps it.
QPoint StatePosition(PLContraption* c)
{
    return QPoint(c->GetFormState()->GetFormLeft(), c->GetFormState()->GetFormTop());
}

std::vector<int> helpContexts;

}  // namespace

// --- bounds on the grid ---------------------------------------------------------------

TEST_F(ContraptionFormTest, BoundsSnapToTheGridInContentCoordinatesAndMarkTheDocument)
{
    TContraptionForm* form = Open(Make("MGain"));
    ASSERT_NE(form, nullptr);
    const struct {
        QRect asked, got;
    } cases[] = {
        {{23, 47, 182, 95}, {20, 40, 190, 100}},
        {{-50, -5, 10, 1}, {0, 0, 10, 10}},  // never left of or above the content's origin
        {{39, 9, 191, 100}, {30, 0, 200, 100}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Saved();
        form->SetBounds(c.asked.x(), c.asked.y(), c.asked.width(), c.asked.height());
        EXPECT_EQ(Bounds(form), c.got) << c.asked.x() << "," << c.asked.y();
        EXPECT_TRUE(document->IsModified());
    }

    // Scrolled by 7: the grid stays on the content, not on the view.
    PLContraption* far = Make("MGain");
    far->GetFormState()->SetFormPosition(0, 2000);
    Open(far);
    QCoreApplication::processEvents();
    pane->horizontalScrollBar()->setValue(7);
    ASSERT_EQ(pane->horizontalScrollBar()->value(), 7);
    form->SetBounds(23, 47, 182, 95);
    EXPECT_EQ(Bounds(form), QRect(20, 40, 190, 100));
    EXPECT_EQ(form->mapTo(pane->viewport(), QPoint(0, 0)), QPoint(13, 40));
}

TEST_F(ContraptionFormTest, EditorsAreSizedFromTheirClientAreaWithTheFrame)
{
    // Client 126 x 63 and a 3-pixel frame: 132 x 69, rounded up to 140 x 70.
    auto* gain = Open<TGainForm>(Make("MGain"));
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->size(), QSize(140, 70));
    EXPECT_EQ(gain->ClientArea()->geometry(), QRect(3, 3, 134, 64));
    // The header spans the client width; its buttons sit at its right end.
    EXPECT_EQ(gain->_PLHeaderPanel->geometry(), QRect(0, 0, 134, 17));
    EXPECT_EQ(gain->_PLHeaderControlsPanel->geometry(), QRect(134 - 56, 0, 56, 15));
    EXPECT_EQ(gain->_PLPresetButton->geometry(), QRect(5, 1, 21, 13));
    EXPECT_EQ(gain->_PLHelpButton->geometry(), QRect(26, 1, 15, 13));
    EXPECT_EQ(gain->_PLCloseButton->geometry(), QRect(41, 1, 15, 13));
    EXPECT_EQ(gain->_PLFormLabel->text(), QStringLiteral("MGain_1"));
    EXPECT_EQ(gain->_PLPresetButton->Caption(), QStringLiteral("--"));
}

// --- placement ------------------------------------------------------------------------------

TEST_F(ContraptionFormTest, EditorsFillTheFirstRowThenTheNext)
{
    const int width = 140;
    const int perRow = (Client().width() - width) / width + 1;
    std::vector<PLContraption*> gains;
    for (int i = 0; i <= perRow; ++i) {
        gains.push_back(Make("MGain"));
        Open(gains.back());
    }
    for (int i = 0; i < perRow; ++i)
        EXPECT_EQ(FormOf(gains[static_cast<std::size_t>(i)])->pos(), QPoint(i * width, 0)) << i;
    EXPECT_EQ(FormOf(gains.back())->pos(), QPoint(0, 70));
    EXPECT_EQ(StatePosition(gains.back()), QPoint(0, 70));
}

TEST_F(ContraptionFormTest, AWindowWiderThanThePaneTakesTheDiagonalOrTheOrigin)
{
    pane->resize(300, 400);
    QCoreApplication::processEvents();
    PLContraption* gain = Make("MGain");
    Open(gain);
    // Only wider: no row has room; the diagonal's first step clear of every
    // other window's top and left edges.
    PLContraption* wide = Make("P12Mixer");
    EXPECT_EQ(Open(wide)->pos(), QPoint(10, 10));

    // Wider and taller: neither search; the content origin.
    pane->resize(300, 100);
    QCoreApplication::processEvents();
    PLContraption* other = Make("P12Mixer");
    EXPECT_EQ(Open(other)->pos(), QPoint(0, 0));
}

TEST_F(ContraptionFormTest, AStoredPositionIsUsedAsItIs)
{
    PLContraption* gain = Make("MGain");
    gain->GetFormState()->SetFormPosition(53, 37);  // top, left: off the grid
    Saved();
    EXPECT_EQ(Open(gain)->pos(), QPoint(37, 53));
}

TEST_F(ContraptionFormTest, AScrolledPanePlacesOnTheFirstGridLineInView)
{
    PLContraption* far = Make("MGain");
    far->GetFormState()->SetFormPosition(900, 900);
    TContraptionForm* farForm = Open(far);
    QCoreApplication::processEvents();
    // Opening scrolled the pane to show it.
    EXPECT_TRUE(
        pane->viewport()->rect().contains(QRect(farForm->mapTo(pane->viewport(), QPoint(0, 0)), farForm->size())));
    pane->horizontalScrollBar()->setValue(7);
    pane->verticalScrollBar()->setValue(13);
    ASSERT_EQ(pane->verticalScrollBar()->value(), 13);
    // The first grid lines in view are 3 and 7 pixels in: content (10, 20).
    EXPECT_EQ(Open(Make("MGain"))->pos(), QPoint(10, 20));
}

TEST_F(ContraptionFormTest, OpeningScrollsToTheEditorWithItsLeftEdgeAndHeaderFirst)
{
    QScrollBar* h = pane->horizontalScrollBar();
    QScrollBar* v = pane->verticalScrollBar();
    const auto scroll = [&] { return QPoint(h->value(), v->value()); };
    // A gain's editor is 140 x 70. A stored place far off makes room to
    // scroll in both directions.
    PLContraption* far = Make("MGain");
    far->GetFormState()->SetFormPosition(1500, 1500);
    TContraptionForm* farForm = Open(far);
    QCoreApplication::processEvents();
    // Beyond the view's right and bottom, smaller than the view: just in.
    const QPoint farEnd = QPoint(1500 + 140, 1500 + 70) - QPoint(Client().width(), Client().height());
    EXPECT_EQ(scroll(), farEnd);
    // Before the view's left and top: its left edge and header at the
    // view's edges.
    PLContraption* near = Make("MGain");
    near->GetFormState()->SetFormPosition(200, 300);
    Open(near);
    EXPECT_EQ(scroll(), QPoint(300, 200));
    // In view: the pane stays.
    PLContraption* inView = Make("MGain");
    inView->GetFormState()->SetFormPosition(250, 400);
    Open(inView);
    EXPECT_EQ(scroll(), QPoint(300, 200));
    // The editor opened already and brought into view again (a double-click
    // on its node).
    far->ShowForm();
    EXPECT_EQ(scroll(), farEnd);
    EXPECT_EQ(pane->Content()->children().last(), farForm);

    // Wider and taller than the view, beyond it or before it: its left edge
    // and header at the view's edges, the close box reached by scrolling.
    pane->resize(100, 60);
    QCoreApplication::processEvents();
    ASSERT_LT(Client().width(), 140);
    ASSERT_LT(Client().height(), 70);
    for (PLContraption* c : {inView, far, near}) {
        c->ShowForm();
        EXPECT_EQ(scroll(), FormOf(c)->pos()) << c->GetName();
    }
}

TEST_F(ContraptionFormTest, TheHeadersButtonsStayInViewWhereThePaneShowsPartOfTheWindow)
{
    // A mixer's editor is wider than the pane: its close box, the header's
    // last button, at the right edge of the view with the caption at its
    // left, wherever the pane is scrolled or however wide it is made.
    pane->resize(300, 400);
    QCoreApplication::processEvents();
    TContraptionForm* form = Open(Make("P12Mixer"));
    QCoreApplication::processEvents();
    ASSERT_GT(form->width(), Client().width());
    QScrollBar* h = pane->horizontalScrollBar();
    const auto inView = [&](const QWidget* w) { return QRect(w->mapTo(pane->viewport(), QPoint(0, 0)), w->size()); };
    const int header = form->ClientArea()->width();
    const struct {
        const char* what;
        int paneWidth, scroll;
    } cases[] = {
        {"opened", 300, -1},           {"scrolled right", 300, 40},   {"scrolled to the end", 300, 1 << 20},
        {"the pane widened", 360, -1}, {"back to the start", 300, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pane->resize(c.paneWidth, 400);
        QCoreApplication::processEvents();
        if (c.scroll >= 0)
            h->setValue(c.scroll);
        const QRect close = inView(form->_PLCloseButton);
        EXPECT_EQ(close.right() + 1, std::min(Client().width(), inView(form->ClientArea()).right() + 1));
        EXPECT_TRUE(pane->viewport()->rect().contains(close));
        EXPECT_EQ(form->_PLHeaderControlsPanel->y(), 0);
        EXPECT_LE(form->_PLHeaderControlsPanel->geometry().right(), header - 1);
    }
    // The pane scrolled to the end shows the header's right end.
    h->setValue(h->maximum());
    EXPECT_EQ(form->_PLHeaderControlsPanel->geometry(), QRect(header - 56, 0, 56, 15));

    // Scrolled to the start, a click on the close box as shown closes it.
    h->setValue(0);
    ASSERT_LT(form->_PLHeaderControlsPanel->geometry().right(), header - 1);
    QPointer<TContraptionForm> closing(form);
    QTest::mouseClick(form->_PLCloseButton, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
}

TEST_F(ContraptionFormTest, WhereThePaneShowsANarrowStripTheCaptionEndsBeforeTheButtonsAndTheyTakeTheClicks)
{
    // Clicks go through the pane's window, which hands each to the widget
    // drawn topmost at its point, as a user's click is.
    QWindow* const window = pane->windowHandle();
    ASSERT_NE(window, nullptr);
    QScrollBar* const h = pane->horizontalScrollBar();
    const auto at = [&](const QWidget* w) { return w->mapTo(pane.get(), w->rect().center()); };
    const auto inView = [&](const QWidget* w) {
        return pane->viewport()->rect().contains(w->mapTo(pane->viewport(), w->rect().center()));
    };
    helpContexts.clear();
    PLSetHelpHandler([](int context, const char*) { helpContexts.push_back(context); });
    // Bassline editors of these names. Strip: how much of the editor the
    // pane shows at its right edge, the editor moved there (0: shown whole
    // at the view's left edge), or the editor far right and the pane
    // scrolled to show that much of it.
    const struct {
        const char* name;
        int strip;
        bool scrolled;
    } cases[] = {
        {"Bassline_1", 0, false}, {"LoopPlayer_2", 80, false},          {"DragonflyHallReverb_3", 125, true},
        {"Bassline_4", 90, true}, {"DragonflyHallReverb_5", 40, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PLContraption* contraption = document->CreateContraption("Bassline", c.name);
        ASSERT_EQ(contraption->GetName(), c.name);
        QPointer<TContraptionForm> form = Open(contraption);
        ASSERT_FALSE(form.isNull());
        QCoreApplication::processEvents();
        const int view = Client().width();
        if (c.strip == 0) {
            h->setValue(form->x());
        } else if (!c.scrolled) {
            h->setValue(0);
            form->SetBounds(view - c.strip, form->y(), form->width(), form->height());
        } else {
            form->SetBounds(1000, form->y(), form->width(), form->height());
            QCoreApplication::processEvents();
            h->setValue(1000 + c.strip - view);
        }
        QCoreApplication::processEvents();
        const int shown = view - form->mapTo(pane->viewport(), QPoint(0, 0)).x();
        if (c.strip == 0) {
            ASSERT_GE(shown, form->width());
        } else {
            ASSERT_TRUE(shown >= c.strip && shown < c.strip + TContraptionForm::GridStep) << shown;
        }

        // The caption keeps the name and ends before the buttons; shown
        // whole, it has the size its text asks for.
        QLabel* const label = form->_PLFormLabel;
        EXPECT_EQ(label->text(), QString::fromStdString(c.name));
        EXPECT_TRUE(label->width() == 0 || !label->geometry().intersects(form->_PLHeaderControlsPanel->geometry()))
            << label->width();
        if (c.strip == 0) {
            EXPECT_EQ(label->geometry(), QRect(QPoint(2, 1), label->sizeHint()));
        }

        // Each button in view is what a click at its middle reaches.
        KVFlatButton* const buttons[] = {form->_PLPresetButton, form->_PLHelpButton, form->_PLCloseButton};
        for (KVFlatButton* b : buttons) {
            if (inView(b)) {
                EXPECT_EQ(pane->childAt(at(b)), b) << b->Caption().toStdString();
            }
        }
        ASSERT_TRUE(inView(form->_PLPresetButton));
        ASSERT_TRUE(inView(form->_PLHelpButton));

        // The help button shows the help; pressed and dragged off, it
        // neither shows it nor moves the window.
        const QPoint place = form->pos();
        helpContexts.clear();
        QTest::mouseClick(window, Qt::LeftButton, {}, at(form->_PLHelpButton));
        EXPECT_EQ(helpContexts.size(), 1u);
        QTest::mousePress(window, Qt::LeftButton, {}, at(form->_PLHelpButton));
        QTest::mouseMove(window, at(form->_PLHelpButton) - QPoint(20, 0));
        QTest::mouseMove(window, at(form->_PLHelpButton) - QPoint(40, 0));
        QTest::mouseRelease(window, Qt::LeftButton, {}, at(form->_PLHelpButton) - QPoint(40, 0));
        EXPECT_EQ(helpContexts.size(), 1u);
        EXPECT_EQ(form->pos(), place);

        // The preset button opens the preset menu.
        bool menuShown = false;
        QTimer::singleShot(0, form, [&] {
            menuShown = PresetMenuForm && PresetMenuForm->isVisible();
            if (PresetMenuForm)
                PresetMenuForm->hide();
        });
        QTest::mousePress(window, Qt::LeftButton, {}, at(form->_PLPresetButton));
        QTest::mouseRelease(window, Qt::LeftButton, {}, at(form->_PLPresetButton));
        EXPECT_TRUE(menuShown);
        EXPECT_EQ(form->pos(), place);

        // The close box, where in view, closes the editor.
        if (inView(form->_PLCloseButton)) {
            QTest::mouseClick(window, Qt::LeftButton, {}, at(form->_PLCloseButton));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(form.isNull());
        }
        delete form.data();
    }
    PLSetHelpHandler(nullptr);
}

TEST_F(ContraptionFormTest, ClosingAndReopeningRestoresThePlace)
{
    PLContraption* first = Make("MGain");
    PLContraption* second = Make("MGain");
    Open(first);
    TContraptionForm* form = Open(second);
    ASSERT_EQ(form->pos(), QPoint(140, 0));
    form->SetBounds(200, 150, form->width(), form->height());
    Saved();

    QPointer<TContraptionForm> closing(form);
    form->_PLCloseButton->OnClick(form->_PLCloseButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());  // closing frees the window
    EXPECT_EQ(second->GetFormState()->GetForm(), nullptr);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(StatePosition(second), QPoint(200, 150));
    EXPECT_EQ(std::count(TContraptionForm::OpenContraptionForms().begin(),
                         TContraptionForm::OpenContraptionForms().end(), form),
              0);

    EXPECT_EQ(Open(second)->pos(), QPoint(200, 150));
}

TEST_F(ContraptionFormTest, ADocumentSavedWithAnEditorOpenReopensItThere)
{
    PLContraption* gain = Make("MGain");
    PLContraption* closed = Make("Crossfader");
    TContraptionForm* form = Open(gain);
    form->SetBounds(70, 30, form->width(), form->height());
    Open(closed)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QPoint closedAt = StatePosition(closed);

    std::ostringstream record;
    gain->GetFormState()->Write(record);
    EXPECT_EQ(record.str(), "{ 0 0 T Z Z 30 70 Z Z Z Z  }");
    const std::string text = document->WriteText();

    bool cleared = false;
    ASSERT_TRUE(document->ReadText(text, cleared));
    ASSERT_EQ(document->GetContraptionCount(), 2);
    PLContraption* reread = document->GetContraption(0);
    TContraptionForm* reopened = FormOf(reread);
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->isVisible());
    EXPECT_EQ(reopened->pos(), QPoint(70, 30));
    EXPECT_EQ(reopened->parentWidget(), pane->Content());
    // The closed one stays closed, keeping its place for the next opening.
    EXPECT_EQ(FormOf(document->GetContraption(1)), nullptr);
    EXPECT_EQ(StatePosition(document->GetContraption(1)), closedAt);
}

TEST_F(ContraptionFormTest, WithoutAPaneAnEditorIsMadeButNotShown)
{
    TContraptionForm::SetPropertiesPane(nullptr);
    PLContraption* gain = Make("MGain");
    TContraptionForm* form = Open(gain);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isVisible());
    delete form;
    // Never placed: the state keeps "never placed".
    EXPECT_EQ(StatePosition(gain), QPoint(-1, -1));
}

// --- header drag, raising -------------------------------------------------------------------

TEST_F(ContraptionFormTest, TheHeaderDragsInGridStepsKeepingTheResidue)
{
    TContraptionForm* form = Open(Make("MGain"));
    form->SetBounds(100, 100, form->width(), form->height());
    QWidget* header = form->_PLHeaderPanel;
    Press(header, QPoint(50, 5));
    Move(header, QPoint(59, 5));  // 9: nothing
    EXPECT_EQ(form->pos(), QPoint(100, 100));
    Move(header, QPoint(60, 5));  // 10 in all: one step right, none down
    EXPECT_EQ(form->pos(), QPoint(110, 100));
    // The window moved under the pointer: the same screen point is now 10
    // pixels further left in the header.
    Move(header, QPoint(50 - 15, 5));  // -15: one step left, -5 kept
    EXPECT_EQ(form->pos(), QPoint(100, 100));
    // After that step the pointer stands at 45 in the header; 5 further
    // left, the kept -5 makes -10.
    Move(header, QPoint(40, 5));
    EXPECT_EQ(form->pos(), QPoint(90, 100));
    Release(header, QPoint(40, 5));
    Move(header, QPoint(0, 5), Qt::NoButton);  // no button held: no drag
    EXPECT_EQ(form->pos(), QPoint(90, 100));
}

TEST_F(ContraptionFormTest, DraggingInAPaneScrolledOffTheGridStillMoves)
{
    PLContraption* far = Make("MGain");
    far->GetFormState()->SetFormPosition(900, 900);
    Open(far);
    TContraptionForm* form = Open(Make("MGain"));
    form->SetBounds(100, 100, form->width(), form->height());
    QCoreApplication::processEvents();
    pane->horizontalScrollBar()->setValue(7);
    QWidget* label = form->_PLFormLabel;  // the label drags as the header does
    Press(label, QPoint(5, 5));
    for (int step = 1; step <= 3; ++step) {
        Move(label, QPoint(15, 5));  // 10 right each time, measured where the window now is
        EXPECT_EQ(form->pos(), QPoint(100 + 10 * step, 100)) << step;
        Move(label, QPoint(5, 5), Qt::LeftButton);
    }
    Release(label, QPoint(5, 5));
}

TEST_F(ContraptionFormTest, APressInAnEditorRaisesItAboveTheOthers)
{
    auto* lower = Open<TGainForm>(Make("MGain"));
    auto* upper = Open<TGainForm>(Make("MGain"));
    ASSERT_EQ(pane->Content()->children().last(), upper);
    Press(lower->GainKnob, QPoint(5, 5), Qt::MiddleButton);
    EXPECT_EQ(pane->Content()->children().last(), lower);
    Press(upper->_PLHeaderPanel, QPoint(5, 5));
    Release(upper->_PLHeaderPanel, QPoint(5, 5));
    EXPECT_EQ(pane->Content()->children().last(), upper);
}

// --- help, destruction, the window without a contraption --------------------------------------------

TEST_F(ContraptionFormTest, TheHelpButtonShowsTheTypesTopic)
{
    helpContexts.clear();
    PLSetHelpHandler([](int context, const char*) { helpContexts.push_back(context); });
    auto* gain = Open<TGainForm>(Make("MGain"));
    QTest::mouseClick(gain->_PLHelpButton, Qt::LeftButton, {}, QPoint(7, 6));
    PLSetHelpHandler(nullptr);
    EXPECT_EQ(helpContexts, std::vector<int>{1029});
}

TEST_F(ContraptionFormTest, DeletingTheContraptionClosesItsEditor)
{
    PLContraption* gain = Make("MGain");
    QPointer<TContraptionForm> form = Open(gain);
    ASSERT_FALSE(form.isNull());
    const auto before = TContraptionForm::OpenContraptionForms().size();
    document->DeleteContraption(gain);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(TContraptionForm::OpenContraptionForms().size(), before - 1);
}

TEST_F(ContraptionFormTest, AWindowWithoutAContraptionSaysSo)
{
    QString caption, text;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            caption = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    const auto before = TContraptionForm::OpenContraptionForms().size();
    TContraptionForm orphan(nullptr);
    EXPECT_EQ(caption, QStringLiteral("Bug Report Time!"));
    EXPECT_EQ(text, QStringLiteral("A contraption form has been created without an associated contraption."));
    EXPECT_EQ(orphan.GetContraption(), nullptr);
    EXPECT_EQ(orphan.ValueHint(), nullptr);
    EXPECT_EQ(TContraptionForm::OpenContraptionForms().size(), before);
}
