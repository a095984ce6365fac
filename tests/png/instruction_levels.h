// Tests that run once on every instruction level the reader can choose, so
// that each of its code paths is covered on the machine the tests run on.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "png/instructions.h"

namespace vemora::png::test {

class OnEveryInstructionLevel : public ::testing::TestWithParam<Instructions> {
 protected:
  void SetUp() override { LimitInstructions(GetParam()); }
  void TearDown() override { LimitInstructions(Instructions::kBest); }
};

inline const auto kEveryInstructionLevel =
    ::testing::Values(Instructions::kBest, Instructions::kUpToSse41, Instructions::kBaseline);

inline std::string InstructionLevelName(const ::testing::TestParamInfo<Instructions>& i) {
  return i.param == Instructions::kBest ? "Best" : i.param == Instructions::kUpToSse41 ? "UpToSse41" : "Baseline";
}

}  // namespace vemora::png::test
