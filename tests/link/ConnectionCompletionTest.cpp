/*
 * Drives a ConnectionCompletion through orders of resume and abandon and counts how often its
 * callback runs. The first test plays the steps one after another on one thread; the second lets
 * four threads resume the same object at once. Both rest on one rule: whichever call comes first
 * settles the outcome, and later ones change nothing.
 */
#include "link/ConnectionCompletion.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

enum class Step { success, failure, abandon };

TEST(ConnectionCompletion, OnlyTheFirstResumeReachesTheCaller)
{
    struct Case {
        std::vector<Step> steps;
        int calls;
        // Whether the one call carried an error; stays false where no call is expected.
        bool failed;
    };
    const Case cases[] = {
        {{Step::success, Step::failure, Step::success}, 1, false}, {{Step::failure, Step::success}, 1, true},
        {{Step::abandon, Step::success, Step::failure}, 0, false}, {{Step::success, Step::abandon}, 1, false},
        {{}, 0, false}, // destroyed while pending
    };
    for (const auto& [steps, calls, failed] : cases) {
        int seen = 0;
        bool sawError = false;
        {
            // Lives in an inner scope so that its destructor has also run before the counts are
            // checked; the captured variables outlive it.
            ConnectionCompletion completion([&](std::exception_ptr error) {
                ++seen;
                sawError = error != nullptr;
            });
            for (const auto step : steps) {
                switch (step) {
                case Step::success:
                    completion.resume();
                    break;
                case Step::failure:
                    completion.resume(std::make_exception_ptr(std::runtime_error("refused")));
                    break;
                case Step::abandon:
                    completion.abandon();
                    break;
                }
            }
        }
        EXPECT_EQ(seen, calls);
        EXPECT_EQ(sawError, failed);
    }
}

TEST(ConnectionCompletion, ConcurrentResumesDeliverExactlyOnce)
{
    for (int round = 0; round < 20; ++round) {
        // Atomic, so a second delivery from another thread would be counted properly.
        std::atomic<int> calls{0};
        ConnectionCompletion completion([&](std::exception_ptr) { ++calls; });
        {
            // The jthreads join when this vector goes out of scope, before the count is read and
            // before the completion is destroyed.
            std::vector<std::jthread> racers;
            racers.reserve(4);
            for (int racer = 0; racer < 4; ++racer) {
                racers.emplace_back([&completion, racer] {
                    if (racer % 2 == 0) {
                        completion.resume();
                    } else {
                        completion.resume(std::make_exception_ptr(std::runtime_error("late")));
                    }
                });
            }
        }
        EXPECT_EQ(calls, 1);
    }
}

} // namespace
} // namespace quorvel
