// SPDX-License-Identifier: MIT
// Small builders shared by the pages: named buttons, caption and value label pairs, and filling value
// labels from rows of text.
#pragma once

#include "ConnectionState.h"
#include "ResultsTable.h"
#include "SetupParameters.h"

#include <QString>
#include <initializer_list>
#include <string>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// A button whose object name is `name` and whose caption is also its accessible name.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption);

// A page's title: a label in a larger, bold font, `scale` times the normal size.
QLabel* makeTitle(const char* name, const QString& text, double scale = 1.4);

// A caption label and a value label side by side in `grid` at `row`, starting at `column`; the value
// label, empty and selectable, carries the caption as its accessible description.
QLabel* addValueRow(QGridLayout* grid, int row, int column, const char* captionName, const QString& caption,
                    const char* valueName);

// The line beside a connection box that words the connection in use (ConnectionText.h): model, address
// or resource and identification, or the address last tried. Selectable, and wrapped where it must.
QLabel* makeConnectionDetail(const char* name);
// Shows `connection`: its key, exactly, in `box`, and in words in `detail`, which a screen reader reads
// as the box's description too.
void showConnection(QLineEdit* box, QLabel* detail, const ConnectionState& connection);

// Fills a list with `entries` anew and selects `selected` (-1 for none), without running its handlers.
void fillList(QComboBox* list, const std::vector<std::string>& entries, int selected);

// Puts an extrapolation-limit list at the record's entry without running its pick; returns whether its
// position changed.
bool showLimitEntry(QComboBox* list, const SetupParameters& setup);

// Brings an extrapolation-limit list to the record's entry: a changed position runs the list's pick,
// as a choice by the user would.
void followLimit(QComboBox* list, const SetupParameters& setup);

// Sets the text of every value label of `page` named in `rows`; labels not on the page are skipped.
void showRows(QWidget* page, const std::vector<ResultsRow>& rows);

// Empties the text of the value labels `names` of `page`.
void clearValueLabels(QWidget* page, const std::vector<const char*>& names);

// Puts `widgets` one after the other in their window's Tab order, in the order given; a widget that takes
// no focus itself passes the order on to its children.
void setTabChain(std::initializer_list<QWidget*> widgets);
