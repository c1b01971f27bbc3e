// SPDX-License-Identifier: MIT
// The "Jitter Setup" page.
#include "JitterSetupControl.h"

#include "ExtrapolationLimits.h"
#include "NumberFormat.h"
#include "PageWidgets.h"
#include "RunLabels.h"
#include "SetupLists.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// Starts at "0" and disabled, which matches the auto align box being checked when the page is
// built; its toggled handler is connected only later, so nothing else disables these boxes at
// first.
QLineEdit* startBox(const char* name, const QString& caption) {
    auto* box = new QLineEdit(QStringLiteral("0"));
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(caption);
    box->setEnabled(false);
    return box;
}

QCheckBox* checkBox(const char* name, const QString& caption, bool checked) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    return box;
}

// The accessible name repeats the caption, so a screen reader names the button the same way as its
// text.
QRadioButton* radio(const char* name, const QString& caption) {
    auto* button = new QRadioButton(caption);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(caption);
    return button;
}

// A form whose fields keep the width of their contents, beside captions that line up; what is added to the
// group's own layout goes under it, where a wrapped note gets all the lines it needs.
QFormLayout* form(QWidget* group) {
    // The column is installed as the group's own layout, so the group's layout() returns it:
    // widgets added there later sit under the form and span the group's width.
    auto* column = new QVBoxLayout(group);
    auto* layout = new QFormLayout;
    layout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    column->addLayout(layout);
    return layout;
}

// A short, muted paragraph that says what a group's settings do.
QLabel* note(const char* text) {
    // The text is read as Latin-1, so notes must keep to that character set.
    auto* label = new QLabel(QString::fromLatin1(text));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: palette(dark);"));
    return label;
}

// A start delay rounded to whole picoseconds, halves to the even neighbour, as plain text.
QString wholePicoseconds(double ps) {
    // std::nearbyint follows the current rounding mode, whose default is to nearest with ties to
    // even, e.g. 2.5 becomes 2 and 3.5 becomes 4 before formatting.
    return QString::fromStdString(formatGeneral(std::nearbyint(ps)));
}

} // namespace

