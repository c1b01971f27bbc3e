// SPDX-License-Identifier: MIT
// Small builders shared by the pages.
#include "PageWidgets.h"

#include "ConnectionText.h"
#include "ExtrapolationLimits.h"
#include "ValueLabel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

// With a null parent, the button is owned by whatever layout or widget it is later added to.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(caption);
    return button;
}

QLabel* makeTitle(const char* name, const QString& text, double scale) {
    auto* title = new QLabel(text);
    title->setObjectName(QString::fromLatin1(name));
    QFont font = title->font();
    // At the default scale, a 10-point font becomes 14 points.
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(true);
    title->setFont(font);
    return title;
}

QLabel* makeConnectionDetail(const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text format shows a connection's words exactly as they are, even ones containing '<',
    // rather than reading them as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void showConnection(QLineEdit* box, QLabel* detail, const ConnectionState& connection) {
    // The same words become the box's accessible description, so a screen reader reads them along
    // with the box's key.
    const QString text = QString::fromStdString(connectionText(connectionFacts(connection)));
    box->setText(QString::fromStdString(connection.bertConnectionType));
    box->setAccessibleDescription(text);
    detail->setText(text);
}

QLabel* addValueRow(QGridLayout* grid, int row, int column, const char* captionName, const QString& caption,
                    const char* valueName) {
    // Some captions begin with a blank; the labels line up without it.
    auto* captionLabel = new QLabel(caption.trimmed());
    captionLabel->setObjectName(QString::fromLatin1(captionName));
    auto* value = new ValueLabel(caption.trimmed());
    value->setObjectName(QString::fromLatin1(valueName));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The minimum width fits a value as wide as "-0,000,000.0000", so the column holds its width
    // as the values change.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-0,000,000.0000")));
    captionLabel->setBuddy(value);
    grid->addWidget(captionLabel, row, column);
    grid->addWidget(value, row, column + 1);
    return value;
}

void fillList(QComboBox* list, const std::vector<std::string>& entries, int selected) {
    // Signals are blocked while the list is cleared and refilled, so no index-change handler runs.
    // The blocker lets them through again at the end of the function.
    const QSignalBlocker blocker(list);
    list->clear();
    for (const std::string& e : entries)
        list->addItem(QString::fromStdString(e));
    list->setCurrentIndex(selected);
}

namespace {

// An index outside 0 to kExtrapolationLimitCount - 1 maps to -1, so the list shows no entry rather
// than a wrong one; an index equal to the count also gives -1.
int limitEntry(const SetupParameters& setup) {
    const int index = setup.extrapolationLimitIndex;
    return index >= 0 && index < kExtrapolationLimitCount ? index : -1;
}

} // namespace

bool showLimitEntry(QComboBox* list, const SetupParameters& setup) {
    const QSignalBlocker blocker(list);
    // With signals blocked, comparing the position before and after is the only way to tell the
    // caller whether the list moved.
    const int before = list->currentIndex();
    list->setCurrentIndex(limitEntry(setup));
    return list->currentIndex() != before;
}

void followLimit(QComboBox* list, const SetupParameters& setup) {
    // Signals are not blocked here, so a changed index emits the list's signal and its connected
    // pick runs; setting the same index emits nothing.
    list->setCurrentIndex(limitEntry(setup));
}

void showRows(QWidget* page, const std::vector<ResultsRow>& rows) {
    // findChild searches every descendant of the page by object name, and a row whose label is not
    // found is skipped.
    for (const ResultsRow& row : rows)
        if (auto* label = page->findChild<QLabel*>(QString::fromStdString(row.label)))
            label->setText(QString::fromStdString(row.value));
}

void clearValueLabels(QWidget* page, const std::vector<const char*>& names) {
    for (const char* name : names)
        if (auto* label = page->findChild<QLabel*>(QString::fromLatin1(name)))
            label->clear();
}

void setTabChain(std::initializer_list<QWidget*> widgets) {
    // Each widget is chained after the one before it, so a list of zero or one widgets changes no
    // Tab order.
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous != nullptr)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}
