#pragma once

#include "app/EngineServices.h"
#include "app/QuorvelApp.h"
#include "core/AppModel.h"
#include "core/PreferencesStore.h"
#include "support/FakeServices.h"
#include "ui/ContentView.h"
#include "values/JobFile.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::testing {

// The application object of a widget program: offscreen unless QT_QPA_PLATFORM names a platform,
// so that neither the tests nor their listing at build time nor the window benchmarks need a display.
[[nodiscard]] std::unique_ptr<QApplication> offscreenApplication(int& argc, char** argv);

// A temporary folder with a preferences store and job files.
class Workspace {
public:
    Workspace();

    [[nodiscard]] QString path(const QString& name) const { return folder_.filePath(name); }
    [[nodiscard]] std::unique_ptr<PreferencesStore> makeStore() const;
    [[nodiscard]] PreferencesStore& store() { return *store_; }
    // Writes a file of the size and validates it.
    [[nodiscard]] JobFile jobFile(const QString& name, qint64 size = 1200) const;
    void writeFile(const QString& name, qint64 size) const;

private:
    QTemporaryDir folder_;
    std::unique_ptr<PreferencesStore> store_;
};

// A model over fake services and a temporary store.
struct ModelHarness {
    ModelHarness();

    Workspace workspace;
    FakeServices services;
    std::unique_ptr<AppModel> model;
};

// The main window's content over the model, shown at a size that holds the sidebar and the cards.
[[nodiscard]] std::unique_ptr<ContentView> shownContentView(AppModel& model);
// The application over fake services and the workspace's store, with no automatic update check
// and no browser: where a test of the whole program's windows starts.
[[nodiscard]] std::unique_ptr<QuorvelApp> quietApp(Workspace& workspace, const FakeServices& services);

[[nodiscard]] Machine machine(const QString& name, const QString& address = QStringLiteral("192.168.1.20"),
    quint16 port = 2222, ConnectionStatus status = ConnectionStatus::discovered);

// Runs pending layouts and deferred deletions, so that replaced widgets are gone and new ones
// placed before a test counts or clicks them.
inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A dark palette as a dark desktop theme gives it: light text on dark window, list and card.
[[nodiscard]] QPalette darkPalette();

// The application's palette and font for the life of the object, and the earlier ones after it.
class ScopedLook {
public:
    ScopedLook(const QPalette& palette, const QFont& font);
    ScopedLook(const ScopedLook&) = delete;
    ScopedLook& operator=(const ScopedLook&) = delete;
    ~ScopedLook();

private:
    QPalette palette_;
    QFont font_;
};

// A menu item's text as it reads, without the "&" that marks its access key.
inline QString withoutAccessKey(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// The one child with the name, failing the test when there is none.
template <class Widget> Widget* child(const QObject& parent, const QString& name)
{
    auto* found = parent.findChild<Widget*>(name);
    EXPECT_NE(found, nullptr) << "no " << name.toStdString();
    return found;
}

// Every visible child of the type with the name.
template <class Widget> QList<Widget*> visibleChildren(const QWidget& parent, const QString& name)
{
    QList<Widget*> shown;
    for (Widget* widget : parent.findChildren<Widget*>(name)) {
        if (widget->isVisibleTo(&parent)) {
            shown.append(widget);
        }
    }
    return shown;
}

// The visible top-level widget of the type with the name, if any.
template <class Widget> Widget* topLevel(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible()) {
            if (auto* typed = qobject_cast<Widget*>(widget)) {
                return typed;
            }
        }
    }
    return nullptr;
}

} // namespace quorvel::testing
