// SPDX-License-Identifier: MIT
// The bathtub page's side panel.
#include "FiguresPanel.h"

#include "ExtrapolationDepth.h"
#include "IntervalText.h"
#include "NumberFormat.h"
#include "PageWidgets.h"
#include "ResultsTable.h"
#include "Sentence.h"
#include "ValueLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

struct ValueRow {
    const char* captionName;
    const char* caption;
    const char* valueName;
};

const ValueRow kFigureRows[] = {
    {"FreqLabel", "Frequency (Hz):", "CRFrequencyValue"},
    {"BitPeriodLabel", "Bit Period (ps):", "CRBitPeriodValue"},
    {"EyeOpeningLabel", "Eye Opening (ps):", "CREyeOpeningValue"},
    {"EyeOpeningUILabeL", "Eye Opening (UI):", "CREyeOpeningUIValue"},
    {"LeftUILabel", "Left Intersect (UI):", "CRLeftUIValue"},
    {"RightUILabel", "Right Intersect (UI):", "CRRightUIValue"},
    {"TotalJitterUILabel", "TJ (UI):", "CRTJUIValue"},
    {"TotalJitterPSLabel", "TJ (ps):", "CRTJPSValue"},
    {"DJLabel", "DJ (ps):", "CRDJPSValue"},
    {"RJLabel", "RJ pk-pk (ps):", "CRRJPSValue"},
    {"RJSigmaLabel", "RJ sigma (ps):", "CRRJSigmaPSValue"},
    {"FitMethodLabel", "Fit:", "CRFitMethodValue"},
};

const ValueRow kSetupRows[] = {
    {"UpperLimitLabel", "Upper Meas Limit BER:", "CRUpperLimitValue"},
    {"LowerLimitLabel", "Lower Meas Limit BER:", "CRLowerLimitValue"},
    {"ErrorsPerStepLabel", "Err Per Step:", "CRErrPerStepValue"},
    {"MaxAccumTimeLabel", "Max Accum Time (s):", "CRMaxAccumTimeValue"},
    {"MinPointsLabel", "Min Req Pts:", "CRMinReqPtValue"},
    {"StepSizeLabel", "Step Size (ps):", "CRStepSizeValue"},
};

// The best estimate's rows: caption, value label, interval label.
const char* const kBestRows[][3] = {{"TJ (ps):", "CRBestTJPSValue", "CRBestTJPSInterval"},
                                    {"DJ (ps):", "CRBestDJPSValue", "CRBestDJPSInterval"},
                                    {"RJ sigma (ps):", "CRBestRJSigmaPSValue", "CRBestRJSigmaPSInterval"}};

// The interval labels, the figure each stands beside, and what it is to a screen reader.
const struct {
    const char* beside;
    const char* name;
    const char* description;
} kIntervalLabels[] = {{"CRTJPSValue", "CRTJPSInterval", "TJ 95 % interval"},
                       {"CRDJPSValue", "CRDJPSInterval", "DJ 95 % interval"},
                       {"CRRJSigmaPSValue", "CRRJSigmaPSInterval", "RJ sigma 95 % interval"}};

template <size_t N>
std::vector<ResultsRow> rowsOf(const ValueRow (&wanted)[N], const std::vector<ResultsRow>& all) {
    std::vector<ResultsRow> rows;
    for (const ValueRow& w : wanted)
        for (const ResultsRow& r : all)
            if (r.label == w.valueName)
                rows.push_back(r);
    return rows;
}

template <size_t N> std::vector<const char*> namesOf(const ValueRow (&rows)[N]) {
    std::vector<const char*> names;
    for (const ValueRow& r : rows)
        names.push_back(r.valueName);
    return names;
}

// A group of caption and value rows, from `firstRow` of its grid.
template <size_t N> QGroupBox* valueGroup(const QString& title, const ValueRow (&rows)[N], int firstRow = 0) {
    auto* group = new QGroupBox(title);
    auto* grid = new QGridLayout(group);
    int row = firstRow;
    for (const ValueRow& r : rows)
        addValueRow(grid, row++, 0, r.captionName, QString::fromLatin1(r.caption), r.valueName);
    grid->setColumnStretch(1, 1);
    return group;
}

QLabel* warningLabel(const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #b35900;"));
    return label;
}

QLabel* quietLabel(const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: palette(mid); font-style: italic;"));
    return label;
}

