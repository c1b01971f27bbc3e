// SPDX-License-Identifier: MIT
// The connection dialog.
#include "BertConnectionDialog.h"

#include "GpibAddressCheck.h"
#include "InstrumentModels.h"
#include "InstrumentResource.h"
#include "PageWidgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

namespace {

// The hourglass over the dialog while it works, back to normal however the work ends. The message
// boxes it shows meanwhile keep their own pointer.
class Hourglass {
public:
    // Sets the wait cursor on construction and clears it on destruction, so an early return or an
    // exception still restores the arrow. Copying is deleted so that only one object clears it.
    explicit Hourglass(QWidget& over) : m_over(over) { m_over.setCursor(Qt::WaitCursor); }
    ~Hourglass() { m_over.unsetCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    QWidget& m_over;
};

} // namespace

// Builds the form with address 17 preset and the address choice checked, lists the models, and
// leaves focus in the address field with its text selected.
BertConnectionDialog::BertConnectionDialog(SessionHost& session, Messenger& messenger, QWidget* parent,
                                           LanSearch search, ModelFileChooser chooseModelFile,
                                           const std::filesystem::path& modelsFolder)
    : QDialog(parent), m_session(session), m_messenger(messenger),
      m_address(new QLineEdit(QStringLiteral("17"))), m_resource(new QLineEdit), m_search(std::move(search)),
      m_chooseModelFile(std::move(chooseModelFile)), m_connection(new QComboBox),
      m_byAddress(new QRadioButton(QStringLiteral("GPIB Address"))),
      m_byResource(new QRadioButton(QStringLiteral("Or Resource"))),
      m_range(new QLabel(QStringLiteral("1 to 30"))) {
    setObjectName(QStringLiteral("BertConnectionDialog"));
    setWindowTitle(QStringLiteral("BERT Connection"));
    setModal(true);
    m_address->setObjectName(QStringLiteral("GPIBAddressTextBox"));
    m_address->setAccessibleName(QStringLiteral("GPIB Address"));
    m_resource->setObjectName(QStringLiteral("ResourceTextBox"));
    m_resource->setAccessibleName(QStringLiteral("Or Resource"));
    m_resource->setPlaceholderText(QStringLiteral("TCPIP0::host::gpib0,17::INSTR"));
    m_resource->setToolTip(QStringLiteral("An instrument on a LAN or USB, in place of the GPIB address:\n"
                                          "TCPIP0::HOST::gpib0,17::INSTR (a LAN-GPIB gateway)\n"
                                          "TCPIP0::HOST::inst0::INSTR (VXI-11)\n"
                                          "TCPIP0::HOST::5025::SOCKET (raw SCPI)\n"
                                          "USB0::VID::PID::SERIAL::INSTR or /dev/usbtmcN"));
    m_connection->setObjectName(QStringLiteral("BertConnectionComboBox"));
    m_connection->setAccessibleName(QStringLiteral("BERT Connection"));
    // A described model's long file name is cut short in the list rather than widening the dialog.
    m_connection->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_connection->setMinimumContentsLength(24);
    // A description in the models folder that cannot be used is said once, and the others are listed.
    if (const std::vector<std::string> refused = enterModelsFolder(modelsFolder); !refused.empty()) {
        std::string text = "Not listed, as the description cannot be used:";
        for (const std::string& r : refused)
            text += "\r\n" + r;
        m_messenger.showMessage(text, {}, Severity::Warning);
    }
    // With no name to keep, findText matches nothing and the first model is selected.
    listModels({});

    // The address or the resource: one choice, which typing into either field makes. The address's button
    // carries the address's caption.
    m_byAddress->setObjectName(QStringLiteral("Label1"));
    m_byAddress->setAccessibleName(QStringLiteral("GPIB Address"));
    m_byResource->setObjectName(QStringLiteral("ResourceLabel"));
    m_byResource->setAccessibleName(QStringLiteral("Or Resource"));
    m_byAddress->setChecked(true);
    m_range->setObjectName(QStringLiteral("GPIBAddressRangeLabel"));
    m_range->setAccessibleName(QStringLiteral("GPIB address range"));
    m_address->setAccessibleDescription(QStringLiteral("1 to 30"));
    auto* find = makeButton(this, "FindButton", QStringLiteral("Find..."));
    find->setToolTip(QStringLiteral("Search the LAN for instruments (3 s)"));
    auto* grid = new QGridLayout;
    grid->addWidget(m_byAddress, 0, 0);
    grid->addWidget(m_address, 0, 1);
    grid->addWidget(m_range, 0, 2);
    grid->addWidget(m_byResource, 1, 0);
    grid->addWidget(m_resource, 1, 1);
    grid->addWidget(find, 1, 2);
    auto* instrumentLabel = new QLabel(QStringLiteral("Instrument"));
    instrumentLabel->setBuddy(m_connection);
    auto* modelFile = makeButton(this, "ModelFileButton", QStringLiteral("Model File..."));
    modelFile->setToolTip(QStringLiteral("A description of a tester that is not listed (TOML)"));
    grid->addWidget(instrumentLabel, 2, 0);
    grid->addWidget(m_connection, 2, 1);
    grid->addWidget(modelFile, 2, 2);
    grid->setColumnStretch(1, 1);
    // A LAN resource shows whole.
    m_resource->setMinimumWidth(
        m_resource->fontMetrics().horizontalAdvance(QStringLiteral("TCPIP0::255.255.255.255::inst0::INSTR")) +
        16);
    // Any edit of the address, even emptying it, selects the address choice.
    connect(m_address, &QLineEdit::textChanged, this, [this] { m_byAddress->setChecked(true); });
    // textChanged also fires on setText, so a resource filled in by a search selects the resource
    // choice, and clearing the resource falls back to the address.
    connect(m_resource, &QLineEdit::textChanged, this,
            [this](const QString& text) { (text.isEmpty() ? m_byAddress : m_byResource)->setChecked(true); });

    auto* connectButton = makeButton(this, "OKButton", QStringLiteral("Connect"));
    auto* cancel = makeButton(this, "CancelButton", QStringLiteral("Cancel"));
    connectButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(connectButton);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(connectButton, &QPushButton::clicked, this, &BertConnectionDialog::connectClicked);
    connect(find, &QPushButton::clicked, this, &BertConnectionDialog::findClicked);
    connect(modelFile, &QPushButton::clicked, this, &BertConnectionDialog::modelFileClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Tab reads the dialog as the eye does, and it opens where the user types first.
    setTabChain({m_byAddress, m_address, m_byResource, m_resource, find, m_connection, modelFile,
                 connectButton, cancel});
    m_address->setFocus();
    m_address->selectAll();
}

void BertConnectionDialog::listModels(const QString& chosen) {
    // Rebuilds the list from dialogConnectionKeys on each call, so a model described since the
    // last call appears. It then selects `chosen`; a name not in the list selects the first entry,
    // since findText gives -1 and that is clamped to 0.
    m_connection->clear();
    for (const std::string& key : dialogConnectionKeys())
        m_connection->addItem(QString::fromStdString(key));
    const int at = m_connection->findText(chosen);
    m_connection->setCurrentIndex(std::max(at, 0));
}

void BertConnectionDialog::modelFileClicked() {
    // The chooser gives no file when the user cancels, and then nothing changes.
    const std::optional<std::string> file = m_chooseModelFile(this);
    if (!file)
        return;
    // A file that describedModel rejects with an exception leaves the list as it was and is
    // explained in a warning. A file it accepts is listed and selected by its key.
    try {
        const InstrumentModel& model = describedModel(*file);
        listModels(QString::fromStdString(model.key));
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("The model file cannot be used:\r\n") + e.what(), {},
                                Severity::Warning);
    }
}

void BertConnectionDialog::connectClicked() {
    // Held for the whole handler, including any warning box shown on failure.
    const Hourglass hourglass(*this);
    // A resource, when it is the choice, stands in place of the address; checked whole as well.
    const std::string resource = m_resource->text().trimmed().toStdString();
    // A GPIB resource connects by its address with no resource string; any other kind passes
    // address 0 and the whole trimmed text. The dialog closes only after the connection is queued,
    // and an illegal resource keeps it open with a warning.
    if (m_byResource->isChecked()) {
        try {
            const InstrumentResource place = parseInstrumentResource(resource);
            const bool gpib = place.kind == InstrumentResource::Kind::Gpib;
            const auto address = static_cast<int16_t>(gpib ? place.gpibAddress : 0);
            connectTo(m_connection->currentText().toStdString(), address, gpib ? std::string() : resource);
            accept();
        } catch (const std::invalid_argument& e) {
            m_messenger.showMessage(std::string("Illegal resource: ") + e.what(), {}, Severity::Warning);
        }
        return;
    }
    // The whole address is checked before anything is torn down: a typo never costs the connection in use.
    const GpibAddressCheck address = checkGpibAddress(m_address->text().toStdString());
    // The red range is set or cleared on every attempt, so a corrected address drops the warning
    // left by an earlier one.
    showRangeWarning(!address.address);
    if (!address.address) {
        m_messenger.showMessage(address.message, {}, Severity::Warning);
        // Focus and selection return to the field, so the next keystrokes replace the rejected
        // address.
        m_address->setFocus();
        m_address->selectAll();
        return;
    }
    connectTo(m_connection->currentText().toStdString(), *address.address, {});
    accept();
}

void BertConnectionDialog::showRangeWarning(bool on) {
    // The range beside the field says what was wrong with the address, while the box's text stays as it is.
    m_range->setStyleSheet(on ? QStringLiteral("color: #c00000; font-weight: bold;") : QString());
}

// The lambda captures by value, so the key, address and resource it uses do not depend on this
// call's locals at whatever moment the session runs it.
void BertConnectionDialog::connectTo(const std::string& key, int16_t address, const std::string& resource) {
    // Connected on the session's thread, which owns the instrument; the pages follow as it tells them.
    m_session.send([key, address, resource](MeasurementSession& s) { s.connect(key, address, resource); });
}

void BertConnectionDialog::findClicked() {
    std::vector<DiscoveredInstrument> found;
    {
        // The hourglass covers the search alone, so the arrow returns before the result's message
        // box opens.
        const Hourglass hourglass(*this);
        found = m_search();
    }
    // An empty result is given as information, not a warning, and points to the resource string
    // for an instrument the search missed.
    if (found.empty()) {
        m_messenger.showMessage("No instrument answered the search. An instrument the search cannot reach, "
                                "or one behind a LAN-GPIB gateway, is given by its resource string.",
                                {}, Severity::Information);
        return;
    }
    // The first instrument whose identification names a known model is preferred. When none does,
    // the first one found is filled in and the model choice is left as it was.
    const auto driven = std::find_if(found.begin(), found.end(), [](const DiscoveredInstrument& d) {
        return findModelIdentifiedBy(d.identification) != nullptr;
    });
    const DiscoveredInstrument& chosen = driven != found.end() ? *driven : found.front();
    m_resource->setText(QString::fromStdString(chosen.resource));
    // setCurrentText selects the model only when its key is in the list.
    if (const InstrumentModel* model = findModelIdentifiedBy(chosen.identification))
        m_connection->setCurrentText(QString::fromStdString(model->key));
    // Every instrument found is listed, including those not chosen: its resource, its
    // identification, and its model's driver or "no driver", one per line.
    std::string list = "Found:";
    for (const DiscoveredInstrument& d : found) {
        const InstrumentModel* model = findModelIdentifiedBy(d.identification);
        list += "\r\n" + d.resource + "  " + d.identification + "  " +
                (model != nullptr ? std::string("driver: ") + driverName(*model) : std::string("no driver"));
    }
    m_messenger.showMessage(list, {}, Severity::Information);
}
