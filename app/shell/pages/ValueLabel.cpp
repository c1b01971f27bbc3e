// SPDX-License-Identifier: MIT
// A label that shows a value beside its caption.
#include "ValueLabel.h"

#include <QAccessibleWidget>

namespace {

// A plain label with no text of its own names itself after its description, so that a screen reader
// would read an empty figure as its caption. This one reads what it shows.
class ValueLabelAccessible : public QAccessibleWidget {
public:
    explicit ValueLabelAccessible(QWidget* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name || t == QAccessible::Value)
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* valueLabelInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("ValueLabel") && object->isWidgetType())
        return new ValueLabelAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

ValueLabel::ValueLabel(const QString& caption, QWidget* parent) : QLabel(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(valueLabelInterface);
        return true;
    }();
    static_cast<void>(installed);
    setAccessibleDescription(caption);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}