// Every widget gets its initial state before any signal is connected, so the setChecked and
// setText calls here run no handlers and emit none of the page's signals.
JitterSetupControl::JitterSetupControl(ShellServices& services, SessionHost& session, QWidget* parent)
    : QWidget(parent), m_services(services), m_session(session) {
    setObjectName(QStringLiteral("JitterSetupControl"));
    // The shown session's connection feeds the upper limit list, whose entries depend on the
    // connection type, and fills the connection box and its detail.
    const ConnectionState& c = session.shown().state.connection;

    // The lists, in the order upper, lower, extrapolation, errors, accumulation time, points, step.
    const SetupList upper = upperLimitList(false, c.bertConnectionType);
    // False for back to back mode, because its check box starts cleared; the lower and points
    // lists are built the same way.
    m_upper = addList("UpperLimitComboBox", upper.entries, upper.defaultIndex);
    const SetupList lower = lowerLimitList(false);
    m_lower = addList("LowerLimitComboBox", lower.entries, lower.defaultIndex);
    const SetupList limit = extrapolationLimitList();
    m_limit = addList("LowerExtrapLimitComboBox", limit.entries, limit.defaultIndex);
    const SetupList errors = errorsPerPointList();
    m_errors = addList("ErrorsPerComboBox", errors.entries, errors.defaultIndex);
    const SetupList accum = maxAccumTimeList();
    m_accumTime = addList("MaxAccumTimeComboBox", accum.entries, accum.defaultIndex);
    const SetupList points = minPointsPerEdgeList(false);
    m_minPoints = addList("MinPointsPerComboBox", points.entries, points.defaultIndex);
    const SetupList step = stepSizeList();
    m_step = addList("StepSizeComboBox", step.entries, step.defaultIndex);

    m_connection = new QLineEdit;
    m_connection->setObjectName(QStringLiteral("BertConnectionSetupTextBox"));
    m_connection->setAccessibleName(QStringLiteral("Current BERT Connection"));
    m_connection->setReadOnly(true);
    m_connectionDetail = makeConnectionDetail("BertConnectionSetupDetail");
    showConnection(m_connection, m_connectionDetail, c);
    m_leftStart = startBox("LeftStartTextBox", QStringLiteral("Left Edge Start Delay (ps)"));
    m_rightStart = startBox("RightStartTextBox", QStringLiteral("Right Edge Start Delay (ps)"));
    m_autoAlign = checkBox("AutoAlignCheckBox", QStringLiteral("Auto Align Enabled"), true);
    // A target, typed or left empty for the scan alone, and the time a run with one may take.
    m_targetTJ = new QLineEdit;
    m_targetTJ->setObjectName(QStringLiteral("TargetTJTextBox"));
    m_targetTJ->setAccessibleName(QStringLiteral("Target TJ interval (+- ps)"));
    m_targetTJ->setPlaceholderText(QStringLiteral("none"));
    // Three decimals; the validator still lets out-of-range text through while it is typed, so
    // ReadSetup clamps it.
    m_targetTJ->setValidator(new QDoubleValidator(kTargetTJRange.low, kTargetTJRange.high, 3, m_targetTJ));
    // Starts at the default run time of a default SetupParameters, which is also the value
    // ReadSetup falls back to.
    m_maxTime = new QLineEdit(QString::number(SetupParameters{}.maxTimeSec));
    m_maxTime->setObjectName(QStringLiteral("MaxTimeTextBox"));
    m_maxTime->setAccessibleName(QStringLiteral("Max run time (s)"));
    // Zero decimals, so only whole seconds are accepted.
    m_maxTime->setValidator(new QDoubleValidator(kMaxTimeRange.low, kMaxTimeRange.high, 0, m_maxTime));
    m_backToBack = checkBox("BackToBackModeCheckBox", QStringLiteral("Back To Back Mode"), false);
    m_decideEarly = checkBox("DecideEarlyCheckBox", QStringLiteral("End accumulations once decided"), true);
    m_decideEarly->setToolTip(
        QStringLiteral("An accumulation whose counts already prove its BER below a tenth of the lower limit "
                       "ends there, on testers that read their counts while counting. Cleared, every "
                       "accumulation runs to its errors or its time."));
    // The three radio buttons all end up in the fit group, so as siblings they exclude each other
    // automatically.
    m_standardFit = radio("StandardFitRadioButton", QStringLiteral("Standard fit"));
    m_standardFit->setChecked(true);
    m_exactFit = radio("ExactFitCheckBox", QStringLiteral("Exact Gaussian fit"));
    m_densityFit = radio("DensityFitCheckBox", QStringLiteral("Gaussian tails, density fitted"));
    m_density = new QLineEdit(QStringLiteral("0.5"));
    m_density->setObjectName(QStringLiteral("TransitionDensityTextBox"));
    m_density->setAccessibleName(QStringLiteral("Transition density"));
    // The density box is enabled only while the exact fit is chosen (see showFitMethod and
    // fitMethodChanged).
    m_density->setEnabled(false);
    m_densityNote = new QLabel;
    m_densityNote->setObjectName(QStringLiteral("TransitionDensityNote"));
    m_densityNote->setWordWrap(true);
    m_densityNote->setStyleSheet(QStringLiteral("color: #c00000;"));
    // Stays hidden until fitMethodChanged finds the typed density invalid.
    m_densityNote->setVisible(false);

    auto* title = makeTitle("JitterSetupLabel", QStringLiteral("Jitter Setup Control"));

    auto* ber = new QGroupBox(QStringLiteral("Jitter BER Setup"));
    ber->setObjectName(QStringLiteral("JitterBERGroup"));
    auto* berForm = form(ber);
    auto* range = new QLabel(QStringLiteral("BER Meas Range"));
    QFont bold = range->font();
    bold.setBold(true);
    range->setFont(bold);
    berForm->addRow(range);
    berForm->addRow(QStringLiteral("Upper Meas Limit"), m_upper);
    berForm->addRow(QStringLiteral("Lower Meas Limit"), m_lower);
    berForm->addRow(QStringLiteral("Show Results for BER:"), m_limit);
    berForm->addRow(QStringLiteral("Min Errors per Point"), m_errors);
    berForm->addRow(QStringLiteral("Max Accum Time in Secs Per Pt."), m_accumTime);
    // Which fits the entries allow, beside the list.
    QLabel* pointsNote = note("2 and 3: not for the density fit");
    pointsNote->setObjectName(QStringLiteral("MinPointsNote"));
    // Overrides the wrapping set by note(), so the note stays on one line beside the list instead
    // of growing taller.
    pointsNote->setWordWrap(false);
    auto* pointsRow = new QHBoxLayout;
    pointsRow->addWidget(m_minPoints);
    pointsRow->addWidget(pointsNote);
    berForm->addRow(QStringLiteral("Min Points per Edge"), pointsRow);
    berForm->addRow(QStringLiteral("Step Size In PS"), m_step);
    berForm->addRow(m_backToBack);
    berForm->addRow(m_decideEarly);
    // Goes into the column that form() installed, so it sits below the form rows.
    ber->layout()->addWidget(
        note("Each edge is read from the upper limit down to the lower one, with at least the "
             "errors per point, each accumulation for at most its time. The fit extrapolates "
             "both edges to the BER the results are shown for. Back to back mode takes "
             "readings that counted no error as an upper bound."));
    // One choice of three, each with what it assumes beneath it.
    auto* fitBox = new QGroupBox(QStringLiteral("Fit"));
    fitBox->setObjectName(QStringLiteral("FitGroup"));
    auto* fitColumn = new QVBoxLayout(fitBox);
    auto* densityRow = new QFormLayout;
    densityRow->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    densityRow->addRow(QStringLiteral("Transition density"), m_density);
    // Widgets and one layout share this list; the density row and its note come right after the
    // exact fit button, the only fit that enables the box.
    for (QObject* item : std::initializer_list<QObject*>{
             m_standardFit, note("Reads Q from the BER by the library's approximation of the Gaussian tail."),
             m_exactFit, densityRow, m_densityNote,
             note("Reads Q from the exact Gaussian tail of a dual-Dirac eye, whose edges hold half the "
                  "transition density each."),
             m_densityFit,
             note("Finds each edge's density too, for DJ that is not dual-Dirac; needs four points an "
                  "edge.")}) {
        // Anything that is not a layout here is one of the widgets above.
        if (auto* layout = qobject_cast<QLayout*>(item))
            fitColumn->addLayout(layout);
        else
            fitColumn->addWidget(static_cast<QWidget*>(item));
    }

    auto* delay = new QGroupBox(QStringLiteral("Jitter Delay Setup"));
    delay->setObjectName(QStringLiteral("JitterDelayGroup"));
    auto* delayForm = form(delay);
    delayForm->addRow(m_autoAlign);
    delayForm->addRow(QStringLiteral("Left Edge Start Delay (ps)"), m_leftStart);
    delayForm->addRow(QStringLiteral("Right Edge Start Delay (ps)"), m_rightStart);
    delayForm->addRow(QStringLiteral("Target TJ interval (+- ps)"), m_targetTJ);
    delayForm->addRow(QStringLiteral("Max run time with a target (s)"), m_maxTime);
    delay->layout()->addWidget(
        note("With auto align, the instrument finds the eye and each edge starts where the BER "
             "reaches the upper limit. Without it, the edges start at the delays typed here. With a "
             "target, the run reads on after the scan until the TJ interval is that narrow."));

    auto* bert = new QGroupBox(QStringLiteral("BERT"));
    bert->setObjectName(QStringLiteral("BertGroup"));
    auto* bertForm = form(bert);
    m_connectButton = makeButton(nullptr, "BERTConnectionButton", QStringLiteral("BERT Connection"));
    auto* connectionRow = new QHBoxLayout;
    connectionRow->addWidget(m_connection);
    connectionRow->addWidget(m_connectButton);
    bertForm->addRow(QStringLiteral("Current BERT Connection"), connectionRow);
    // What the key stands for, under it and across the group: model, address or resource, identification.
    bert->layout()->addWidget(m_connectionDetail);
    bert->layout()->addWidget(note("The instrument a run measures with: chosen in the connection dialog."));

    auto* storeBox = new QGroupBox(QStringLiteral("Results Store"));
    storeBox->setObjectName(QStringLiteral("ResultsStoreGroup"));
    auto* storeForm = form(storeBox);
    // Replaces the size-hint policy set by form(), so the store path field grows with the group.
    storeForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_store = new QLineEdit;
    m_store->setObjectName(QStringLiteral("ResultsStoreEdit"));
    m_store->setAccessibleName(QStringLiteral("Results store"));
    m_store->setPlaceholderText(QStringLiteral("none: logs only"));
    m_storeBrowse = makeButton(nullptr, "ResultsStoreBrowseButton", QStringLiteral("Browse..."));
    auto* storeRow = new QHBoxLayout;
    storeRow->addWidget(m_store, 1);
    storeRow->addWidget(m_storeBrowse);
    storeForm->addRow(QStringLiteral("Results store"), storeRow);
    storeBox->layout()->addWidget(
        note("Log To File also records a run in this store, with its instrument and readings: "
             "an SQLite file, created when missing, or a postgresql:// URL."));

    // The labels of the next run, two fields a row: short, free text, recorded with the run in the store.
    auto* labelsBox = new QGroupBox(QStringLiteral("Run Labels"));
    labelsBox->setObjectName(QStringLiteral("RunLabelsGroup"));
    auto* labelsGrid = new QGridLayout(labelsBox);
    // Fields fill a four-column grid: for index 2 the caption goes to row 1, column 0, and the
    // edit to column 1; for index 3 they go to columns 2 and 3.
    for (const RunLabelField& field : runLabelFields()) {
        const QString caption = QString::fromLatin1(field.caption);
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("RunLabel%1TextBox").arg(caption));
        edit->setAccessibleName(caption);
        auto* label = new QLabel(caption);
        label->setObjectName(QStringLiteral("RunLabel%1Label").arg(caption));
        label->setBuddy(edit);
        // Read before push_back, so it is this field's index.
        const int at = static_cast<int>(m_labels.size());
        labelsGrid->addWidget(label, at / 2, at % 2 * 2);
        labelsGrid->addWidget(edit, at / 2, at % 2 * 2 + 1);
        m_labels.push_back(edit);
    }
    // Only the edit columns stretch; the captions keep their width.
    labelsGrid->setColumnStretch(1, 1);
    labelsGrid->setColumnStretch(3, 1);

    auto* reset = makeButton(nullptr, "ResetButton", QStringLiteral("Reset To Default"));
    m_restoreButton = makeButton(nullptr, "RestoreSetupButton", QStringLiteral("Restore Last Setup"));
    m_restoreButton->setToolTip(
        QStringLiteral("The setup and the connection of the last run or connection, as kept then."));
    auto* help = makeButton(nullptr, "JitterSetupHelpButton", QStringLiteral("Jitter Setup Help"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reset);
    buttons->addWidget(m_restoreButton);
    buttons->addStretch();
    buttons->addWidget(help);

    // Read down the left column, then the right one; the keyboard follows the same order.
    auto* left = new QVBoxLayout;
    left->addWidget(ber);
    left->addWidget(fitBox);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(delay);
    right->addWidget(bert);
    right->addWidget(storeBox);
    right->addWidget(labelsBox);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(columns);
    layout->addStretch();
    layout->addLayout(buttons);

    // The order follows the left column, then the right one, as the reading order above; the
    // labels are chained separately below.
    setTabChain({m_upper,      m_lower,         m_limit,       m_errors,      m_accumTime, m_minPoints,
                 m_step,       m_backToBack,    m_decideEarly, m_standardFit, m_exactFit,  m_density,
                 m_densityFit, m_autoAlign,     m_leftStart,   m_rightStart,  m_targetTJ,  m_maxTime,
                 m_connection, m_connectButton, m_store,       m_storeBrowse});
    // The labels read across each row, then down; the page's buttons come last.
    QWidget* previous = m_storeBrowse;
    // std::exchange passes the old previous widget and stores this label, so each call links the
    // last widget to the next one: browse button to label 0, label 0 to label 1, and so on.
    for (QLineEdit* label : m_labels)
        setTabChain({std::exchange(previous, label), label});
    // Here previous is the last label, or the browse button if there are no label fields.
    setTabChain({previous, reset, m_restoreButton, help});

    connect(m_limit, &QComboBox::currentIndexChanged, this, &JitterSetupControl::limitPicked);
    connect(m_autoAlign, &QCheckBox::toggled, this, &JitterSetupControl::autoAlignToggled);
    connect(m_backToBack, &QCheckBox::toggled, this, &JitterSetupControl::backToBackToggled);
    // The three exclude each other: the one switched on says the fit.
    for (QRadioButton* fit : {m_standardFit, m_exactFit, m_densityFit})
        connect(fit, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                fitMethodChanged();
        });
    // Every keystroke rechecks the density and updates the colour and note; editingFinished then
    // puts back the density in use if the text is invalid.
    connect(m_density, &QLineEdit::textChanged, this, &JitterSetupControl::fitMethodChanged);
    connect(m_density, &QLineEdit::editingFinished, this, &JitterSetupControl::densityEdited);
    // Runs the reset only after the user confirms in the dialog.
    connect(reset, &QPushButton::clicked, this, [this] {
        if (m_services.dialogs.confirm(
                this, "Reset To Default",
                "Set every list, the auto align, the start delays and the target to their defaults?"))
            resetClicked();
    });
    connect(m_restoreButton, &QPushButton::clicked, this, &JitterSetupControl::JSRestoreLastSetup);
    connect(m_connectButton, &QPushButton::clicked, this, &JitterSetupControl::connectionClicked);
    connect(m_store, &QLineEdit::editingFinished, this, &JitterSetupControl::ResultsStoreChanged);
    connect(m_storeBrowse, &QPushButton::clicked, this, &JitterSetupControl::storeBrowseClicked);
    connect(help, &QPushButton::clicked, this, [this] { m_services.help.showHelp(HelpViewer::kSetupPage); });
}

