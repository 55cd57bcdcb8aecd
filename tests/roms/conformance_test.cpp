// One test per row of the expectations table. A row expected to pass must
// pass; a row expected to fail must fail with exactly its recorded text, so
// a change in either direction is caught.
#include <gtest/gtest.h>

#include "rom_harness.h"

namespace velnor::roms {
namespace {

class Conformance : public ::testing::TestWithParam<Expectation> {};

TEST_P(Conformance, MatchesTheTable) {
    const Expectation& e = GetParam();
    std::string dir = testRomDirectory();
    if (dir.empty()) GTEST_SKIP() << "test ROMs not found (../shared/testroms or VELNOR_TESTROMS)";
    ASSERT_GE(e.systemKind, 0) << "bad system kind in the table";
    Verdict v = runExpectation(e, dir);
    EXPECT_EQ(v.passed, e.pass) << e.rom << " output:\n" << v.output;
    if (!e.text.empty()) {
        EXPECT_NE(v.output.find(e.text), std::string::npos)
            << e.rom << ": expected the text\n" << e.text << "\nin the output:\n" << v.output;
    }
    if (!e.pass) {
        EXPECT_FALSE(e.reason.empty()) << e.rom << ": every expected failure needs its reason";
    }
}

std::string rowName(const ::testing::TestParamInfo<Expectation>& info) {
    std::string name;
    for (char c : info.param.rom) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Table, Conformance,
                         ::testing::ValuesIn(loadExpectations(VELNOR_EXPECTATIONS)), rowName);

TEST(ConformanceTable, IsPresentAndWellFormed) {
    auto rows = loadExpectations(VELNOR_EXPECTATIONS);
    EXPECT_FALSE(rows.empty());
    for (const Expectation& e : rows) {
        EXPECT_GT(e.frames, 0) << e.rom;
        EXPECT_TRUE(e.read == "serial" || e.read == "ldbb") << e.rom;
    }
}

}  // namespace
}  // namespace velnor::roms
