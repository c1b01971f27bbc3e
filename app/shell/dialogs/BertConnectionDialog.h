// SPDX-License-Identifier: MIT
// The connection dialog: the kind of instrument and its GPIB address; Connect has the session connect
// it, which opens and identifies the instrument.
#pragma once

#include "MeasurementSession.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

class BertConnectionDialog : public QDialog {
    Q_OBJECT
public:
    // The connection in use stays until Connect replaces it; Cancel leaves it as it is.
    BertConnectionDialog(MeasurementSession& session, Messenger& messenger, QWidget* parent = nullptr);

    // "Connect": checks the address (1 to 30, a fraction rounded), then has the session connect the
    // chosen instrument in place of the one in use. An address that is wrong keeps the dialog open and
    // the connection in use; anything else closes it.
    void connectClicked();

    QLineEdit* addressBox() const { return m_address; }
    QLineEdit* resourceBox() const { return m_resource; }
    QComboBox* connectionBox() const { return m_connection; }

private:
    MeasurementSession& m_session;
    Messenger& m_messenger;
    QLineEdit* m_address;
    QLineEdit* m_resource; // a LAN or USB instrument instead of the address
    QComboBox* m_connection;
};