QComboBox* JitterSetupControl::addList(const char* name, const std::vector<std::string>& entries,
                                       int selected) {
    auto* list = new QComboBox;
    list->setObjectName(QString::fromLatin1(name));
    // As wide as its longest entry, not as the page.
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // fillList both fills the list and selects the default index.
    fillList(list, entries, selected);
    return list;
}

// Collects the lists' texts, check boxes, typed numbers and labels; the shown record's setup is
// passed in alongside the list texts.
RunSetup JitterSetupControl::ReadSetup() const {
    const auto shown = [](const QComboBox* list) { return list->currentText().toStdString(); };
    std::optional<std::string> limit;
    // currentIndex is -1 when nothing is selected, e.g. in an empty list, and then the limit is
    // passed as nullopt.
    if (m_limit->currentIndex() >= 0)
        limit = shown(m_limit);
    RunSetup run;
    run.setup = setupFromLists({shown(m_upper), shown(m_lower), limit, shown(m_errors), shown(m_accumTime),
                                shown(m_minPoints), shown(m_step)},
                               m_session.shown().state.record.setup);
    // Auto align checked means the run finds its own start edges.
    run.setup.manualStartEdges = !m_autoAlign->isChecked();
    run.setup.backToBackMode = m_backToBack->isChecked();
    run.setup.decideEarly = m_decideEarly->isChecked();
    // Text the validators let through but that is no number above 0 (empty, half typed, or 0) is none; a
    // number outside the range, which they let through while it is typed, is the nearest the run allows.
    const auto typedWithin = [](const QLineEdit* box, SetupRange range) {
        bool ok = false;
        const double v = box->text().toDouble(&ok);
        return ok && v > 0 && std::isfinite(v) ? std::optional<double>(std::clamp(v, range.low, range.high))
                                               : std::nullopt;
    };
    // With no usable target the run gets 0, which is what an empty box (shown as "none") stands
    // for.
    run.setup.targetTJPS = typedWithin(m_targetTJ, kTargetTJRange).value_or(0);
    run.setup.maxTimeSec = typedWithin(m_maxTime, kMaxTimeRange).value_or(SetupParameters{}.maxTimeSec);
    // The typed start delays are read only when auto align is off; otherwise the run's start
    // fields keep the values they were constructed with.
    if (run.setup.manualStartEdges) {
        const StartEdges edges =
            typedStartEdges(m_leftStart->text().toStdString(), m_rightStart->text().toStdString());
        run.leftStartPS = edges.leftPS;
        run.rightStartPS = edges.rightPS;
    }
    // Label texts follow the same order as runLabelFields(), because m_labels was filled in that
    // order.
    std::vector<std::string> typed;
    for (const QLineEdit* edit : m_labels)
        typed.push_back(edit->text().toStdString());
    run.labels = runLabels(typed);
    return run;
}

