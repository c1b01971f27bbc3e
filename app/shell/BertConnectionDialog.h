// SPDX-License-Identifier: MIT
// The connection dialog: the kind of instrument and its GPIB address; Connect creates the driver, which
// opens and identifies the instrument.
#pragma once

#include "InstrumentContext.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

class BertConnectionDialog : public QDialog {
    Q_OBJECT
public:
    // The connection in use stays until Connect replaces it; Cancel leaves it as it is.
    BertConnectionDialog(const InstrumentContext& context, QWidget* parent = nullptr);

    // "Connect": checks the address (a number, 1 to 30, rounded halves to even), then drops every driver
    // and creates the chosen one. An address that is wrong keeps the dialog open and the connection in
    // use; anything else closes it.
    void connectClicked();

    QLineEdit* addressBox() const { return m_address; }
    QComboBox* connectionBox() const { return m_connection; }

private:
    const InstrumentContext m_context;
    QLineEdit* m_address;
    QComboBox* m_connection;
};
