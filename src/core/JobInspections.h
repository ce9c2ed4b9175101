#pragma once

#include "core/JobFileInspecting.h"
#include "gcode/JobInspection.h"
#include "values/JobFile.h"
#include "values/TaskHandle.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace quorvel {

// What is known of the chosen files' contents for the sheet and the file card: each file is read
// on a worker as soon as it is chosen, next to its digest. A file is known by its whole value, so
// a file that changed on disk (size or time) is read again. Lives on the UI thread.
class JobInspections final : public QObject {
    Q_OBJECT

public:
    enum class State { reading, ready, unreadable };
    struct Entry {
        State state = State::reading;
        // Meaningful once ready; its summary is none for bytes that are not G-code.
        JobInspection inspection;
        // The reason, once unreadable.
        QString error;
    };

    // Without an inspector nothing is read and every file stays unknown: entry() is nullptr.
    explicit JobInspections(std::unique_ptr<JobFileInspecting> inspector, QObject* parent = nullptr);
    ~JobInspections() override;

    // Reads the files not known yet (each tells changed() as it starts reading) and forgets, and
    // stops reading, the ones no longer listed. The list is taken by value: a slot of changed()
    // may choose other files, and change the caller's list with them.
    void follow(QList<JobFile> wanted);
    // nullptr for a file not followed.
    [[nodiscard]] const Entry* entry(const JobFile& file) const;

signals:
    void changed(const quorvel::JobFile& file);

private:
    struct Followed {
        Entry entry;
        TaskHandlePtr task;
    };

    std::unique_ptr<JobFileInspecting> inspector_;
    QHash<JobFile, std::shared_ptr<Followed>> followed_;
};

} // namespace quorvel
