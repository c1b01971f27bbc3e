// SPDX-License-Identifier: MIT
// The "Measurement Data" page: every measured point as read-only text, printed as a listing and saved
// as comma-separated text.
#pragma once

#include "SessionHost.h"
#include "ShellServices.h"

#include <QPlainTextEdit>
#include <QWidget>

class QLabel;

// The point list: text that can be selected, copied and scrolled, never edited. Typing, pasting and the
// context menu, and dropping text on it, are refused with "Cannot edit the measurement data".
class RawDataTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    RawDataTextBox(Messenger& messenger, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void refuse();
    Messenger& m_messenger;
};

class MeasDataControl : public QWidget {
    Q_OBJECT
public:
    MeasDataControl(ShellServices& services, SessionHost& session, QWidget* parent = nullptr);

    // Rebuilds the point list from the record.
    void UpdateData();
    // Empties the point list.
    void Initialize();

    RawDataTextBox* textBox() const { return m_text; }

signals:
    // `what` was printed ("the measurement data").
    void Printed(const QString& what);

private:
    void printClicked();
    void saveClicked();

    ShellServices& m_services;
    SessionHost& m_session;
    RawDataTextBox* m_text;
    QLabel* m_status;
};
