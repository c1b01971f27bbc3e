// SPDX-License-Identifier: MIT
// The help window.
#include "HelpWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// The help pages are compiled into the shell library; a static library registers them on request.
static void loadHelpPages() {
    // This registers the compiled resource named help so that the qrc:/help/ URLs resolve. It runs
    // in every constructor, before any page is loaded.
    Q_INIT_RESOURCE(help);
}

// An empty title gives the bare help name. A title such as "Setup" gets the help name and a colon
// before it. A title that already starts with the help name is kept whole, so the name is never
// doubled.
QString HelpWindow::helpWindowTitle(const QString& pageTitle) {
    // The pages' titles name the help already.
    if (pageTitle.startsWith(QStringLiteral("Quindle Help")))
        return pageTitle;
    return pageTitle.isEmpty() ? QStringLiteral("Quindle Help")
                               : QStringLiteral("Quindle Help: ") + pageTitle;
}

// Qt::Window makes this a top-level window even with a parent, so it opens apart from the page
// that asked for it.
HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    loadHelpPages();
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Quindle Help"));
    m_browser = new QTextBrowser;
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Links leaving the help open in the system's browser, not in this window.
    m_browser->setOpenExternalLinks(true);

    auto* back = new QPushButton(QStringLiteral("Back"));
    auto* contents = new QPushButton(QStringLiteral("Contents"));
    // Back starts disabled because there is no history yet. backwardAvailable then keeps it in
    // step as pages are followed.
    back->setEnabled(false);
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(contents, &QPushButton::clicked, this, [this] { m_browser->setSource(QUrl(pageOf(kContents))); });
    // The window title follows each page as it loads, built from that page's own HTML title.
    connect(m_browser, &QTextBrowser::sourceChanged, this,
            [this] { setWindowTitle(helpWindowTitle(m_browser->documentTitle())); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(contents);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser);
    resize(760, 640);
}

// Only the four page constants are matched. 0 and any unknown context both fall to the index page.
QString HelpWindow::pageOf(int context) {
    switch (context) {
    case kSetupPage:
        return QStringLiteral("qrc:/help/setup.html");
    case kBathtubPage:
        return QStringLiteral("qrc:/help/bathtub.html");
    case kResultsPage:
        return QStringLiteral("qrc:/help/results.html");
    case kDataPage:
        return QStringLiteral("qrc:/help/data.html");
    default:
        return QStringLiteral("qrc:/help/index.html");
    }
}

// The page is set before showing. raise and activateWindow then bring an already-open window to
// the front instead of leaving it behind.
void HelpWindow::showHelp(int context) {
    m_browser->setSource(QUrl(pageOf(context)));
    show();
    raise();
    activateWindow();
}
