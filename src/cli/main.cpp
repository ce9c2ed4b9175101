/*
 * Turns the command line into one command, runs it and returns its exit status. Parsing yields a
 * variant of argument structs; timings and the logger are set up next, and a visitor hands the
 * struct to the function that runs that command. Arguments that cannot be used end the program
 * before any of this setup.
 */
#include "QuorvelConfig.h"
#include "base/Logger.h"
#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliTimings.h"
#include "cli/CommandOutput.h"
#ifdef QUORVEL_CLI_TIME_SCALE
#include "cli/TimeScale.h"
#endif

#include <cstdio>

namespace {

// Merges several lambdas into one visitor: the using declaration brings all their call operators
// into one overload set, from which std::visit picks by argument type.
template <class... Visitors> struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
// Deduces the lambda types from the braces, as they cannot be written out.
template <class... Visitors> Overloaded(Visitors...) -> Overloaded<Visitors...>;

// A bar redrawn in place would overwrite the echoed log lines: with --verbose, progress is shown
// only when asked for.
quorvel::ProgressStyle quietWhenVerbose(quorvel::ProgressStyle style, bool verbose)
{
    // Replaces the automatic style alone: a style the user asked for stays, with or without
    // --verbose.
    return verbose && style == quorvel::ProgressStyle::automatic ? quorvel::ProgressStyle::none : style;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace quorvel;
    CliArguments arguments;
    try {
        // Not QString::fromLocal8Bit: it would make a file name that is not UTF-8 another name.
        arguments = CliArguments::parse(argumentsFromBytes(argc, argv));
    } catch (const UsageError& error) {
        return complainOfUsage(error.description());
    } catch (const UnresolvedHostError& error) {
        // Names the host that did not resolve, yet ends with the same status as a usage error.
        complain(error.host(), error.description());
        return exitUsage;
    }

#ifdef QUORVEL_CLI_TIME_SCALE
    const TimeScale scale = TimeScale::fromEnvironment();
    const CliTimings timings = scale.scaled(CliTimings{});
    // This wait comes from the command line, not from CliTimings, so scaling the timings above
    // does not reach it.
    if (auto* upload = std::get_if<UploadArguments>(&arguments.command)) {
        upload->retries.wait = scale.scaled(upload->retries.wait);
    }
#else
    const CliTimings timings;
#endif
    setLogDefault(arguments.verbose ? LogDefault::verbose : LogDefault::silent);
    const auto logger = std::make_shared<TerminalSafeLogger>(std::make_shared<CategoryLogger>());
    // std::visit needs the same return type from every lambda, hence the casts to int below.
    // Upload and watch take their arguments by value because they change the progress style first.
    return std::visit(Overloaded{
                          [&](UploadArguments upload) {
                              upload.progress = quietWhenVerbose(upload.progress, arguments.verbose);
                              return runUpload(upload, timings, logger);
                          },
                          [&](WatchArguments watch) {
                              watch.progress = quietWhenVerbose(watch.progress, arguments.verbose);
                              return runWatch(watch, timings, logger);
                          },
                          [](const DiscoverArguments& discover) { return runDiscover(discover); },
                          [&](const CheckArguments& check) { return runCheck(check, timings); },
                          [](const InspectArguments& inspect) { return runInspect(inspect); },
                          [](const HelpArguments& help) {
                              std::fputs(cliHelpText(help.command).toLocal8Bit().constData(), stdout);
                              return static_cast<int>(exitSuccess);
                          },
                          [](const VersionArguments&) {
                              std::printf("quorvel-cli %s\n", config::version);
                              return static_cast<int>(exitSuccess);
                          },
                      },
        arguments.command);
}