// "Best Estimate": the fit's name across the group, then TJ, DJ and RJ sigma with their intervals, and
// the check box that draws its curves.
QGroupBox* bestGroup(QCheckBox* curves) {
    auto* group = new QGroupBox(QStringLiteral("Best Estimate"));
    group->setObjectName(QStringLiteral("CRBestGroup"));
    auto* grid = new QGridLayout(group);
    QLabel* name = addValueRow(grid, 0, 0, "CRBestFitLabel", QStringLiteral("Fit:"), "CRBestFitValue");
    grid->removeWidget(name);
    grid->addWidget(name, 0, 1, 1, 2);
    name->setWordWrap(true);
    int row = 1;
    for (const auto& r : kBestRows) {
        QString captionName = QString::fromLatin1(r[1]);
        captionName.replace(QLatin1String("Value"), QLatin1String("Label"));
        addValueRow(grid, row, 0, captionName.toLatin1().constData(), QString::fromLatin1(r[0]), r[1]);
        auto* range = new ValueLabel(QString::fromLatin1(r[0]).chopped(1) + QStringLiteral(" 95 % interval"));
        range->setObjectName(QString::fromLatin1(r[2]));
        grid->addWidget(range, row++, 2);
    }
    grid->addWidget(curves, row, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    return group;
}

// A label of the panel's side shows its text, and takes no room without one.
void showText(QLabel* label, const std::string& text) {
    label->setText(QString::fromStdString(text));
    label->setVisible(!text.empty());
}

// Sentences of their own, one a line.
std::string sentences(const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& t : texts)
        if (!t.empty())
            text += (text.empty() ? "" : "\n") + capitalized(t) + ".";
    return text;
}

} // namespace

FiguresPanel::FiguresPanel(QWidget* parent)
    : QScrollArea(parent), m_limitList(new QComboBox),
      m_extrapolationWarning(warningLabel("ExtrapolationWarningLabel")),
      m_overlayWarning(warningLabel("OverlayWarningLabel")), m_fitWarning(warningLabel("FitWarningLabel")),
      m_fitNotes(quietLabel("FitNotesLabel")), m_bestCurves(new QCheckBox(QStringLiteral("Draw Its Curves"))),
      m_intervalNote(new QLabel), m_intervalCoverage(new QLabel) {
    m_bestCurves->setObjectName(QStringLiteral("BestCurvesCheckBox"));
    setObjectName(QStringLiteral("CRPanel"));
    m_limitList->setObjectName(QStringLiteral("LowerExtrapLimitComboBox"));
    m_limitList->setAccessibleName(QStringLiteral("Results for BER:"));
    m_limitList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* limitLabel = new QLabel(QStringLiteral("Results for BER:"));
    limitLabel->setObjectName(QStringLiteral("ExtrapLimitLabel"));
    limitLabel->setBuddy(m_limitList);

    // Row 0 heads the columns: the 95 % intervals stand beside the headline figures, in a column of their
    // own, under a heading in a row of its own.
    auto* figures = valueGroup(QStringLiteral("Results"), kFigureRows, 1);
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(limitLabel);
    limitRow->addWidget(m_limitList, 1);
    auto* figureGrid = static_cast<QGridLayout*>(figures->layout());
    figureGrid->addLayout(limitRow, std::size(kFigureRows) + 1, 0, 1, 3);
    for (const auto& interval : kIntervalLabels) {
        auto* range = new ValueLabel(QString::fromLatin1(interval.description));
        range->setObjectName(QString::fromLatin1(interval.name));
        int row = 0;
        while (std::string(kFigureRows[row].valueName) != interval.beside)
            ++row;
        figureGrid->addWidget(range, row + 1, 2);
    }
    auto* intervalCaption = new QLabel(QStringLiteral("95 % interval"));
    intervalCaption->setObjectName(QStringLiteral("CRIntervalCaption"));
    figureGrid->addWidget(intervalCaption, 0, 2);
    intervalCaption->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    intervalCaption->setStyleSheet(QStringLiteral("color: palette(mid); font-style: italic;"));
    m_intervalNote->setObjectName(QStringLiteral("CRIntervalNote"));
    m_intervalNote->setWordWrap(true);
    figureGrid->addWidget(m_intervalNote, std::size(kFigureRows) + 2, 0, 1, 3);
    m_intervalCoverage->setObjectName(QStringLiteral("CRIntervalCoverage"));
    m_intervalCoverage->setWordWrap(true);
    m_intervalCoverage->setStyleSheet(QStringLiteral("color: palette(mid); font-style: italic;"));
    figureGrid->addWidget(m_intervalCoverage, std::size(kFigureRows) + 3, 0, 1, 3);
    // The fit's name takes the interval column too, and wraps rather than widen the panel and shrink the
    // chart.
    if (auto* fitName = figures->findChild<QLabel*>(QStringLiteral("CRFitMethodValue"))) {
        const int row = static_cast<int>(std::size(kFigureRows));
        figureGrid->removeWidget(fitName);
        figureGrid->addWidget(fitName, row, 1, 1, 2);
        fitName->setWordWrap(true);
    }
    // The best estimate and the setup summary take turns below the figures, so that the panel fits a low
    // window without scrolling.
    auto* more = new QTabWidget;
    more->setObjectName(QStringLiteral("CRPanelTabs"));
    more->setFocusPolicy(Qt::NoFocus); // its tabs take the focus
    QGroupBox* best = bestGroup(m_bestCurves);
    QGroupBox* setup = valueGroup(QString(), kSetupRows);
    setup->setObjectName(QStringLiteral("CRSetupGroup"));
    for (QGroupBox* page : {best, setup}) {
        more->addTab(page, page == best ? QStringLiteral("Best Estimate") : QStringLiteral("Setup"));
        page->setTitle(QString());
        page->setFlat(true);
    }

    auto* panel = new QWidget;
    auto* side = new QVBoxLayout(panel);
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(figures);
    side->addWidget(more);
    side->addWidget(m_extrapolationWarning);
    side->addWidget(m_fitWarning);
    side->addWidget(m_fitNotes);
    side->addWidget(m_overlayWarning);
    for (QLabel* label : {m_extrapolationWarning, m_fitWarning, m_fitNotes, m_overlayWarning})
        label->setVisible(false);
    side->addStretch();
    // Rows close together, as in a table, so that the panel fits a low window.
    for (QGridLayout* grid : panel->findChildren<QGridLayout*>())
        grid->setVerticalSpacing(2);
    setWidget(panel);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Its controls take the keyboard's focus; the area itself has nothing to type into.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedWidth(panel->sizeHint().width() + verticalScrollBar()->sizeHint().width());
}

