/*
 * Tests the application object: its name, font and number format, and that an exception thrown
 * from an event handler is caught and shown while later events are still delivered. Thrower
 * supplies the throwing handler; the tests read what was shown through PLExceptionRecorder's texts
 * or, in the last test, through the message box that WhenModal catches.
 */
#include "tests/forms/forms_test_support.h"

#include <QFont>
#include <QMessageBox>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Throws from its event handler, as a command handler whose device fails.
class Thrower : public QObject {
public:
    int handled = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            ++handled;
            // User events are counted and then throw a standard exception, whose message is what
            // gets shown.
            throw std::runtime_error("Wave output device error");
        }
        // A value that is not a standard exception; the second test expects it to be shown as
        // "Unknown exception".
        if (e->type() == QEvent::Type(QEvent::User + 1))
            throw 42;
        // Any other event goes to QObject's own handling.
        return QObject::event(e);
    }
};

}  // namespace

TEST(PLApplication, SetsTitleFontAndANumberFormatWithAPoint)
{
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Ulmatra"));
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(QApplication::font().pointSize(), 8);
    // The environment asked for another number format; the application
    // object took it, and it was set back after.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    // With LC_NUMERIC at "C", printf writes a point: 97.5 with "%.2f" gives "97.50".
    std::snprintf(text, sizeof text, "%.2f", 97.5);
    EXPECT_STREQ(text, "97.50");
    EXPECT_EQ(QLocale().toString(97.5), QStringLiteral("97.5"));
}

TEST(PLApplication, AnExceptionFromAHandlerIsShownAndTheProgramGoesOn)
{
    PLExceptionRecorder recorder;
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(QEvent::User + 1)));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // Delivers the three posted events in order: a standard exception, then 42, then a standard
    // exception again.
    QCoreApplication::sendPostedEvents(&thrower);
    // Only the two User events are counted; the User + 1 event throws before any count.
    EXPECT_EQ(thrower.handled, 2);  // the event after each exception was still delivered
    EXPECT_EQ(recorder.Texts(),
              QStringList({QStringLiteral("Wave output device error"), QStringLiteral("Unknown exception"),
                           QStringLiteral("Wave output device error")}));

    // Returns false when the callable throws and true when it returns normally.
    EXPECT_FALSE(PLRunShowingExceptions([] { throw std::invalid_argument("Can't open AVI"); }));
    EXPECT_TRUE(PLRunShowingExceptions([] {}));
    EXPECT_EQ(recorder.Texts().last(), QStringLiteral("Can't open AVI"));
}

TEST(PLApplication, TheExceptionDisplayIsAMessageBoxCaptionedUlmatra)
{
    QString caption;
    QString text;
    // Runs once the message box is modal; it reads the box and accepts it so that sendEvent can
    // return.
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        box->accept();
    });
    Thrower thrower;
    QEvent event(QEvent::User);
    // The handler's exception is shown, and sendEvent then reports the event as not handled.
    EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
    EXPECT_EQ(caption, QStringLiteral("Ulmatra"));
    EXPECT_EQ(text, QStringLiteral("Wave output device error"));
    // Accepting the box leaves no modal widget open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
