// SPDX-License-Identifier: MIT
// The About box.
#include "HelpAbout.h"

#include "AppIcon.h"
#include "PageWidgets.h"
#include "ShellOptions.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Each call makes a new rule because a widget can sit in only one layout, and the constructor
// places two of them.
QFrame* separator() {
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Word wrap is on by default here; a caller that needs fixed line breaks turns it off afterwards,
// as the description does.
QLabel* label(const char* name, const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    return l;
}

} // namespace

// The icon sits on the left with the title, version, a rule and the description stacked beside it.
// A second rule, the disclaimer and OK at the right come below. setModal makes a plain show()
// block input to the other windows until the box closes.
HelpAbout::HelpAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HelpAbout"));
    setWindowTitle(QStringLiteral("About Quindle"));
    setModal(true);

    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("picIcon"));
    icon->setPixmap(quindleIcon(48));
    icon->setAlignment(Qt::AlignTop);

    auto* title = makeTitle("lblTitle", QStringLiteral("Corvane Technologies BER Quindle"), 1.3);
    // The description is four lines: each phrase on its own.
    auto* description =
        label("lblDescription", QStringLiteral("Description:\nBER Quindle measurement and display\n"
                                               "software for the QX460A Errascope and QX318\n"
                                               "Bit Error Ratio Testers."));
    // label() turned wrapping on. With it off, the text breaks only at its own newlines, so the
    // longest phrase sets how wide the box must be.
    description->setWordWrap(false);
    auto* disclaimer = label(
        "lblDisclaimer", QStringLiteral("This program is provided as is, without warranty of any kind. "
                                        "Check every figure against your instrument before you rely on it, "
                                        "and keep the log files of measurements that matter."));

    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("cmdOK"));
    // As the default button, OK also takes Enter, so the box closes from the keyboard too.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(title);
    text->addWidget(label("lblVersion", QStringLiteral("Version:  ") + QString::fromLatin1(kQuindleVersion)));
    text->addWidget(separator());
    text->addWidget(description);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(separator());
    layout->addWidget(disclaimer);
    layout->addLayout(buttons);
    // This floor stops the wrapping disclaimer from shrinking into a tall narrow column.
    setMinimumWidth(440);
}
