/*
 * Checks that a preferences store hands back booleans, bytes and text after its file has been
 * opened anew, and that it never turns one kind into another. The tests write either through one
 * store or straight into a temporary file, then read through a store opened afterwards. Reads are
 * optional, so an absent or unsuitable value differs from a stored false. The last test leaves the
 * temporary file aside and looks only at the file name of the standard store.
 */
#include "core/PreferencesStore.h"
#include "support/QtPrinters.h"
#include "support/TemporaryStore.h"

#include "QuorvelConfig.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using testing::TemporaryStore;

const QString key = QStringLiteral("automaticUpdateChecks");

TEST(PreferencesStore, BooleanSurvivesARestartAsText)
{
    TemporaryStore file;
    {
        auto store = file.open();
        store->setBool(key, false);
        EXPECT_EQ(store->boolValue(key), false);
    }
    // The inner scope has destroyed the first store without a call to sync(), so this relies on
    // the values being in the file by then.
    EXPECT_TRUE(file.readFile().contains("automaticUpdateChecks=false"));

    auto restarted = file.open();
    EXPECT_EQ(restarted->boolValue(key), false);
    restarted->setBool(key, true);
    // This store stays alive while another opens the same file, so the change is written out
    // explicitly first.
    restarted->sync();
    EXPECT_EQ(file.open()->boolValue(key), true);
}

TEST(PreferencesStore, BooleanReadFromTheFileAfterARestart)
{
    // What the file backend hands back once the program has restarted.
    const struct {
        const char* line = nullptr;
        // Empty means that the value is no boolean, which a caller must not take for false.
        std::optional<bool> expected;
    } cases[] = {
        {"automaticUpdateChecks=false", false},
        {"automaticUpdateChecks=true", true},
        {"automaticUpdateChecks=False", std::nullopt},
        {"automaticUpdateChecks=0", std::nullopt},
        {"automaticUpdateChecks=no", std::nullopt},
        {"automaticUpdateChecks=", std::nullopt},
        {"automaticUpdateChecks=@ByteArray(false)", std::nullopt},
        {"automaticUpdateChecks=false, true", std::nullopt},
        {"other=false", std::nullopt},
    };
    for (const auto& c : cases) {
        TemporaryStore file;
        // Entries of the General section are found under their plain key, without a group in
        // front.
        file.writeFile(QByteArray("[General]\n") + c.line + "\n");
        EXPECT_EQ(file.open()->boolValue(key), c.expected) << c.line;
    }
}

TEST(PreferencesStore, EachAccessorReadsOnlyItsOwnKindOfValue)
{
    TemporaryStore file;
    {
        auto store = file.open();
        store->setData(QStringLiteral("blob"), QByteArray("{\"a\":1}"));
        // Comma and quotes have a meaning of their own in the file format, so the text survives
        // only if they are escaped.
        store->setText(QStringLiteral("text"), QStringLiteral("4F0C, \"quoted\" @text"));
        store->setBool(QStringLiteral("flag"), true);
    }
    auto store = file.open();
    EXPECT_EQ(store->data(QStringLiteral("blob")), QByteArray("{\"a\":1}"));
    EXPECT_EQ(store->text(QStringLiteral("text")), QStringLiteral("4F0C, \"quoted\" @text"));
    // A key that holds another kind of value answers like one that was never set.
    EXPECT_EQ(store->data(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(store->text(QStringLiteral("blob")), std::nullopt);
    EXPECT_EQ(store->boolValue(QStringLiteral("blob")), std::nullopt);
    EXPECT_EQ(store->data(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(store->data(QStringLiteral("missing")), std::nullopt);

    store->remove(QStringLiteral("blob"));
    EXPECT_FALSE(store->contains(QStringLiteral("blob")));
    store->sync();
    EXPECT_FALSE(file.open()->contains(QStringLiteral("blob")));
}

TEST(PreferencesStore, StandardStoreIsNamedAfterTheApplication)
{
    // Nothing is set here, as this store does not live in a temporary file.
    const PreferencesStore store;
    EXPECT_TRUE(store.fileName().contains(QString::fromUtf8(config::appIdentifier))) << store.fileName().toStdString();
}

} // namespace
} // namespace quorvel
