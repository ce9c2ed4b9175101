#include "ui/ManualEntryForm.h"

#include "base/PortNumber.h"
#include "core/AppModel.h"
#include "ui/ProminentButton.h"
#include "ui/SymbolIcon.h"
#include "ui/UploadLock.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// The form reads a port leniently, a sign and port 0 included, and leaves refusing port 0 to the
// model, which answers with its one alert for a wrong address or port.
constexpr PortSyntax manualPortSyntax{SignRule::plusOrMinus, 0};

} // namespace

ManualEntryForm::ManualEntryForm(AppModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("manualEntry"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(10);

    openButton_ = new QPushButton(tr("Enter IP address"));
    openButton_->setObjectName(QStringLiteral("enterAddressButton"));
    SymbolIcon::setOn(*openButton_, QStringLiteral("plus"), palette().color(QPalette::ButtonText));
    connect(openButton_, &QPushButton::clicked, this, [this] { setShowingEntry(true); });
    stack->addWidget(openButton_);

    form_ = new QWidget;
    auto* formStack = new QVBoxLayout(form_);
    formStack->setContentsMargins(0, 0, 0, 0);
    formStack->setSpacing(10);
    address_ = new QLineEdit;
    address_->setObjectName(QStringLiteral("manualAddressField"));
    address_->setPlaceholderText(tr("IP address"));
    address_->setAccessibleName(tr("IP address"));
    address_->setAccessibleDescription(tr("The IPv4 address of a machine to add, such as 192.168.1.20."));
    // The fields on one line and the buttons on their own: longer button texts (German ones)
    // keep their room in the narrowest sidebar.
    auto* fields = new QHBoxLayout;
    fields->addWidget(address_, 1);
    port_ = new QLineEdit(QString::number(defaultPort));
    port_->setObjectName(QStringLiteral("manualPortField"));
    port_->setPlaceholderText(tr("Port"));
    port_->setAccessibleName(tr("Port"));
    port_->setAccessibleDescription(tr("The TCP port the machine takes uploads on."));
    port_->setFixedWidth(80);
    fields->addWidget(port_);
    formStack->addLayout(fields);
    // Below the address, which the form starts with: the name is optional.
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("manualNameField"));
    name_->setAccessibleName(tr("Name"));
    formStack->addWidget(name_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(tr("Cancel"));
    cancel->setObjectName(QStringLiteral("manualCancelButton"));
    connect(cancel, &QPushButton::clicked, this, [this] { setShowingEntry(false); });
    row->addWidget(cancel);
    add_ = makeProminentButton(tr("Add"));
    add_->setObjectName(QStringLiteral("manualAddButton"));
    connect(add_, &QPushButton::clicked, this, &ManualEntryForm::addManualMachine);
    row->addWidget(add_);
    formStack->addLayout(row);
    stack->addWidget(form_);

    connect(address_, &QLineEdit::textChanged, this, &ManualEntryForm::updateAddButton);
    connect(port_, &QLineEdit::textChanged, this, &ManualEntryForm::updateAddButton);
    connect(address_, &QLineEdit::textChanged, this, &ManualEntryForm::updateNamePlaceholder);
    connect(port_, &QLineEdit::textChanged, this, &ManualEntryForm::updateNamePlaceholder);
    // Return in any field is "Add" (when "Add" could be pressed); Escape anywhere in the form
    // is "Cancel".
    for (QLineEdit* field : {name_, address_, port_}) {
        field->installEventFilter(this);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), form_);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { setShowingEntry(false); });
    lockDuringUpload(model_, *this);
    updateAddButton();
    updateNamePlaceholder();
    setShowingEntry(false);
}

void ManualEntryForm::setShowingEntry(bool showing)
{
    const QWidget* focused = QApplication::focusWidget();
    const bool focusInForm = focused != nullptr && form_->isAncestorOf(focused);
    showingManualEntry_ = showing;
    openButton_->setVisible(!showing);
    form_->setVisible(showing);
    // The focus goes where the user goes on: into the form, or back to the button that opens it.
    if (showing) {
        updateNamePlaceholder();
        address_->setFocus();
    } else if (focusInForm) {
        openButton_->setFocus();
    }
}

bool ManualEntryForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != name_ && watched != address_ && watched != port_)) {
        return QWidget::eventFilter(watched, event);
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        return QWidget::eventFilter(watched, event);
    }
    // Taken here, not after the field has passed it on: a successful add moves the focus to
    // "Enter IP address", and the window presses the focused button on a Return that travels on.
    if (add_->isEnabled()) {
        addManualMachine();
    }
    return true;
}

void ManualEntryForm::updateAddButton()
{
    // A text of blanks is not empty: the model judges it.
    add_->setEnabled(!address_->text().isEmpty() && parsePort(port_->text(), manualPortSyntax).has_value());
}

void ManualEntryForm::addManualMachine()
{
    const quint16 port = parsePort(port_->text(), manualPortSyntax).value_or(defaultPort);
    try {
        model_.addManualMachine(address_->text(), port, name_->text());
    } catch (...) {
        model_.setErrorMessage(tr("Enter a valid IPv4 address and port."));
        return;
    }
    name_->clear();
    setShowingEntry(false);
}

void ManualEntryForm::updateNamePlaceholder()
{
    const std::optional<quint16> port = parsePort(port_->text(), manualPortSyntax);
    const QString id = address_->text() + QLatin1Char(':') + QString::number(port.value_or(defaultPort));
    //: %1 is the name the machine takes when none is typed.
    name_->setPlaceholderText(tr("Name: %1").arg(model_.manualName(id)));
}

void ManualEntryForm::paintEvent(QPaintEvent* /*event*/)
{
    // The bar under the list: a shade apart from the list, with a hairline on top.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect().topLeft(), rect().topRight());
}

} // namespace quorvel
