#include "ui/AccessibleTree.h"

#include <QAccessibleWidget>
#include <QProgressBar>
#include <QWidget>

namespace quorvel {

namespace {

bool leftOut(const QAccessibleInterface* child)
{
    const QObject* object = child != nullptr ? child->object() : nullptr;
    return object != nullptr && object->isWidgetType() && static_cast<const QWidget*>(object)->isHidden();
}

// A plain container whose children are the ones not hidden on purpose.
class ShownChildren final : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override
    {
        int count = 0;
        for (int index = 0; index < QAccessibleWidget::childCount(); ++index) {
            count += leftOut(QAccessibleWidget::child(index)) ? 0 : 1;
        }
        return count;
    }

    QAccessibleInterface* child(int index) const override
    {
        int shown = 0;
        for (int all = 0; all < QAccessibleWidget::childCount(); ++all) {
            QAccessibleInterface* candidate = QAccessibleWidget::child(all);
            if (leftOut(candidate)) {
                continue;
            }
            if (shown++ == index) {
                return candidate;
            }
        }
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* wanted) const override
    {
        if (leftOut(wanted)) {
            return -1;
        }
        int shown = 0;
        for (int all = 0; all < QAccessibleWidget::childCount(); ++all) {
            const QAccessibleInterface* candidate = QAccessibleWidget::child(all);
            if (candidate == wanted) {
                return shown;
            }
            shown += leftOut(candidate) ? 0 : 1;
        }
        return -1;
    }
};

// A bar whose value reads as its text shows it ("48%"), not as the count of its steps.
class ProgressInText final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressInText(QProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) { }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        return type == QAccessible::Value ? bar().text() : QAccessibleWidget::text(type);
    }

    QVariant currentValue() const override { return bar().value(); }
    void setCurrentValue(const QVariant& /*value*/) override { }
    QVariant maximumValue() const override { return bar().maximum(); }
    QVariant minimumValue() const override { return bar().minimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    [[nodiscard]] const QProgressBar& bar() const { return *static_cast<const QProgressBar*>(object()); }
};

// Plain containers (QWidget, QFrame, QDialog, QSplitter and ours derived from them) and progress bars. The
// factory is asked for each class of the object, most derived first, before Qt's own factory, so
// a class that Qt gives an interface of its own (a label, a list, a scroll area) keeps it.
QAccessibleInterface* shownChildrenFactory(const QString& className, QObject* object)
{
    if (!object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("QWidget")) {
        return new ShownChildren(widget, QAccessible::Client);
    }
    if (className == QLatin1String("QFrame")) {
        return new ShownChildren(widget, QAccessible::Border);
    }
    if (className == QLatin1String("QDialog")) {
        return new ShownChildren(widget, QAccessible::Dialog);
    }
    if (className == QLatin1String("QSplitter")) {
        return new ShownChildren(widget, QAccessible::Splitter);
    }
    if (className == QLatin1String("QProgressBar")) {
        return new ProgressInText(static_cast<QProgressBar*>(widget));
    }
    return nullptr;
}

} // namespace

void leaveHiddenWidgetsOutOfTheAccessibleTree()
{
    static const bool installed = [] {
        QAccessible::installFactory(&shownChildrenFactory);
        return true;
    }();
    (void)installed;
}

} // namespace quorvel
