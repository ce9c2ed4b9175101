// A flood of distinct machine announcements from the same network, through the real discoverer on
// a loopback port into the model and the machine list on screen: the window keeps answering, its
// memory stays bounded and the list keeps the scan's limit, saying that more announced themselves.
#include "app/EngineServices.h"
#include "core/AppModel.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/MachineList.h"
#include "ui/MachineListModel.h"
#include "ui/MachineSidebar.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace quorvel::testing {
namespace {

constexpr int announcements = 100'000;
// Sent in bursts with short pauses, fast enough to end well within the scan's three seconds.
constexpr int burst = 250;
constexpr auto pause = std::chrono::microseconds(4000);
constexpr std::chrono::milliseconds heartbeat{10};
#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every event costs several times as much, and far more announcements get
// through the larger receive buffer, so only a frozen window counts as a stall there; the 100 ms
// answer is held by the optimised build. Freed memory stays in quarantine (256 MiB by default)
// before it is reused.
constexpr qint64 longestGapMs = 1000;
constexpr qint64 growthBound = 512LL << 20;
#else
constexpr qint64 longestGapMs = 100;
constexpr qint64 growthBound = 64LL << 20;
#endif

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// A UDP socket on 127.0.0.1.
class LoopbackSocket {
public:
    LoopbackSocket() : fd_(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in local = loopback(0);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    }
    ~LoopbackSocket() { ::close(fd_); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    [[nodiscard]] quint16 port() const
    {
        sockaddr_in local{};
        socklen_t size = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size);
        return ntohs(local.sin_port);
    }
    void send(quint16 port, const QByteArray& datagram) const
    {
        const sockaddr_in target = loopback(port);
        ::sendto(fd_, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&target),
            sizeof target);
    }

private:
    static sockaddr_in loopback(quint16 port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    int fd_;
};

// The real discoverer, counting what reaches the model.
class CountingDiscoverer final : public MachineDiscovering {
public:
    CountingDiscoverer(std::unique_ptr<MachineDiscovering> inner, int& count) : inner_(std::move(inner)), count_(count)
    { }

    [[nodiscard]] TaskHandlePtr discover(std::chrono::milliseconds duration,
        std::function<void(const Machine&)> onMachine, std::function<void(std::exception_ptr)> onEnd) override
    {
        return inner_->discover(
            duration,
            [this, onMachine = std::move(onMachine)](const Machine& machine) {
                ++count_;
                onMachine(machine);
            },
            std::move(onEnd));
    }

private:
    std::unique_ptr<MachineDiscovering> inner_;
    int& count_;
};

TEST(MachineFloodTest, AHundredThousandAnnouncementsLeaveTheWindowAnsweringAndTheListAtItsLimit)
{
    // A port nobody else listens on: free a moment ago.
    const quint16 port = LoopbackSocket().port();
    ASSERT_NE(port, 0);
    EngineServices services = EngineServices::make(std::make_shared<CapturingLogger>(), port);
    int reachedModel = 0;
    Workspace workspace;
    AppModel model(std::make_unique<CountingDiscoverer>(std::move(services.discoverer), reachedModel),
        std::move(services.connector), std::move(services.makeUploader),
        std::make_unique<AppPersistence>(workspace.store()));
    MachineSidebar sidebar(model);
    sidebar.resize(300, 700);
    sidebar.show();
    settle();
    auto* note = child<QLabel>(sidebar, QStringLiteral("moreMachinesNote"));
    EXPECT_FALSE(note->isVisibleTo(&sidebar));

    qint64 longestGap = 0;
    const qint64 residentBefore = residentBytes();
    qint64 residentPeak = residentBefore;
    QElapsedTimer sinceBeat;
    QTimer beat;
    beat.setInterval(heartbeat);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceBeat.restart());
        residentPeak = std::max(residentPeak, residentBytes());
    });

    model.discover();
    ASSERT_TRUE(model.isDiscovering());
    std::atomic<bool> sent = false;
    std::thread sender([port, &sent] {
        const LoopbackSocket socket;
        for (int n = 0; n < announcements; ++n) {
            // Names in no particular order, so that rows go in everywhere in the list; the
            // addresses are only text in the announcement.
            const int scrambled = int((qint64(n) * 7919) % announcements);
            socket.send(port,
                QStringLiteral("CNC %1,127.%2.%3.%4,2222,0")
                    .arg(scrambled)
                    .arg(n >> 16 & 0xFF)
                    .arg(n >> 8 & 0xFF)
                    .arg(n & 0xFF)
                    .toUtf8());
            if (n % burst == burst - 1) {
                std::this_thread::sleep_for(pause);
            }
        }
        sent = true;
    });

    QEventLoop untilScanEnds;
    QObject::connect(&model, &AppModel::isDiscoveringChanged, &untilScanEnds, &QEventLoop::quit);
    sinceBeat.start();
    beat.start();
    untilScanEnds.exec();
    longestGap = std::max(longestGap, sinceBeat.elapsed());
    beat.stop();
    sender.join();
    settle();

    EXPECT_TRUE(sent.load()) << "the scan ended before the flood did";
    std::printf("[ flood    ] %d announcements sent, %d reached the model, longest gap %lld ms, resident size +%lld "
                "MiB (peak)\n",
        announcements, reachedModel, static_cast<long long>(longestGap),
        static_cast<long long>((residentPeak - residentBefore) >> 20));
    EXPECT_GT(reachedModel, AppModel::machineLimit);
    EXPECT_LT(longestGap, longestGapMs) << "the event loop stalled";
    EXPECT_LT(residentPeak - residentBefore, growthBound);
    EXPECT_EQ(model.machines().size(), AppModel::machineLimit);
    auto* list = child<MachineList>(sidebar, QStringLiteral("machineList"));
    EXPECT_EQ(list->model()->rowCount(), AppModel::machineLimit);
    EXPECT_TRUE(model.moreMachinesAnnounced());
    EXPECT_TRUE(note->isVisibleTo(&sidebar));
    EXPECT_EQ(note->text(), QStringLiteral("More machines announced themselves than the list shows (1000)."));
}

} // namespace
} // namespace quorvel::testing
