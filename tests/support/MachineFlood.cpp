#include "support/MachineFlood.h"

#include "app/EngineServices.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quorvel::testing {

namespace {

// Sent in bursts on a fixed schedule, so that a late wake-up does not push the rest back: the
// flood ends after some 1.6 s, well within the scan's three seconds, unless the machine is too
// busy to send that fast.
constexpr int burst = 250;
constexpr auto burstSpacing = std::chrono::microseconds(4000);
constexpr std::chrono::milliseconds heartbeat{10};

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Every announcement of the flood, made before the scan so that sending costs little more than
// the system calls: names in no particular order, so that rows go in everywhere in the list; the
// addresses are only text in the announcement.
std::vector<QByteArray> floodAnnouncements()
{
    std::vector<QByteArray> datagrams;
    datagrams.reserve(MachineFlood::announcements);
    for (int n = 0; n < MachineFlood::announcements; ++n) {
        const int scrambled = int((qint64(n) * 7919) % MachineFlood::announcements);
        datagrams.push_back(QStringLiteral("CNC %1,127.%2.%3.%4,2222,0")
                                .arg(scrambled)
                                .arg(n >> 16 & 0xFF)
                                .arg(n >> 8 & 0xFF)
                                .arg(n & 0xFF)
                                .toUtf8());
    }
    return datagrams;
}

// Sends the datagrams to the port from one UDP socket, a burst to a system call, until all have
// gone or the scan has ended; returns how many went.
int sendFlood(quint16 port, const std::vector<QByteArray>& datagrams, const std::atomic<bool>& scanEnded)
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<iovec> pieces(burst);
    std::vector<mmsghdr> messages(burst);
    const auto start = std::chrono::steady_clock::now();
    std::size_t first = 0;
    for (; first < datagrams.size() && !scanEnded; first += burst) {
        const std::size_t count = std::min<std::size_t>(burst, datagrams.size() - first);
        for (std::size_t index = 0; index < count; ++index) {
            const QByteArray& datagram = datagrams[first + index];
            pieces[index] = iovec{const_cast<char*>(datagram.constData()), std::size_t(datagram.size())};
            messages[index] = mmsghdr{};
            messages[index].msg_hdr.msg_name = &target;
            messages[index].msg_hdr.msg_namelen = sizeof target;
            messages[index].msg_hdr.msg_iov = &pieces[index];
            messages[index].msg_hdr.msg_iovlen = 1;
        }
        for (std::size_t sent = 0; sent < count;) {
            const int result = ::sendmmsg(socket, messages.data() + sent, unsigned(count - sent), 0);
            if (result <= 0) {
                break;
            }
            sent += std::size_t(result);
        }
        std::this_thread::sleep_until(start + burstSpacing * (first / burst + 1));
    }
    ::close(socket);
    return int(std::min(first, datagrams.size()));
}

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

} // namespace

MachineFlood::MachineFlood()
{
    EngineServices services = EngineServices::make(std::make_shared<CapturingLogger>(), port_.port());
    services.discoverer = std::make_unique<CountingDiscoverer>(std::move(services.discoverer), reachedModel_);
    model_ = std::make_unique<AppModel>(std::move(services), std::make_unique<AppPersistence>(workspace_.store()));
    sidebar_ = std::make_unique<MachineSidebar>(*model_);
    sidebar_->resize(300, 700);
    sidebar_->show();
    settle();
}

MachineFlood::~MachineFlood() = default;

FloodOutcome MachineFlood::run()
{
    FloodOutcome outcome;
    reachedModel_ = 0;
    const std::vector<QByteArray> datagrams = floodAnnouncements();
    const qint64 residentBefore = residentBytes();
    qint64 residentPeak = residentBefore;
    QElapsedTimer sinceBeat;
    QTimer beat;
    beat.setInterval(heartbeat);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        outcome.longestGapMs = std::max(outcome.longestGapMs, sinceBeat.restart());
        residentPeak = std::max(residentPeak, residentBytes());
    });

    model_->discover();
    std::atomic<bool> scanEnded = false;
    std::thread sender([port = port_.port(), &datagrams, &scanEnded, &outcome] {
        outcome.sent = sendFlood(port, datagrams, scanEnded);
    });
    QEventLoop untilScanEnds;
    QObject::connect(model_.get(), &AppModel::isDiscoveringChanged, &untilScanEnds, &QEventLoop::quit);
    sinceBeat.start();
    beat.start();
    if (model_->isDiscovering()) {
        untilScanEnds.exec();
    }
    outcome.longestGapMs = std::max(outcome.longestGapMs, sinceBeat.elapsed());
    beat.stop();
    scanEnded = true;
    sender.join();
    settle();
    outcome.reachedModel = reachedModel_;
    outcome.residentGrowthBytes = residentPeak - residentBefore;
    return outcome;
}

} // namespace quorvel::testing
