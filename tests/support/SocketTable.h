#pragma once

// The kernel's own table of this network namespace's sockets (Linux /proc/net), for what no socket
// call tells a test: whether another program has bound a port, or is trying to connect.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <stdexcept>
#include <string>

namespace quorvel::testing {

namespace detail {

// Lines of /proc/net/FILE whose column (1: local address, 2: remote address) ends in the port and
// whose state column matches `state` (any state when empty):
// "  sl  local_address rem_address   st ...", then "   0: 0100007F:1F90 00000000:0000 07 ...".
inline int socketsInTable(const char* file, int column, quint16 port, const QByteArray& state = {})
{
    QFile table(QStringLiteral("/proc/net/") + QLatin1String(file));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw std::runtime_error(std::string("cannot read /proc/net/") + file);
    }
    const QByteArray endsWith = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int sockets = 0;
    table.readLine();
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() > 3 && fields.at(column).endsWith(endsWith) && (state.isEmpty() || fields.at(3) == state)) {
            ++sockets;
        }
    }
    return sockets;
}

} // namespace detail

// UDP sockets bound to the port on any address, holders included.
[[nodiscard]] inline int udpSocketsBoundTo(quint16 port)
{
    return detail::socketsInTable("udp", 1, port);
}

// TCP sockets whose connection to the port is under way: their SYN is sent, no answer yet.
[[nodiscard]] inline int tcpConnectsPendingTo(quint16 port)
{
    return detail::socketsInTable("tcp", 2, port, QByteArrayLiteral("02"));
}

} // namespace quorvel::testing