int JitterSetupControl::limitIndex() const {
    return m_limit->currentIndex();
}

// A position that is nullopt leaves its list as it is. Changing m_limit's index emits
// currentIndexChanged, so limitPicked runs and emits JSChangeExtrapolationLimit.
void JitterSetupControl::moveLists(const SetupListPositions& to) {
    const std::pair<QComboBox*, std::optional<int>> moves[] = {
        {m_upper, to.upperBERLimit},   {m_lower, to.lowerBERLimit},       {m_limit, to.extrapolationLimit},
        {m_errors, to.errorsPerPoint}, {m_accumTime, to.maxAccumTimeSec}, {m_minPoints, to.minPointsPerEdge},
        {m_step, to.stepSizePS}};
    for (const auto& [list, position] : moves)
        if (position)
            list->setCurrentIndex(*position);
}

void JitterSetupControl::autoAlignToggled(bool checked) {
    m_leftStart->setEnabled(!checked);
    m_rightStart->setEnabled(!checked);
}

// The upper list is refilled first, because its entries depend on the mode and the connection
// type; after that the mode's positions index into the new entries.
void JitterSetupControl::backToBackToggled(bool checked) {
    const SetupList upper = upperLimitList(checked, m_session.shown().state.connection.bertConnectionType);
    fillList(m_upper, upper.entries, upper.defaultIndex);
    moveLists(backToBackPositions(checked));
}

