/*
 * Splits the text first and judges the parts afterwards, so both are filled in even when one is
 * wrong.
 */
#include "base/AddressAndPort.h"

#include "base/IPv4Address.h"
#include "base/PortNumber.h"

namespace quorvel {

AddressAndPort AddressAndPort::read(const QString& text)
{
    AddressAndPort result;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    result.address = colon < 0 ? text : text.left(colon);
    if (colon >= 0) {
        result.portText = text.mid(colon + 1);
        result.port = parsePort(*result.portText);
    }
    if (!isDottedDecimalIPv4(result.address)) {
        result.fault = Fault::address;
    } else if (result.portText && !result.port) {
        // A missing port is no fault, but a port text such as "70000" leaves port empty and is
        // one.
        result.fault = Fault::port;
    }
    return result;
}

} // namespace quorvel
