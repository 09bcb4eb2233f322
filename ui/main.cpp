// Lumivex, the desktop workbench for contrast enhancement of gray images.
#include <csignal>
#include <cstdio>

#include <QApplication>

#include "ui/lumivex_app.h"
#include "ui/version_option.h"

int main(int argc, char* argv[])
{
    // A save past the file-size limit fails and is reported like any failed
    // write, instead of killing the program and leaving its temporary file.
    std::signal(SIGXFSZ, SIG_IGN);
    if (AsksForVersion(argc, argv)) {
        std::fputs(VersionLine().c_str(), stdout);
        return 0;
    }
    QApplication application(argc, argv);
    // Other arguments are accepted and ignored: the workspace always starts empty.
    CLumivexApp app;
    if (!app.InitInstance())
        return 0;
    const int result = application.exec();
    app.ExitInstance();
    return result;
}
