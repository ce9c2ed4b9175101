#include "core/JobInspections.h"

#include "base/QuorvelError.h"

#include <QSet>

namespace quorvel {

JobInspections::JobInspections(std::unique_ptr<JobFileInspecting> inspector, QObject* parent)
    : QObject(parent), inspector_(std::move(inspector))
{ }

// Dropping the handles stops the readings: no callback reaches this object afterwards.
JobInspections::~JobInspections() = default;

void JobInspections::follow(QList<JobFile> wanted)
{
    if (!inspector_) {
        return;
    }
    const QSet<JobFile> listed(wanted.cbegin(), wanted.cend());
    // Dropping an entry drops its handle, which stops its reading.
    followed_.removeIf([&](const auto& item) { return !listed.contains(item.key()); });
    for (const JobFile& file : wanted) {
        if (followed_.contains(file)) {
            continue;
        }
        auto followed = std::make_shared<Followed>();
        followed_.insert(file, followed);
        // Weak: a forgotten entry's late callback finds nothing to change.
        const std::weak_ptr<Followed> weak = followed;
        auto onInspected = [this, weak, file](const JobInspection& inspection) {
            if (const auto entry = weak.lock()) {
                entry->entry = Entry{State::ready, inspection, {}};
                emit changed(file);
            }
        };
        auto onEnd = [this, weak, file](const std::exception_ptr& error) {
            const auto entry = weak.lock();
            if (!entry || !error || entry->entry.state == State::ready) {
                return;
            }
            entry->entry = Entry{State::unreadable, {}, describeError(error)};
            emit changed(file);
        };
        followed->task = inspector_->inspect(file, std::move(onInspected), std::move(onEnd));
        // A reading that ended inside inspect() has told its outcome already.
        if (followed->entry.state == State::reading) {
            emit changed(file);
        }
    }
}

const JobInspections::Entry* JobInspections::entry(const JobFile& file) const
{
    const auto found = followed_.constFind(file);
    return found == followed_.constEnd() ? nullptr : &(*found)->entry;
}

} // namespace quorvel
