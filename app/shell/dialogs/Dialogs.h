// SPDX-License-Identifier: MIT
// The dialogs the pages open, behind one small interface: the window wires Qt's, the tests a script.
#pragma once

#include "SessionHost.h"

#include <optional>
#include <string>

class QPrinter;
class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // What a file-save dialog saves: its filters and the ending of the name it proposes.
    enum class SavedFile { Log, Csv };
    // The file-save dialog, proposing `proposedName`; the chosen path, or none when cancelled. A name
    // that exists already is refused inside the dialog, which asks again: files are never replaced.
    virtual std::optional<std::string> saveFileName(QWidget* parent, const std::string& proposedName,
                                                    SavedFile kind) = 0;
    // The file-open dialog; the chosen path, or none when cancelled.
    virtual std::optional<std::string> openFileName(QWidget* parent) = 0;
    // The dialog that picks a results store's SQLite file, existing or new; none when cancelled (and
    // where the front end has no such dialog).
    virtual std::optional<std::string> storeFileName(QWidget* /*parent*/) { return std::nullopt; }
    // The dialog that picks a tester's description (TOML), opening in the user's models folder; none when
    // cancelled (and where the front end has no such dialog).
    virtual std::optional<std::string> modelFileName(QWidget* /*parent*/) { return std::nullopt; }
    // The printer dialog set up on `printer`; false when cancelled.
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer) = 0;
    // The About box, modal: returns when it was closed.
    virtual void showAbout(QWidget* parent) = 0;
    // The connection dialog, modal: returns when it was closed, the outcome in the session's connection.
    virtual void showConnectionDialog(QWidget* parent, SessionHost& session) = 0;

    // What would replace the points of a run that were never logged: the question names it. A close
    // that stopped a run for itself says so.
    enum class Replacing { Closing, ClosingStoppedRun, Running, ReadingAFile, OpeningAStoredRun };
    // "Log To File" first (a log cancelled or failed replaces nothing), "Discard" the points, or
    // "Cancel", which changes nothing.
    enum class ReplaceChoice { LogFirst, Discard, Cancel };
    // Asked before an action replaces the points of a run that were not logged, at the click and before
    // anything changes.
    virtual ReplaceChoice askBeforeReplacing(QWidget* parent, Replacing what) = 0;
    // Asks whether `action` may go on, in `question`: true for yes. A destructive button asks first.
    virtual bool confirm(QWidget* parent, const std::string& action, const std::string& question) = 0;
};

// The help window: one page per context, or the contents page.
class HelpViewer {
public:
    static constexpr int kContents = 0;
    static constexpr int kSetupPage = 109;
    static constexpr int kBathtubPage = 119;
    static constexpr int kResultsPage = 129;
    static constexpr int kDataPage = 139;

    virtual ~HelpViewer() = default;
    // Shows the help at `context` without blocking the window.
    virtual void showHelp(int context) = 0;
};