// Keeps back to back mode and moves the lists to its reset positions. The fit choice, the store
// and the run labels are left as they are.
void JitterSetupControl::resetClicked() {
    moveLists(resetPositions(m_backToBack->isChecked()));
    m_autoAlign->setChecked(true);
    m_decideEarly->setChecked(true);
    // Disabled directly as well, since setChecked(true) emits toggled only if the box was not
    // already checked.
    m_leftStart->setEnabled(false);
    m_rightStart->setEnabled(false);
    m_leftStart->setText(QStringLiteral("0"));
    m_rightStart->setText(QStringLiteral("0"));
    m_targetTJ->clear();
    m_maxTime->setText(QString::number(SetupParameters{}.maxTimeSec));
}

// Back to back mode comes first, so when restoring, its handler refills the upper list before the
// upper list's kept text is looked up. The density box comes before the fit buttons.
std::vector<QWidget*> JitterSetupControl::restoredControls() const {
    return {m_backToBack,  m_upper,    m_lower,      m_limit,       m_errors,     m_accumTime,
            m_minPoints,   m_step,     m_autoAlign,  m_leftStart,   m_rightStart, m_density,
            m_standardFit, m_exactFit, m_densityFit, m_decideEarly, m_targetTJ,   m_maxTime};
}

// Keyed by object name: lists give their text, check boxes and radio buttons give "1" or "0", and
// line edits give their text.
std::map<std::string, std::string> JitterSetupControl::setupChoices() const {
    std::map<std::string, std::string> choices;
    for (QWidget* w : restoredControls()) {
        QString shown;
        // The QComboBox check comes before QAbstractButton; QRadioButton and QCheckBox both fall
        // under QAbstractButton.
        if (auto* list = qobject_cast<QComboBox*>(w))
            shown = list->currentText();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            shown = button->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        else if (auto* box = qobject_cast<QLineEdit*>(w))
            shown = box->text();
        choices[w->objectName().toStdString()] = shown.toStdString();
    }
    return choices;
}

