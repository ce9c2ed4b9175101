#pragma once

#include "update/FeedTransfer.h"
#include "values/AppVersion.h"
#include "values/UpdateCheckTimings.h"
#include "values/UpdateFeed.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <thread>
#include <variant>

namespace quorvel {

class PreferencesStore;

// Asks the update site whether a newer version exists and publishes the answer as an Outcome for
// the shell's alert. Confined to the UI thread; the request of the one check in flight runs on a
// thread of its own (FeedTransfer), which hands its result back to the UI thread. Whatever the
// site sends, a check ends within the deadline and holds at most
// FeedTransfer::maximumHeaderSize bytes of headers and UpdateFeed::maximumDocumentSize bytes of
// body.
class UpdateChecker final : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        std::optional<quorvel::UpdateChecker::Outcome> outcome READ outcome WRITE setOutcome NOTIFY outcomeChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)

public:
    struct Outcome {
        // The site offers a newer version than the running one.
        struct UpdateAvailable {
            AppVersion version;
            QUrl url;
            bool operator==(const UpdateAvailable&) const = default;
        };
        // The check produced no readable feed; the message says why.
        struct Failed {
            QString message;
            bool operator==(const Failed&) const = default;
        };
        // The offered version is not newer, or the running version is unknown.
        struct UpToDate {
            bool operator==(const UpToDate&) const = default;
        };
        using Kind = std::variant<UpdateAvailable, Failed, UpToDate>;

        // Fresh for every outcome, so two outcomes of one kind are two presentations.
        QUuid id;
        Kind kind;

        bool operator==(const Outcome&) const = default;
    };

    static constexpr const char* automaticChecksKey = "automaticUpdateChecks";
    static constexpr const char* installIdentifierKey = "installIdentifier";

    // currentVersionText: the application's own version; text that does not parse counts as
    // unknown. The store must outlive the checker.
    UpdateChecker(const std::optional<QString>& currentVersionText, PreferencesStore& defaults,
        QUrl feedLocation = UpdateFeed::feedURL(), UpdateCheckTimings timings = {}, QObject* parent = nullptr);
    // Stops a check in flight and waits for its thread, which then delivers nothing.
    ~UpdateChecker() override;

    [[nodiscard]] const std::optional<Outcome>& outcome() const { return outcome_; }
    [[nodiscard]] const UpdateCheckTimings& timings() const { return timings_; }
    // The shell sets nothing when the alert is dismissed.
    void setOutcome(const std::optional<Outcome>& outcome);
    [[nodiscard]] bool isChecking() const { return isChecking_; }

    [[nodiscard]] const std::optional<AppVersion>& currentVersion() const { return currentVersion_; }

    // "automaticUpdateChecks"; the timings' checkWhenUnset when absent or not a Boolean.
    [[nodiscard]] bool automaticChecksEnabled() const;
    // "installIdentifier"; made (upper-case hyphenated UUID) and stored on first use.
    [[nodiscard]] QString installID();
    // The feed location with the query items "uuid" and, when the version is known, "v".
    [[nodiscard]] QUrl feedURL(const QString& installID) const;

    // Returns at once; does nothing while a check runs. Later isChecking turns false, after the
    // outcome (if any) was published. With reportEveryOutcome false only an available update is
    // published.
    void check(bool reportEveryOutcome);

signals:
    void outcomeChanged();
    void isCheckingChanged();

private:
    // On the UI thread, with what the transfer thread brought back.
    void finish(const FeedTransfer::Result& result);
    [[nodiscard]] QString feedText(const char* pattern) const;
    void publish(Outcome::Kind kind);
    void setChecking(bool checking);

    std::optional<AppVersion> currentVersion_;
    PreferencesStore& defaults_;
    QUrl feedLocation_;
    UpdateCheckTimings timings_;

    std::optional<Outcome> outcome_;
    bool isChecking_ = false;
    bool reportEveryOutcome_ = false;
    // The thread of the check in flight, or of the last one; it touches nothing of the checker
    // but posting the result to it.
    std::jthread transfer_;
};

} // namespace quorvel
