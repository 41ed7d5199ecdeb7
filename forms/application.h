// The program's application object: the product's name and version, the
// application font, numbers written with "." whatever the locale, and the
// exception display that keeps an exception from crossing the event loop.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

#include <functional>

// The caption of the program's message boxes and its application title.
inline constexpr const char* PLProductName = "Ulmatra";
// The version line of the splash and the about box.
inline constexpr const char* PLVersionText = "Version 0.8b3";

// Sets what the program's application object sets when it is made: the
// application title, the program icon, the application font ("MS Sans
// Serif" 8 pt, with the nearest installed family standing in) and the C
// number format (LC_NUMERIC and Qt's default locale), which the application
// object's constructor takes from the system; and where the keys go back to
// (keyboard_focus.h). Tests that make another application object call it
// too.
void PLSetUpApplication(QApplication& app);

class PLApplication : public QApplication {
    Q_OBJECT
public:
    // What PLSetUpApplication sets is in force once this returns.
    PLApplication(int& argc, char** argv);

    // Delivers the event; a std::exception (or anything else) thrown by a
    // handler is shown by ShowException, and the program carries on.
    bool notify(QObject* receiver, QEvent* event) override;

    // How an exception that escaped a handler is shown. Empty (the default):
    // a message box captioned "Ulmatra" with the exception's text.
    using ExceptionDisplay = std::function<void(const QString& text)>;
    static void SetExceptionDisplay(ExceptionDisplay display);
    static void ShowException(const QString& text);
    // The default display. While one box is open, a further exception is
    // written to standard error instead, so a handler that raises on every
    // paint cannot stack boxes.
    static void ShowExceptionBox(const QString& text);
};

// Runs f and shows what it throws as the application object does: the
// exception display for code outside an event handler (the start-up steps)
// and for tests with an application object of their own. True when f
// returned normally.
bool PLRunShowingExceptions(const std::function<void()>& f);

// Keeps the exception display's texts instead of showing them, while it
// exists (tests).
class PLExceptionRecorder {
public:
    PLExceptionRecorder();
    ~PLExceptionRecorder();
    PLExceptionRecorder(const PLExceptionRecorder&) = delete;
    PLExceptionRecorder& operator=(const PLExceptionRecorder&) = delete;

    const QStringList& Texts() const { return texts; }

private:
    QStringList texts;
};
