#include "core/JobInspections.h"

namespace quorvel {

JobInspections::JobInspections(std::unique_ptr<JobFileInspecting> inspector, QObject* parent)
    : QObject(parent), inspector_(std::move(inspector))
{ }

JobInspections::~JobInspections() = default;

void JobInspections::follow(const QList<JobFile>& files)
{
    static_cast<void>(files);
}

const JobInspections::Entry* JobInspections::entry(const JobFile& file) const
{
    const auto found = followed_.constFind(file);
    return found == followed_.constEnd() ? nullptr : &(*found)->entry;
}

} // namespace quorvel
