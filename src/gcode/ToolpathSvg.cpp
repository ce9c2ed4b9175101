#include "gcode/ToolpathSvg.h"

namespace quorvel {

QByteArray ToolpathSvg::write(const ToolpathSketch& sketch, const JobSummary& summary)
{
    static_cast<void>(sketch);
    static_cast<void>(summary);
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
}

} // namespace quorvel
