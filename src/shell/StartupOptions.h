#pragma once
#include <QString>
#include <QStringList>

// What the designer's command line asks for (read with QCommandLineParser).
//   FILE               a preset (.T16) or a unit backup (.t16b) to open once the window is up
//   --port PORT        use this device, COM number or tcp://HOST:PORT for this run; the stored
//                      port is kept
//   --virtual-unit     serve a virtual unit on a pseudo-terminal and select it
//   --quit-after-show  print the start-up figures once the main window is on screen, then quit
//   -h, --help / -v, --version   print and exit, without a display
struct StartupOptions {
    QString portPath;   // a device path for this run
    int portNumber = 0; // a COM number for this run (0 = the stored one)
    bool virtualUnit = false;
    QString virtualUnitPath; // filled in once the virtual unit is up
    bool quitAfterShow = false;
    QString presetPath; // the file given on the command line
    bool help = false;
    bool version = false;
    QString error; // non-empty when the command line could not be read

    // `arguments` as QCoreApplication::arguments() gives them (the program first).
    static StartupOptions parse(const QStringList& arguments);
    // Whether the raw command line asks only for help or the version: answered before any window
    // system is touched.
    static bool asksForHelpOrVersion(int argc, char** argv);
    static bool asksForHelp(int argc, char** argv);
    // The first "--name" on the raw command line that is none of the designer's options (empty
    // when there is none): refused before any window system is touched. Qt's own options have
    // one dash and are left to the toolkit.
    static QString unknownLongOption(int argc, char** argv);
    static QString helpText();
    static QString versionText();
    static QString usage();
};
