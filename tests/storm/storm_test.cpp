// A short storm on every program: a few thousand seeded events each, the
// program's rules checked after every one. Events that take seconds each are
// left to storm_soak.
#include <gtest/gtest.h>

#include "storm.h"

namespace {

constexpr std::size_t kEvents = 3000;
constexpr std::uint64_t kSeed = 20261221;

class Storm : public ::testing::TestWithParam<std::string> {};

TEST_P(Storm, KeepsItsRulesAfterEveryEvent) {
    const storm::Program* p = storm::ProgramNamed(GetParam());
    ASSERT_NE(p, nullptr);
    const auto steps = storm::Draw(*p, kSeed, kEvents, false);
    const auto outcome = storm::Run(*p, steps, false);
    if (outcome.failedAt >= 0) {
        const auto shortest = storm::Shrink(*p, steps, false);
        const auto again = storm::Run(*p, shortest, false);
        FAIL() << p->name << ", seed " << kSeed << ": " << outcome.fault << " at event " << outcome.failedAt + 1
               << "\nshortest sequence that fails (" << again.fault << "):\n"
               << storm::Describe(*p, shortest);
    }
    EXPECT_EQ(outcome.events, kEvents);
}

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& p : storm::Programs()) names.push_back(p.folder);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Programs, Storm, ::testing::ValuesIn(Names()),
                         [](const auto& info) { return info.param; });

}  // namespace
