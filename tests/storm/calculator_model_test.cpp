// The calculator against a second description of its rules: random key
// sequences, the readout and any message box compared after every key.
#include <gtest/gtest.h>

#include "calculator_model.h"

namespace {

class AgainstTheModel : public ::testing::TestWithParam<const char*> {};

TEST_P(AgainstTheModel, AgreesOnEveryKey) {
    const std::string fault = storm::CompareCalculator(20261221, 1000, 30, GetParam());
    EXPECT_EQ(fault, "");
}

INSTANTIATE_TEST_SUITE_P(Point, AgainstTheModel, ::testing::Values("."));
INSTANTIATE_TEST_SUITE_P(Comma, AgainstTheModel, ::testing::Values(","));

}  // namespace
