// SPDX-License-Identifier: MIT
// The connection dialog.
#include "BertConnectionDialog.h"

#include "GpibAddressCheck.h"
#include "InstrumentModels.h"
#include "InstrumentResource.h"
#include "PageWidgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

namespace {

// The hourglass over the dialog while it works, back to normal however the work ends. The message
// boxes it shows meanwhile keep their own pointer.
class Hourglass {
public:
    explicit Hourglass(QWidget& over) : m_over(over) { m_over.setCursor(Qt::WaitCursor); }
    ~Hourglass() { m_over.unsetCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    QWidget& m_over;
};

} // namespace

BertConnectionDialog::BertConnectionDialog(SessionHost& session, Messenger& messenger, QWidget* parent,
                                           LanSearch search)
    : QDialog(parent), m_session(session), m_messenger(messenger),
      m_address(new QLineEdit(QStringLiteral("17"))), m_resource(new QLineEdit), m_search(std::move(search)),
      m_connection(new QComboBox) {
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
    for (const std::string& key : dialogConnectionKeys())
        m_connection->addItem(QString::fromStdString(key));
    m_connection->setCurrentIndex(0);

    auto* addressLabel = new QLabel(QStringLiteral("GPIB Address"));
    addressLabel->setObjectName(QStringLiteral("Label1"));
    addressLabel->setBuddy(m_address);
    auto* form = new QFormLayout;
    form->addRow(addressLabel, m_address);
    auto* resourceLabel = new QLabel(QStringLiteral("Or Resource"));
    resourceLabel->setObjectName(QStringLiteral("ResourceLabel"));
    resourceLabel->setBuddy(m_resource);
    auto* find = makeButton(this, "FindButton", QStringLiteral("Find..."));
    find->setToolTip(QStringLiteral("Search the LAN for instruments (3 s)"));
    auto* resourceRow = new QHBoxLayout;
    resourceRow->addWidget(m_resource, 1);
    resourceRow->addWidget(find);
    form->addRow(resourceLabel, resourceRow);
    form->addRow(QStringLiteral("Instrument"), m_connection);

    auto* connectButton = makeButton(this, "OKButton", QStringLiteral("Connect"));
    auto* cancel = makeButton(this, "CancelButton", QStringLiteral("Cancel"));
    connectButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(connectButton);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    setMinimumWidth(420);
    connect(connectButton, &QPushButton::clicked, this, &BertConnectionDialog::connectClicked);
    connect(find, &QPushButton::clicked, this, &BertConnectionDialog::findClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void BertConnectionDialog::connectClicked() {
    const Hourglass hourglass(*this);
    // A resource, when one is typed, stands in place of the address; checked whole as well.
    const std::string resource = m_resource->text().trimmed().toStdString();
    if (!resource.empty()) {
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
    if (!address.address) {
        m_messenger.showMessage(address.message, {}, Severity::Warning);
        return;
    }
    connectTo(m_connection->currentText().toStdString(), *address.address, {});
    accept();
}

void BertConnectionDialog::connectTo(const std::string& key, int16_t address, const std::string& resource) {
    // Connected on the session's thread, which owns the instrument; the pages follow as it tells them.
    m_session.send([key, address, resource](MeasurementSession& s) { s.connect(key, address, resource); });
}

void BertConnectionDialog::findClicked() {
    std::vector<DiscoveredInstrument> found;
    {
        const Hourglass hourglass(*this);
        found = m_search();
    }
    if (found.empty()) {
        m_messenger.showMessage("No instrument answered the search. An instrument the search cannot reach, "
                                "or one behind a LAN-GPIB gateway, is given by its resource string.",
                                {}, Severity::Information);
        return;
    }
    const auto driven = std::find_if(found.begin(), found.end(), [](const DiscoveredInstrument& d) {
        return findModelIdentifiedBy(d.identification) != nullptr;
    });
    const DiscoveredInstrument& chosen = driven != found.end() ? *driven : found.front();
    m_resource->setText(QString::fromStdString(chosen.resource));
    if (const InstrumentModel* model = findModelIdentifiedBy(chosen.identification))
        m_connection->setCurrentText(QString::fromLatin1(model->key));
    std::string list = "Found:";
    for (const DiscoveredInstrument& d : found) {
        const InstrumentModel* model = findModelIdentifiedBy(d.identification);
        list += "\r\n" + d.resource + "  " + d.identification + "  " +
                (model != nullptr ? std::string("driver: ") + model->name : std::string("no driver"));
    }
    m_messenger.showMessage(list, {}, Severity::Information);
}
