#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QUrl>

namespace quorvel {

// One program per session: the first owns a name on the session bus, derived from the application
// identifier, and answers org.freedesktop.Application there; a later start hands its files over to
// it and ends. With no session bus every start runs on its own.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        // This process owns the name: it runs and answers later starts.
        owner,
        // Another process owns the name and took the files: this one ends.
        handedOver,
        // No bus, or the owner did not answer: this process runs without the name.
        alone,
    };

    explicit SingleInstance(QDBusConnection bus);
    ~SingleInstance() override;

    [[nodiscard]] static QString serviceName();
    [[nodiscard]] static QString objectPath();

    // Takes the name, or, when another process holds it, sends it the locations (file URLs).
    [[nodiscard]] Outcome claimOrHandOver(const QList<QUrl>& locations);

signals:
    // A later start, with the files it was given (none when it was started without any).
    void activated();
    void filesHandedOver(const QList<QUrl>& locations);

private:
    QDBusConnection bus_;
    bool registered_ = false;
};

} // namespace quorvel
