// SPDX-License-Identifier: MIT
// The Qt side of the injected services: message boxes, file and printer dialogs, the run's timer.
#pragma once

#include "Dialogs.h"
#include "Messenger.h"
#include "RunControl.h"
#include "ShellSettings.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QMessageBox;

// Makes `box` wide enough that the window manager's title bar shows its whole title beside the bar's
// buttons, however short its text.
void widenToTitle(QMessageBox& box);

// A modal message box with an OK button over `parent`, titled "Quindle" unless a title is given, with the
// icon of its severity. Long paths wrap at their separators; the title shows whole.
class QtMessenger : public Messenger {
public:
    void setParent(QWidget* parent) { m_parent = parent; }
    void showMessage(const std::string& text, const std::string& title = {},
                     Severity severity = Severity::Error) override;

private:
    QPointer<QWidget> m_parent;
};

// Qt's file dialogs, the printer dialog (which proposes the folder of the last file printed to) and the
// About box.
class QtDialogs : public Dialogs {
public:
    // `messenger` shows what the connection dialog refuses.
    explicit QtDialogs(Messenger& messenger) : m_messenger(messenger) {}
    std::optional<std::string> saveFileName(QWidget* parent, const std::string& proposedName,
                                            SavedFile kind) override;
    std::optional<std::string> openFileName(QWidget* parent) override;
    std::optional<std::string> storeFileName(QWidget* parent) override;
    std::optional<std::string> modelFileName(QWidget* parent) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;
    void showAbout(QWidget* parent) override;
    void showConnectionDialog(QWidget* parent, SessionHost& session) override;
    ReplaceChoice askBeforeReplacing(QWidget* parent, Replacing what) override;
    bool confirm(QWidget* parent, const std::string& action, const std::string& question) override;

private:
    Messenger& m_messenger;
    QString m_lastPrintFile; // the file the last print went to; empty after one on a printer
};

// The window's settings in QSettings, under the application's organisation and name.
class QtShellSettings : public ShellSettings {
public:
    std::string value(const std::string& key) const override;
    void setValue(const std::string& key, const std::string& value) override;
};

// The run's one-shot timer on the Qt event loop.
class QtOneShotTimer : public OneShotTimer {
public:
    QtOneShotTimer();
    void start(int ms, std::function<void()> tick) override;
    void stop() override;

private:
    QTimer m_timer;
    std::function<void()> m_tick;
};