// A name missing from the map, or a list text no longer among the entries, leaves that control
// unchanged.
void JitterSetupControl::restoreSetupChoices(const std::map<std::string, std::string>& choices) {
    for (QWidget* w : restoredControls()) {
        const auto kept = choices.find(w->objectName().toStdString());
        if (kept == choices.end())
            continue;
        const QString shown = QString::fromStdString(kept->second);
        // As a user's picks: each change runs its handler, as a click would.
        if (auto* list = qobject_cast<QComboBox*>(w)) {
            if (const int at = list->findText(shown); at >= 0)
                list->setCurrentIndex(at);
        } else if (auto* radioButton = qobject_cast<QRadioButton*>(w)) {
            // Only a "1" is applied, because unchecking one exclusive radio button picks no other;
            // checking the kept one unchecks the rest.
            if (shown == QLatin1String("1"))
                radioButton->setChecked(true);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            button->setChecked(shown == QLatin1String("1"));
        } else if (auto* box = qobject_cast<QLineEdit*>(w)) {
            box->setText(shown);
        }
    }
}

void JitterSetupControl::setRestoreAllowed(bool allowed) {
    m_restoreButton->setEnabled(allowed);
}

// Shows the connection and the record's start delays, rounded to whole picoseconds.
void JitterSetupControl::showSetupBertConnection() {
    const MeasurementRecord& r = m_session.shown().state.record;
    showConnection(m_connection, m_connectionDetail, m_session.shown().state.connection);
    m_leftStart->setText(wholePicoseconds(r.leftStartPS));
    m_rightStart->setText(wholePicoseconds(r.rightStartPS));
}

