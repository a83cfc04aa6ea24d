#pragma once
// The application's version texts and identifiers, fixed by the build.

#include <QString>

class App
{
public:
    App() = delete;

    static QString version(); // "1.0.0"
    static QString build();   // the build number
    // Reverse-DNS identifier of the application (names the log files); the process name when the
    // build gives none.
    static QString identifier();
    // The executable's name, known before any QCoreApplication exists.
    static QString processName();
};
