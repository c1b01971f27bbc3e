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
    // The printer dialog set up on `printer`; false when cancelled.
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer) = 0;
    // The About box, modal: returns when it was closed.
    virtual void showAbout(QWidget* parent) = 0;
    // The connection dialog, modal: returns when it was closed, the outcome in the session's connection.
    virtual void showConnectionDialog(QWidget* parent, SessionHost& session) = 0;

    enum class CloseChoice { LogFirst, CloseWithoutLog, KeepOpen };
    // Asked when the window is closed while the points of a run are not logged: a run stopped for the
    // close (`runStopped`), or one that ended before it.
    virtual CloseChoice askBeforeClosing(QWidget* parent, bool runStopped) = 0;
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
