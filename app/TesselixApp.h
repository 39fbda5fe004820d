#pragma once

#include <QStringList>

class QApplication;

namespace tesselix {

// What the command line asks for. Switches are compared without regard to case; anything
// else is ignored.
struct CommandLine {
    bool kill = false;        // "/Kill" or "--kill": end the running instance
    bool startHidden = false; // "/Start" or "--start": do not show the window when the
                              // keyboard is first found
    bool version = false;     // "--version": print the version and end
};

// `arguments` without the program name.
CommandLine ParseCommandLine(const QStringList& arguments);

// The application: per-user settings and texts, paths, the single instance, the companion
// program and the main window, which runs until the user ends the program.
class CTesselixApp {
public:
    // Without any display the program still runs, off screen. Call before the application
    // object exists. Run() says so on stderr once it knows this process runs the program
    // (not for a /Kill or a start handed to the running instance, which need no display).
    static void FallBackWithoutDisplay();

    // Around the application object's construction: a display that cannot be opened ends
    // the program with one line on stderr and a non-zero exit code, not Qt's abort. Off
    // screen, what the platform says it cannot do for a window is left unsaid from then on.
    static void BeginOpeningDisplay();
    static void EndOpeningDisplay();

    // "--version" prints the program's name and version and is true; it needs no display,
    // so it is answered before the application object exists.
    static bool PrintVersionIfAsked(int argc, char* argv[]);

    // Returns the process's exit code.
    int Run(QApplication& application);
};

} // namespace tesselix
