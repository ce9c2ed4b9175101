/*
 * Checks when the model starts and stops preparing the chosen file, using a preparer that only
 * takes notes. Each prepare call adds an entry to a log and returns a handle to that entry.
 * Cancelling or destroying the handle marks the entry, which shows when the model let go of the
 * work. The log and its entries are held by shared pointers, so the fixture can still read them
 * after the model is gone.
 */
#include "core/AppModel.h"
#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/TemporaryStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace quorvel {
namespace {

using namespace testing;

// One preparation the model asked for, and whether its handle stopped it.
struct Preparation {
    JobFile file;
    bool cancelled = false;
};

class FakePreparer final : public JobFilePreparing {
public:
    explicit FakePreparer(std::shared_ptr<std::vector<std::shared_ptr<Preparation>>> log) : log_(std::move(log)) { }

    // The callback is ignored, so a preparation here never reports an end; the handle is the one
    // way its entry changes.
    [[nodiscard]] TaskHandlePtr prepare(const JobFile& file, std::function<void(std::exception_ptr)>) override
    {
        auto preparation = std::make_shared<Preparation>(Preparation{file});
        log_->push_back(preparation);
        return std::make_unique<Handle>(preparation);
    }

private:
    class Handle final : public TaskHandle {
    public:
        explicit Handle(std::shared_ptr<Preparation> preparation) : preparation_(std::move(preparation)) { }
        // Dropping the handle counts as stopping the work. A cancel followed by destruction just
        // sets the same flag twice.
        ~Handle() override { cancel(); }
        void cancel() override { preparation_->cancelled = true; }

    private:
        std::shared_ptr<Preparation> preparation_;
    };

    std::shared_ptr<std::vector<std::shared_ptr<Preparation>>> log_;
};

class AppModelPreparationTest : public ::testing::Test {
protected:
    std::unique_ptr<AppModel> makeModel()
    {
        EngineServices fakes = services_.make();
        // Replaces the preparer among the standard fakes. This has to happen before the services
        // are moved into the model.
        fakes.preparer = std::make_unique<FakePreparer>(preparations_);
        return std::make_unique<AppModel>(std::move(fakes), std::make_unique<AppPersistence>(*store_));
    }

    JobFile job(const QString& name)
    {
        QFile file(jobs_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("G0 X0\n");
        // Closed first, so the bytes are on disk when the JobFile, which carries a size, is made
        // from the location.
        file.close();
        return JobFile::fromLocation(QUrl::fromLocalFile(file.fileName()));
    }

    TemporaryStore file_;
    std::unique_ptr<PreferencesStore> store_ = file_.open();
    FakeServices services_;
    QTemporaryDir jobs_;
    std::shared_ptr<std::vector<std::shared_ptr<Preparation>>> preparations_
        = std::make_shared<std::vector<std::shared_ptr<Preparation>>>();
};

// The chosen file is digested while the user reviews the upload; only the latest choice is.
TEST_F(AppModelPreparationTest, ChosenFileIsPreparedAndAnotherChoiceStopsThatPreparation)
{
    const JobFile first = job("first.nc");
    const JobFile second = job("second.nc");
    auto model = makeModel();
    model->chooseFile(first);
    ASSERT_EQ(preparations_->size(), 1U);
    EXPECT_EQ(preparations_->at(0)->file, first);
    EXPECT_FALSE(preparations_->at(0)->cancelled);

    model->chooseFile(second);
    ASSERT_EQ(preparations_->size(), 2U);
    // The second choice stops the first preparation, and the new one stays untouched.
    EXPECT_TRUE(preparations_->at(0)->cancelled);
    EXPECT_EQ(preparations_->at(1)->file, second);
    EXPECT_FALSE(preparations_->at(1)->cancelled);

    // The upload takes what was prepared: starting it stops nothing.
    const Machine mill{"Mill", std::nullopt, "192.168.1.20", 2222, ConnectionStatus::discovered};
    model->selectMachine(mill);
    services_.log->checks.back()->end();
    model->upload(false);
    ASSERT_EQ(services_.log->uploads.size(), 1U);
    EXPECT_FALSE(preparations_->at(1)->cancelled);

    // Destroying the model releases its last handle, which marks the entry that the upload had
    // left running.
    model.reset();
    EXPECT_TRUE(preparations_->at(1)->cancelled);
}

} // namespace
} // namespace quorvel
