// SPDX-License-Identifier: MIT
// The help window: the program's HTML help, compiled in, in one window that stays open beside the pages.
#pragma once

#include "Dialogs.h"

#include <QWidget>

class QTextBrowser;

class HelpWindow : public QWidget, public HelpViewer {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the page of `context` (0 for the contents) and brings the window to the front.
    void showHelp(int context) override;
    // The resource page of a context: "qrc:/help/bathtub.html" for 119, the contents for any other.
    static QString pageOf(int context);
    // The window's title for a page titled `pageTitle`: the page's own when it names the help, else the
    // help's name before it.
    static QString helpWindowTitle(const QString& pageTitle);

    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
};
