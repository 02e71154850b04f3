#include "gui/gui_entry.h"

#include "app/exit_signals.h"
#include "app/language.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "app/program_folder.h"
#include "app/program_session.h"
#include "app/single_instance.h"
#include "app/user_texts.h"
#include "gui/program_end.h"
#include "gui/program_services.h"

#include <QApplication>
#include <QDir>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void printProblems(const QStringList &problems)
{
    for (const QString &problem : problems)
        std::fprintf(stderr, "tervane: %s\n", qUtf8Printable(problem));
}

} // namespace

int RunGui(int &argc, char **argv, const QString &dataDir, const QString &languageCode)
{
    // Before anything else, so that a kill during start-up already saves.
    ExitSignalWatcher::InstallHandlers();

    QApplication app(argc, argv);
    // Closing the main window ends the program only once no other window of it is open and its
    // mails are out (ProgramEnd).
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(u"tervane"_s);
    // Ties the windows to the installed desktop entry (packaging/org.kestrio.Tervane.desktop).
    QGuiApplication::setDesktopFileName(u"org.kestrio.Tervane"_s);

    const QString executableFolder = QApplication::applicationDirPath();
    const QString folder = ChooseProgramFolder(dataDir, executableFolder);

    // The language first, so that every text from here on reads in it. A language given on the
    // command line is kept for the starts after this one.
    QStringList languageProblems;
    Language language = ReadLanguage(folder);
    if (const std::optional<Language> chosen = LanguageOfCode(languageCode)) {
        language = *chosen;
        const QString problem = SaveLanguage(folder, language);
        if (!problem.isEmpty())
            languageProblems.append(problem);
    }
    UseLanguage(language);

    // One program per folder: a second start brings the running window to the front instead.
    SingleInstance instance(folder);
    if (instance.claim() == SingleInstance::Claim::HeldByOther) {
        // This start has nothing to save: a signal ends it at once, also while it waits.
        ExitSignalWatcher::RestoreDefaultActions();
        // Two starts at once (a double click): the first may still be loading its files. It
        // answers once its window is up, and this start waits for that.
        const StartPatience patience;
        QString why;
        const SingleInstance::Answer answer =
            SingleInstance::AskRunningProgramToShow(folder, &why, patience, [&folder] {
                std::fprintf(stderr, "tervane: %s\n", qUtf8Printable(StillStartingText(QDir::toNativeSeparators(folder))));
            });
        if (answer == SingleInstance::Answer::Shown)
            return 0;
        // The running program is ending (its window closed, its mails still on their way): this
        // start waits for it and then starts afresh, on the files it has written.
        const bool held = answer == SingleInstance::Answer::Ending && [&] {
            std::fprintf(stderr, "tervane: %s\n", qUtf8Printable(StillEndingText(QDir::toNativeSeparators(folder))));
            if (instance.claim(patience.endMs) != SingleInstance::Claim::HeldByOther)
                return true;
            why = u"the running program has not ended within %1 seconds"_s.arg(patience.endMs / 1000);
            return false;
        }();
        if (!held) {
            const QString text = AlreadyRunsText(QDir::toNativeSeparators(folder));
            std::fprintf(stderr, "tervane: %s\ntervane: %s\n", qUtf8Printable(text), qUtf8Printable(why));
            ShowMessage(nullptr, text);
            return app.exec(); // ends when the box is closed
        }
        ExitSignalWatcher::InstallHandlers();
    }

    ProgramSession session(folder);
    MainWindow window(&session);
    window.services()->answerLaterStarts(&instance);

    QStringList problems = ProvideShippedFiles(folder, executableFolder);
    problems += session.setUp();
    problems += languageProblems;

    // A signal asks the program to end, or the desktop session has ended (the application quits):
    // monitoring stops, the exit is logged and both files are saved; no question can wait for an
    // answer now.
    ExitSignalWatcher exitSignals;
    QObject::connect(&exitSignals, &ExitSignalWatcher::exitRequested, &app, [&session, &window](int) {
        ExitSignalWatcher::RestoreDefaultActions();
        printProblems(session.endSession());
        window.programEnd()->endNow(); // once the mails on their way are out
    });
    QObject::connect(window.programEnd(), &ProgramEnd::ended, &app, [&session] {
        // An entry editor left open after the main window may have changed the list since.
        printProblems(session.saveLateChanges());
        QCoreApplication::exit(0);
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&session] { printProblems(session.endSession()); });
    // The desktop session is about to end, and the user may still cancel that: the files are
    // saved as the end would leave them, and the program runs on until the session really ends.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&session](QSessionManager &) { printProblems(session.saveForSessionEnd()); });

    window.show();
    if (!problems.isEmpty())
        ShowMessage(&window, problems.join(u"\n"_s));
    return app.exec();
}
