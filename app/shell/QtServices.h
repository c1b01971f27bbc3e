// SPDX-License-Identifier: MIT
// The Qt side of the injected services: message boxes, file and printer dialogs, the run's timer.
#pragma once

#include "Dialogs.h"
#include "Messenger.h"
#include "RunControl.h"

#include <QPointer>
#include <QTimer>

class QWidget;

// A modal message box with an OK button over `parent`, titled "Quindle" unless a title is given.
class QtMessenger : public Messenger {
public:
    void setParent(QWidget* parent) { m_parent = parent; }
    void showMessage(const std::string& text, const std::string& title = {}) override;

private:
    QPointer<QWidget> m_parent;
};

// Qt's file dialogs with the filters "All Files (*.*)" and "Text Files (*.txt)", the printer dialog
// and the About box.
class QtDialogs : public Dialogs {
public:
    std::optional<std::string> saveFileName(QWidget* parent, const std::string& proposedName) override;
    std::optional<std::string> openFileName(QWidget* parent) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;
    void showAbout(QWidget* parent) override;
};

// The run's one-shot timer on the Qt event loop.
class QtOneShotTimer : public OneShotTimer {
public:
    QtOneShotTimer();
    void start(int ms, std::function<void()> tick) override;
    void stop() override;
    bool isActive() const { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_tick;
};
