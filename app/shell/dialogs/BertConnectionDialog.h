// SPDX-License-Identifier: MIT
// The connection dialog: the kind of instrument and, by an explicit choice, its GPIB address (with its
// range beside it) or its resource; Connect has the session connect it, which opens and identifies it.
#pragma once

#include "LanDiscovery.h"
#include "SessionHost.h"
#include "UserModels.h"

#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class BertConnectionDialog : public QDialog {
    Q_OBJECT
public:
    // The connection in use stays until Connect replaces it; Cancel leaves it as it is.
    // How "Find..." searches the LAN; the instruments that answered.
    using LanSearch = std::function<std::vector<DiscoveredInstrument>()>;

    // How "Model File..." asks for a description; none when the user cancelled.
    using ModelFileChooser = std::function<std::optional<std::string>(QWidget* parent)>;

    // The instrument list holds the built-in models, then the described ones: those entered before and
    // those in `modelsFolder`.
    BertConnectionDialog(
        SessionHost& session, Messenger& messenger, QWidget* parent = nullptr,
        LanSearch search = [] { return discoverLanInstruments(3000); },
        ModelFileChooser chooseModelFile = [](QWidget*) { return std::optional<std::string>(); },
        const std::filesystem::path& modelsFolder = userModelsFolder());

    // "Model File...": reads a description the user picks, enters it in the model table and chooses it.
    // One that cannot be used is said, with its file, line and reason, and changes nothing.
    void modelFileClicked();

    // "Find...": searches the LAN and puts the first instrument a driver takes (or else the first found)
    // into the resource box, saying what answered.
    void findClicked();

    // "Connect": checks the address (1 to 30, a fraction rounded), then has the session connect the
    // chosen instrument in place of the one in use. An address that is wrong keeps the dialog open and
    // the connection in use; anything else closes it.
    void connectClicked();

    QLineEdit* addressBox() const { return m_address; }
    QLineEdit* resourceBox() const { return m_resource; }
    QComboBox* connectionBox() const { return m_connection; }
    // The choice of the address or the resource.
    QRadioButton* addressChoice() const { return m_byAddress; }
    QRadioButton* resourceChoice() const { return m_byResource; }

private:
    // Fills the instrument list from the model table, keeping `chosen` chosen where it is listed.
    void listModels(const QString& chosen);
    void connectTo(const std::string& key, int16_t address, const std::string& resource);
    // Marks the range beside the address after an address outside it, and clears the mark.
    void showRangeWarning(bool on);

    SessionHost& m_session;
    Messenger& m_messenger;
    QLineEdit* m_address;
    QLineEdit* m_resource; // a LAN or USB instrument instead of the address
    LanSearch m_search;
    ModelFileChooser m_chooseModelFile;
    QComboBox* m_connection;
    QRadioButton* m_byAddress;
    QRadioButton* m_byResource;
    QLabel* m_range; // "1 to 30", beside the address
};