void JitterSetupControl::updateExtrapolationLimit() {
    followLimit(m_limit, m_session.shown().state.record.setup);
}

void JitterSetupControl::setConnectionChangeAllowed(bool allowed) {
    m_connectButton->setEnabled(allowed);
    showConnection(m_connection, m_connectionDetail, m_session.shown().state.connection);
}

// An index of -1 comes from a cleared list and emits nothing.
void JitterSetupControl::limitPicked(int index) {
    // The bathtub page's list follows, and its pick is the session's.
    if (index >= 0)
        emit JSChangeExtrapolationLimit();
}

std::string JitterSetupControl::resultsStore() const {
    // Surrounding spaces are trimmed, so text of spaces alone counts as no store.
    return m_store->text().trimmed().toStdString();
}

void JitterSetupControl::setResultsStore(const std::string& store) {
    m_store->setText(QString::fromStdString(store));
}

// A cancelled dialog returns nullopt and changes nothing. setText does not emit editingFinished,
// so the change is signalled here directly.
void JitterSetupControl::storeBrowseClicked() {
    if (const std::optional<std::string> path = m_services.dialogs.storeFileName(this)) {
        setResultsStore(*path);
        emit ResultsStoreChanged();
    }
}

void JitterSetupControl::connectionClicked() {
    m_services.dialogs.showConnectionDialog(this, m_session);
    // Refreshed after the dialog, which may have changed the session's connection.
    showConnection(m_connection, m_connectionDetail, m_session.shown().state.connection);
}

