// SPDX-License-Identifier: MIT
// The "Results" window.
#include "ResultsWindow.h"

#include "ResultStore.h"
#include "ResultsListing.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <stdexcept>

ResultsWindow::ResultsWindow(Messenger& messenger, OpenAction open, LogAction overlay, QWidget* parent)
    : QWidget(parent, Qt::Window), m_messenger(messenger), m_open(std::move(open)),
      m_overlay(std::move(overlay)) {
    setObjectName(QStringLiteral("ResultsWindow"));
    setWindowTitle(QStringLiteral("Results"));
    m_storeLabel = new QLabel;
    m_storeLabel->setObjectName(QStringLiteral("ResultsStoreLabel"));
    m_storeLabel->setWordWrap(true);
    m_filter = new QLineEdit;
    m_filter->setObjectName(QStringLiteral("ResultsFilterEdit"));
    m_filter->setAccessibleName(QStringLiteral("Filter"));
    m_filter->setPlaceholderText(QStringLiteral("LABEL=VALUE ..., e.g. lane=0 temperature=85"));
    auto* apply = new QPushButton(QStringLiteral("Filter"));
    apply->setObjectName(QStringLiteral("ResultsFilterButton"));
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("Labels:")));
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(apply);

    const std::vector<std::string> columns = resultsColumns();
    m_table = new QTableWidget(0, static_cast<int>(columns.size()));
    m_table->setObjectName(QStringLiteral("ResultsTable"));
    QStringList headings;
    for (const std::string& c : columns)
        headings << QString::fromStdString(c);
    m_table->setHorizontalHeaderLabels(headings);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

    m_openButton = new QPushButton(QStringLiteral("Open"));
    m_openButton->setObjectName(QStringLiteral("ResultsOpenButton"));
    m_overlayButton = new QPushButton(QStringLiteral("Overlay"));
    m_overlayButton->setObjectName(QStringLiteral("ResultsOverlayButton"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("ResultsCloseButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_openButton);
    buttons->addWidget(m_overlayButton);
    buttons->addStretch();
    buttons->addWidget(close);

    // The selected measurement's details under the list; long paths and messages wrap anywhere.
    auto* detailsBox = new QGroupBox(QStringLiteral("Details"));
    detailsBox->setObjectName(QStringLiteral("ResultsDetailsGroup"));
    m_details = new QTextBrowser;
    m_details->setObjectName(QStringLiteral("ResultsDetailsText"));
    m_details->setAccessibleName(QStringLiteral("Details"));
    m_details->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_details->setPlaceholderText(QStringLiteral("Select a measurement to see where it comes from."));
    auto* detailsLayout = new QVBoxLayout(detailsBox);
    detailsLayout->addWidget(m_details);
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("ResultsSplitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(m_table);
    splitter->addWidget(detailsBox);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_storeLabel);
    layout->addLayout(filterRow);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    connect(apply, &QPushButton::clicked, this, &ResultsWindow::refresh);
    connect(m_filter, &QLineEdit::returnPressed, this, &ResultsWindow::refresh);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &ResultsWindow::showDetails);
    connect(m_openButton, &QPushButton::clicked, this, [this] {
        if (const std::optional<StoredRun> run = selectedRun())
            m_open(*run);
    });
    connect(m_overlayButton, &QPushButton::clicked, this, [this] {
        if (const std::optional<StoredRun> run = selectedRun())
            m_overlay(run->logPath);
    });
    resize(900, 640);
}

void ResultsWindow::showStore(const std::string& url) {
    m_url = url;
    refresh();
}

void ResultsWindow::refresh() {
    {
        const QSignalBlocker blocker(m_table);
        m_table->setRowCount(0);
    }
    m_listed.clear();
    showDetails();
    if (m_url.empty()) {
        m_storeLabel->setText(QStringLiteral("No results store: name one on the Jitter Setup page."));
        return;
    }
    std::vector<StoredMeasurement> listed;
    try {
        const StoreFilter filter = labelFilter(m_filter->text().toStdString());
        std::unique_ptr<ResultStore> store = openStoreForReading(m_url);
        m_storeLabel->setText(QString::fromStdString(store->description()));
        listed = store->list(filter);
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in listing the results: ") + e.what());
        return;
    }
    const QSignalBlocker blocker(m_table);
    m_listed = listed;
    m_table->setRowCount(static_cast<int>(listed.size()));
    for (int row = 0; row < static_cast<int>(listed.size()); ++row) {
        const std::vector<std::string> cells = resultsRow(listed[static_cast<size_t>(row)]);
        for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
            auto* item = new QTableWidgetItem(QString::fromStdString(cells[static_cast<size_t>(column)]));
            if (column == 0 || column >= 5) // the id and the figures
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(row, column, item);
        }
    }
}

std::optional<StoredRun> ResultsWindow::selectedRun() {
    const int row = m_table->currentRow();
    if (row < 0 || m_table->item(row, 0) == nullptr) {
        m_messenger.showMessage("Choose a measurement in the list first.", {}, Severity::Warning);
        return std::nullopt;
    }
    try {
        const std::optional<StoredMeasurement> m =
            openStoreForReading(m_url)->find(m_table->item(row, 0)->text().toLongLong());
        if (!m)
            throw std::runtime_error("the store no longer holds measurement " +
                                     m_table->item(row, 0)->text().toStdString());
        return storedRunOf(*m, storedLogPath(*m, QDir::tempPath().toStdString()));
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in reading the stored measurement: ") + e.what());
        return std::nullopt;
    }
}

void ResultsWindow::showDetails() {
    const int row = m_table->currentRow();
    if (m_table->selectedItems().isEmpty() || row < 0 || row >= static_cast<int>(m_listed.size())) {
        m_details->clear();
        return;
    }
    // One paragraph a detail, its caption in bold; the messages one line each.
    QString html;
    for (const ResultsDetail& d : resultsDetails(m_listed[static_cast<size_t>(row)]))
        html += QStringLiteral("<p style=\"margin: 0 0 3px 0\"><b>%1:</b> %2</p>")
                    .arg(QString::fromStdString(d.caption).toHtmlEscaped(),
                         QString::fromStdString(d.text).toHtmlEscaped().replace(QLatin1Char('\n'),
                                                                                QStringLiteral("<br>")));
    m_details->setHtml(html);
}

QString ResultsWindow::detailsText() const {
    return m_details->toPlainText();
}