void FiguresPanel::showFigures(const ProgramState& state) {
    showRows(this, rowsOf(kFigureRows, resultsPageRows(state.record, state.fit)));
    showRows(this, {{"CRFitMethodValue", "Fit:", fitMethodName(state.fitMethod)}});
    const FitIntervals& i = state.intervals;
    const Interval* ranges[] = {&i.totalJitterPS, &i.deterministicJitterPS, &i.randomJitterSigmaPS};
    for (size_t k = 0; k < std::size(kIntervalLabels); ++k)
        showRows(this, {{kIntervalLabels[k].name, "", i.available ? intervalText(*ranges[k]) : ""}});
    m_intervalNote->setText(QString::fromStdString(intervalNote(i)));
    // One short line: a wrapped label spanning the grid's columns is not always given its second line.
    m_intervalCoverage->setText(
        i.available ? QStringLiteral("Intervals cover %1.").arg(QLatin1String(kIntervalsCover)) : QString());
    // Figures that rest mostly on the model say so, beside them and without a box to click away.
    showText(m_extrapolationWarning, deepExtrapolationWarning(extrapolationDepth(state.record, state.fit)));
    showText(m_fitWarning, sentences(fitWarnings(state)));
    // The panel shows no chi-square: of the notes, only how far the figures read from the best estimate.
    showText(m_fitNotes, sentences({modelBiasNote(state.fitMethod, state.fit, state.best)}));

    const BestEstimate& best = state.best;
    showRows(this, {{"CRBestFitValue", "Fit:",
                     best.available ? fitMethodName(best.qualified.method) : "none: " + best.reason}});
    const std::vector<HeadlineFigure> figures = headlineFigures(best.qualified);
    for (size_t k = 0; k < std::size(kBestRows); ++k) {
        const bool shown = best.available && k < figures.size();
        showRows(this, {{kBestRows[k][1], kBestRows[k][0], shown ? formatGrouped(figures[k].value, 2) : ""},
                        {kBestRows[k][2], "",
                         shown && figures[k].interval ? intervalText(*figures[k].interval) : ""}});
    }
    // Curves to draw only where there is an estimate.
    m_bestCurves->setEnabled(best.available);
}

void FiguresPanel::showPointsShortfall(const std::string& text) {
    showText(m_fitWarning, capitalized(text) + ".");
}

void FiguresPanel::showSetup(const MeasurementRecord& record) {
    showRows(this, rowsOf(kSetupRows, resultsPageRows(record, FitResults{})));
}

void FiguresPanel::clearFigures() {
    for (QLabel* label : {m_extrapolationWarning, m_fitWarning, m_fitNotes})
        showText(label, {});
    m_intervalNote->clear();
    m_intervalCoverage->clear();
    for (const auto& interval : kIntervalLabels)
        clearValueLabels(this, {interval.name});
    for (const auto& r : kBestRows)
        clearValueLabels(this, {r[1], r[2]});
    clearValueLabels(this, {"CRBestFitValue"});
    m_bestCurves->setEnabled(false);
    clearValueLabels(this, namesOf(kFigureRows));
    clearValueLabels(this, namesOf(kSetupRows));
}

void FiguresPanel::setOverlayWarning(const std::string& text) {
    showText(m_overlayWarning, text);
}
