#include "values/UploadRecord.h"
#include "support/QtPrinters.h"
#include "values/ReferenceDate.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace quorvel {
namespace {

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

UploadRecord record()
{
    return UploadRecord{.machineID = QStringLiteral("192.168.1.20:2222"),
        .filePath = QStringLiteral("/jobs/Fräse 1.nc"),
        .fileSize = 123456,
        .uploadedAt = utc("2025-03-04T05:06:07.891Z")};
}

TEST(ReferenceDate, CountsSecondsWithFractionFrom2001)
{
    EXPECT_EQ(secondsSinceReferenceDate(utc("2001-01-01T00:00:00.000Z")), 0.0);
    EXPECT_EQ(secondsSinceReferenceDate(utc("2001-01-01T00:00:01.500Z")), 1.5);
    EXPECT_EQ(secondsSinceReferenceDate(utc("2000-12-31T23:59:59.000Z")), -1.0);
    EXPECT_EQ(dateFromReferenceSeconds(86400.25), utc("2001-01-02T00:00:00.250Z"));
}

TEST(ReferenceDate, RoundsToTheNearestMillisecond)
{
    EXPECT_EQ(dateFromReferenceSeconds(0.0004), utc("2001-01-01T00:00:00.000Z"));
    EXPECT_EQ(dateFromReferenceSeconds(0.0006), utc("2001-01-01T00:00:00.001Z"));
    EXPECT_EQ(dateFromReferenceSeconds(762'757'567.890999), utc("2025-03-04T05:06:07.891Z"));
    EXPECT_EQ(dateFromReferenceSeconds(-0.0006), utc("2000-12-31T23:59:59.999Z"));
}

TEST(ReferenceDate, RefusesValuesNoTimeCanHold)
{
    for (const double seconds : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity(), 1e300, -1e300, 9.3e15, 4'444'444'444'444.441}) {
        EXPECT_FALSE(dateFromReferenceSeconds(seconds).has_value()) << seconds;
    }
}

TEST(ReferenceDate, ATimeReadAndWrittenAgainReadsBackTheSame)
{
    for (const double seconds : {99'999'999'999.999, -99'999'999'999.999, 762'757'567.8915, 0.0005}) {
        const auto first = dateFromReferenceSeconds(seconds);
        ASSERT_TRUE(first.has_value()) << seconds;
        EXPECT_EQ(dateFromReferenceSeconds(secondsSinceReferenceDate(*first)), first) << seconds;
    }
}

TEST(UploadRecordJson, RoundTripsThroughStoredBytesKeepingMilliseconds)
{
    const QByteArray bytes = QJsonDocument(QJsonArray{record().toJson()}).toJson(QJsonDocument::Compact);
    const auto readBack = UploadRecord::fromJson(QJsonDocument::fromJson(bytes).array().at(0));
    EXPECT_EQ(readBack, record()) << bytes.constData();
    EXPECT_EQ(qHash(*readBack), qHash(record()));
    EXPECT_EQ(record().toJson(),
        (QJsonObject{{"machineID", "192.168.1.20:2222"}, {"filePath", "/jobs/Fräse 1.nc"}, {"fileSize", 123456},
            {"uploadedAt", 762'757'567.891}}));
}

TEST(UploadRecordJson, IgnoresUnknownMembers)
{
    QJsonObject json = record().toJson();
    json.insert("machineName", "Mill 1");
    json.insert("extra", QJsonObject{{"nested", QJsonArray{1, "two", QJsonValue::Null}}});
    EXPECT_EQ(UploadRecord::fromJson(json), record());
}

TEST(UploadRecordJson, RequiresAllFourMembersWithTheirTypes)
{
    const QJsonObject good = record().toJson();
    std::vector<QJsonObject> refused;
    for (const QString& key : good.keys()) {
        QJsonObject missing = good;
        missing.remove(key);
        refused.push_back(missing);
        QJsonObject null = good;
        null.insert(key, QJsonValue::Null);
        refused.push_back(null);
        QJsonObject nested = good;
        nested.insert(key, QJsonObject{{key, good.value(key)}});
        refused.push_back(nested);
    }
    for (const QJsonValue& bad : {QJsonValue(22.5), QJsonValue(1e19), QJsonValue("123456"), QJsonValue(true)}) {
        QJsonObject json = good;
        json.insert("fileSize", bad);
        refused.push_back(json);
    }
    for (const QJsonValue& bad : {QJsonValue("2025-03-04"), QJsonValue(1e300)}) {
        QJsonObject json = good;
        json.insert("uploadedAt", bad);
        refused.push_back(json);
    }
    QJsonObject numberID = good;
    numberID.insert("machineID", 1921681202222.0);
    refused.push_back(numberID);

    for (size_t index = 0; index < refused.size(); ++index) {
        EXPECT_FALSE(UploadRecord::fromJson(refused[index]).has_value())
            << QJsonDocument(refused[index]).toJson(QJsonDocument::Compact).constData();
    }
    EXPECT_FALSE(UploadRecord::fromJson(QJsonArray{good}).has_value());
}

TEST(UploadRecord, EqualityComparesEveryField)
{
    UploadRecord later = record();
    later.uploadedAt = later.uploadedAt.addMSecs(1);
    UploadRecord bigger = record();
    bigger.fileSize += 1;
    UploadRecord otherMachine = record();
    otherMachine.machineID = QStringLiteral("192.168.1.20:2223");
    UploadRecord otherFile = record();
    otherFile.filePath = QStringLiteral("/jobs/other.nc");
    for (const UploadRecord& other : {later, bigger, otherMachine, otherFile}) {
        EXPECT_NE(other, record());
    }
}

} // namespace
} // namespace quorvel
