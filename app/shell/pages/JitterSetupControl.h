// SPDX-License-Identifier: MIT
// The "Jitter Setup" page: the editor of the setup parameters (BER range, extrapolation limit, errors,
// accumulation time, points, step, start delays, back-to-back mode) and of the fit, the connection in use
// and the button that opens the connection dialog, and the labels of the next run. It holds what it shows
// until a run asks for it.
#pragma once

#include "FitMethod.h"
#include "SessionHost.h"
#include "SetupSource.h"
#include "ShellServices.h"

#include <QWidget>
#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct SetupListPositions;

class JitterSetupControl : public QWidget {
    Q_OBJECT
public:
    JitterSetupControl(ShellServices& services, SessionHost& session, QWidget* parent = nullptr);

    // The page's choices as a run's setup, with the typed start delays when auto align is off; the
    // extrapolation limit's position stays the record's.
    RunSetup ReadSetup() const;
    // The fit the page shows.
    const FitMethod& fitMethod() const { return m_method; }
    // Shows `method` as the fit chosen, as when a stored run was opened with its own fit; raises nothing.
    void showFitMethod(const FitMethod& method);
    // The position of the limit list; -1 when it shows no entry.
    int limitIndex() const;
    // Shows the connection type in use with the connection in words under it, and the record's start
    // delays rounded to whole picoseconds.
    void showSetupBertConnection();
    // Brings the limit list to the record's entry; a changed position counts as a pick.
    void updateExtrapolationLimit();
    // While a run is armed or running, another instrument cannot be connected: the run uses the driver.
    // The connection shown follows: a run that lost its instrument leaves none.
    void setConnectionChangeAllowed(bool allowed);

    // The page's choices by control name (lists and boxes as they show, check and radio buttons "1" or
    // "0"), as "Restore Last Setup" keeps them.
    std::map<std::string, std::string> setupChoices() const;
    // Shows `choices` as the user would pick them, in the page's order; names or entries the page does not
    // have are skipped.
    void restoreSetupChoices(const std::map<std::string, std::string>& choices);
    // "Restore Last Setup" reconnects: not while a run is armed or running.
    void setRestoreAllowed(bool allowed);

    // The results store "Log To File" records a run in: an SQLite file or a postgresql:// URL; empty for
    // none.
    std::string resultsStore() const;
    void setResultsStore(const std::string& store);

signals:
    // "Restore Last Setup" was clicked.
    void JSRestoreLastSetup();
    // The results store field was edited or browsed to.
    void ResultsStoreChanged();
    void JSChangeExtrapolationLimit();
    // The fit method was changed: the figures should come from the new one.
    void JSChangeFitMethod();

private:
    QComboBox* addList(const char* name, const std::vector<std::string>& entries, int selected);
    // Moves the lists to `to`, in the page's order from the upper limit to the step.
    void moveLists(const SetupListPositions& to);
    void limitPicked(int index);
    void autoAlignToggled(bool checked);
    void backToBackToggled(bool checked);
    void resetClicked();
    // The controls "Restore Last Setup" sets, in the order it sets them: the mode before the lists it
    // refills, the auto align before the delays, the density before the fit.
    std::vector<QWidget*> restoredControls() const;
    void fitMethodChanged();
    void densityEdited();
    void connectionClicked();
    void storeBrowseClicked();

    ShellServices& m_services;
    SessionHost& m_session;
    FitMethod m_method;
    QComboBox* m_upper;
    QComboBox* m_lower;
    QComboBox* m_limit;
    QComboBox* m_errors;
    QComboBox* m_accumTime;
    QComboBox* m_minPoints;
    QComboBox* m_step;
    QCheckBox* m_autoAlign;
    QCheckBox* m_backToBack;
    QCheckBox* m_decideEarly; // ends accumulations once their counts decide them
    QLineEdit* m_targetTJ;    // the TJ interval to measure to, +- ps; empty for the scan alone
    QLineEdit* m_maxTime;     // the run time a target may take, s
    QRadioButton* m_standardFit;
    QRadioButton* m_exactFit;
    QRadioButton* m_densityFit;
    QLineEdit* m_density;
    QLabel* m_densityNote; // why a density was refused
    QLineEdit* m_leftStart;
    QLineEdit* m_rightStart;
    QLineEdit* m_connection;
    QLabel* m_connectionDetail; // the connection in words
    QPushButton* m_connectButton;
    QPushButton* m_restoreButton;
    QLineEdit* m_store;
    QPushButton* m_storeBrowse;
    std::vector<QLineEdit*> m_labels; // in runLabelFields() order
};
