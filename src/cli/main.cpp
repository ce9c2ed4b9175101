#include "QuorvelConfig.h"
#include "base/Logger.h"
#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/TimeScale.h"

#include <cstdio>

namespace {

template <class... Visitors> struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
template <class... Visitors> Overloaded(Visitors...) -> Overloaded<Visitors...>;

} // namespace

int main(int argc, char** argv)
{
    using namespace quorvel;
    QStringList argumentList;
    for (int index = 0; index < argc; ++index) {
        argumentList << QString::fromLocal8Bit(argv[index]);
    }

    CliArguments arguments;
    try {
        arguments = CliArguments::parse(argumentList);
    } catch (const UsageError& error) {
        std::fprintf(
            stderr, "quorvel-cli: %s\nTry 'quorvel-cli --help'.\n", error.description().toLocal8Bit().constData());
        return exitUsage;
    }

    const TimeScale scale = TimeScale::fromEnvironment();
    return std::visit(Overloaded{
                          [&](UploadArguments upload) {
                              // Progress lines redrawn in place would overwrite echoed log lines.
                              upload.quiet = upload.quiet || arguments.verbose;
                              return runUpload(upload, scale, std::make_shared<SystemLogger>(arguments.verbose));
                          },
                          [](const DiscoverArguments& discover) { return runDiscover(discover); },
                          [&](const CheckArguments& check) { return runCheck(check, scale); },
                          [](const HelpArguments&) {
                              std::fputs(cliHelpText().toLocal8Bit().constData(), stdout);
                              return static_cast<int>(exitSuccess);
                          },
                          [](const VersionArguments&) {
                              std::printf("quorvel-cli %s\n", config::version);
                              return static_cast<int>(exitSuccess);
                          },
                      },
        arguments.command);
}
