#include "QuorvelConfig.h"
#include "base/Logger.h"
#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliTimings.h"
#ifdef QUORVEL_CLI_TIME_SCALE
#include "cli/TimeScale.h"
#endif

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
    CliArguments arguments;
    try {
        // Not QString::fromLocal8Bit: it would make a file name that is not UTF-8 another name.
        arguments = CliArguments::parse(argumentsFromBytes(argc, argv));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "quorvel-cli: %s\nTry 'quorvel-cli --help'.\n",
            terminalText(error.description()).toLocal8Bit().constData());
        return exitUsage;
    }

#ifdef QUORVEL_CLI_TIME_SCALE
    const CliTimings timings = TimeScale::fromEnvironment().scaled(CliTimings{});
#else
    const CliTimings timings;
#endif
    setLogDefault(arguments.verbose ? LogDefault::verbose : LogDefault::silent);
    const auto logger = std::make_shared<TerminalSafeLogger>(std::make_shared<CategoryLogger>());
    return std::visit(Overloaded{
                          [&](UploadArguments upload) {
                              // Progress lines redrawn in place would overwrite echoed log lines.
                              upload.quiet = upload.quiet || arguments.verbose;
                              return runUpload(upload, timings, logger);
                          },
                          [&](WatchArguments watch) {
                              watch.quiet = watch.quiet || arguments.verbose;
                              return runWatch(watch, timings, logger);
                          },
                          [](const DiscoverArguments& discover) { return runDiscover(discover); },
                          [&](const CheckArguments& check) { return runCheck(check, timings); },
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