// A non-empty note means fitMethodChanged last found the text invalid. With the box's signals
// blocked, putting the density back does not re-run fitMethodChanged, so the note is not cleared.
void JitterSetupControl::densityEdited() {
    // Text that is no density gives way to the one in use once the editing ends; the note stays to say why.
    if (m_densityNote->text().isEmpty())
        return;
    const QSignalBlocker blocker(m_density);
    m_density->setText(QString::fromStdString(formatGeneral(m_method.transitionDensity)));
    m_density->setStyleSheet(QString());
}

void JitterSetupControl::showFitMethod(const FitMethod& method) {
    // All four are blocked, so showing a method runs no fitMethodChanged and emits no
    // JSChangeFitMethod. A density fit takes precedence over an exact one when both flags are set.
    const QSignalBlocker standard(m_standardFit), exact(m_exactFit), density(m_densityFit), text(m_density);
    QRadioButton* chosen = method.densityFitted   ? m_densityFit
                           : method.exactGaussian ? m_exactFit
                                                  : m_standardFit;
    chosen->setChecked(true);
    m_density->setText(QString::fromStdString(formatGeneral(method.transitionDensity)));
    m_density->setEnabled(m_exactFit->isChecked());
    // Stored last, so it becomes the "before" that the next fitMethodChanged compares against.
    m_method = method;
}

void JitterSetupControl::fitMethodChanged() {
    FitMethod& method = m_method;
    // A copy taken before method, which refers to m_method, is overwritten below.
    const FitMethod before = method;
    // The density stays when another fit is chosen: it is where the density search starts, and what the
    // best estimate assumes where the points cannot give it.
    method = fitMethodNamed(m_densityFit->isChecked() ? kDensityFitKey
                            : m_exactFit->isChecked() ? kExactFitKey
                                                      : kStandardFitKey);
    // The previous density is carried over, because fitMethodNamed returns a method with its own
    // density.
    method.transitionDensity = before.transitionDensity;
    m_density->setEnabled(m_exactFit->isChecked());
    bool valid = false;
    // A density is a share of the bits, from 1 % to all of them. Other text keeps the last one, and the box
    // says so.
    try {
        // Unparsable text throws and is caught below, which leaves valid false.
        const double density = parseNumber(m_density->text().toStdString());
        if (isTransitionDensity(density)) {
            method.transitionDensity = density;
            valid = true;
        }
    } catch (const std::exception&) {
    }
    // Invalid text turns red, and the note names the density still in use, e.g. typing "0.005"
    // while 0.5 is in use keeps 0.5.
    m_density->setStyleSheet(valid ? QString() : QStringLiteral("color: #c00000;"));
    m_densityNote->setText(valid ? QString()
                                 : QStringLiteral("A transition density is from 0.01 to 1; the fit keeps %1.")
                                       .arg(QString::fromStdString(formatGeneral(method.transitionDensity))));
    m_densityNote->setVisible(!valid);
    // The signal is emitted only when the kind of fit changes, or when the density changes while
    // the exact fit is chosen. With the standard fit, typing 0.4 over 0.5 updates m_method
    // quietly.
    if (method.exactGaussian != before.exactGaussian || method.densityFitted != before.densityFitted ||
        (m_exactFit->isChecked() && method.transitionDensity != before.transitionDensity))
        emit JSChangeFitMethod();
}
