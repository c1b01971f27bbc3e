// SPDX-License-Identifier: MIT
// The "Jitter Setup" page.
#include "JitterSetupControl.h"

#include "ExtrapolationLimits.h"
#include "PageWidgets.h"
#include "SetupLists.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// The default entry is set before limitPicked is connected, so building the page never writes into
// the record's setup or raises JSChangeExtrapolationLimit.
JitterSetupControl::JitterSetupControl(ShellServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_limitList(new QComboBox), m_connection(new QLineEdit) {
    setObjectName(QStringLiteral("JitterSetupControl"));
    auto* title = new QLabel(QStringLiteral("Jitter Setup Control"));
    title->setObjectName(QStringLiteral("JitterSetupLabel"));
    QFont titleFont = title->font();
    // The title is drawn bold at 1.4 times the label's default point size.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);

    m_limitList->setObjectName(QStringLiteral("LowerExtrapLimitComboBox"));
    m_limitList->setAccessibleName(QStringLiteral("Show Results for BER:"));
    m_limitList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const std::string& text : extrapolationLimitTexts())
        m_limitList->addItem(QString::fromStdString(text));
    m_connection->setObjectName(QStringLiteral("BertConnectionSetupTextBox"));
    m_connection->setAccessibleName(QStringLiteral("Current BERT Connection"));
    m_connection->setReadOnly(true);

    auto* berSetup = new QGroupBox(QStringLiteral("Jitter BER Setup"));
    auto* form = new QFormLayout(berSetup);
    form->addRow(QStringLiteral("Show Results for BER:"), m_limitList);
    auto* connectionBox = new QGroupBox(QStringLiteral("BERT"));
    auto* connectionForm = new QFormLayout(connectionBox);
    connectionForm->addRow(QStringLiteral("Current BERT Connection"), m_connection);

    auto* help = makeButton(this, "JitterSetupHelpButton", QStringLiteral("Jitter Setup Help"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(berSetup);
    layout->addWidget(connectionBox);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(help, &QPushButton::clicked, this, [this] { m_services.help.showHelp(HelpViewer::kSetupPage); });
    {
        const QSignalBlocker blocker(m_limitList);
        m_limitList->setCurrentIndex(extrapolationLimitList().defaultIndex);
    }
    connect(m_limitList, &QComboBox::currentIndexChanged, this, &JitterSetupControl::limitPicked);
    showSetupBertConnection();
}

// Everything in the record's setup except the extrapolation limit is replaced by the defaults for
// the current connection type. The stored index survives as it was, and the limit value is taken
// from the list's current entry.
void JitterSetupControl::ReadSetup() {
    SetupParameters& s = m_services.state.record.setup;
    const SetupParameters defaults = defaultSetup(false, m_services.state.connection.bertConnectionType);
    const int16_t index = s.extrapolationLimitIndex;
    const double limit = s.extrapolationLimit;
    // Index and limit were saved first because this assignment overwrites them along with the
    // rest.
    s = defaults;
    s.extrapolationLimitIndex = index;
    // A list that shows no entry (a limit read from a file that the list does not offer) keeps that limit.
    s.extrapolationLimit =
        m_limitList->currentIndex() >= 0 ? extrapolationLimitValue(m_limitList->currentIndex()) : limit;
}

void JitterSetupControl::showSetupBertConnection() {
    m_connection->setText(QString::fromStdString(m_services.state.connection.bertConnectionType));
}

// A limit that the list offers is selected with signals live. A move from, say, entry 2 to entry 5
// fires limitPicked(5), which rewrites the record and raises the signal; a list already on that
// entry raises nothing.
void JitterSetupControl::updateExtrapolationLimit() {
    const SetupParameters& s = m_services.state.record.setup;
    const int position = limitListPosition(s);
    if (position >= 0) {
        m_limitList->setCurrentIndex(position);
        return;
    }
    // An off-list limit is shown as placeholder text with no entry selected. Signals are blocked
    // so that the index of -1 leaves the record's limit as it is.
    const QSignalBlocker blocker(m_limitList);
    m_limitList->setPlaceholderText(QString::fromStdString(offListLimitText(s.extrapolationLimit)));
    m_limitList->setCurrentIndex(-1);
}

// An index of -1 means no entry is selected. This happens when the list is cleared or shows an
// off-list limit, and then the record is left alone.
void JitterSetupControl::limitPicked(int index) {
    if (index < 0)
        return;
    SetupParameters& s = m_services.state.record.setup;
    s.extrapolationLimitIndex = static_cast<int16_t>(index);
    // Both the index and the value are written so that the setup and the list stay in step.
    s.extrapolationLimit = extrapolationLimitValue(index);
    emit JSChangeExtrapolationLimit();
}
