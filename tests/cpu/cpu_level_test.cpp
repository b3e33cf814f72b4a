/*
 * Checks how a set of processor features maps to a level, which build of a loop a level selects,
 * and how a requested name lowers a level. The feature tests draw their sets from cpu_level_adds
 * and pass them to cpu_level_of, so a level's own list drives its checks. The helpers and the
 * shared level list rely on the enumerators running from 0 without gaps, lowest first. Two tests
 * also ask about the machine they run on, and there they compare two answers instead of expecting
 * a fixed one.
 */
#include "cpu/cpu_level.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/cpu_builds.hpp"

namespace primelist {
namespace {

// Every feature of `level` and of the levels below it.
cpu_features features_up_to(cpu_level level) {
  cpu_features f;
  // The bound is inclusive, so the level's own features join those of the levels below it.
  for (std::size_t l = 0; l <= static_cast<std::size_t>(level); ++l) {
    for (const cpu_feature feature : cpu_level_adds(static_cast<cpu_level>(l))) {
      f.add(feature);
    }
  }
  return f;
}

// Every level, the baseline first.
std::vector<cpu_level> all_levels() {
  std::vector<cpu_level> all;
  for (std::size_t l = 0; l < cpu_level_count; ++l) {
    all.push_back(static_cast<cpu_level>(l));
  }
  return all;
}
// Filled during static initialization, before the test bodies run; back() is the highest level.
const std::vector<cpu_level> levels = all_levels();

// These hyphenated spellings are also the ones the lowering test passes as requests that take
// effect.
TEST(CpuLevel, EachLevelIsNamedAsThePsAbiNamesIt) {
  EXPECT_EQ(cpu_level_name(cpu_level::baseline), "baseline");
  EXPECT_EQ(cpu_level_name(cpu_level::x86_64_v2), "x86-64-v2");
  EXPECT_EQ(cpu_level_name(cpu_level::x86_64_v3), "x86-64-v3");
  EXPECT_EQ(cpu_level_name(cpu_level::x86_64_v4), "x86-64-v4");
}

TEST(CpuLevel, EachLevelWithOneOfItsFeaturesTakenAwayIsTheLevelBelow) {
  EXPECT_EQ(cpu_level_of({}), cpu_level::baseline);
  const cpu_features all = features_up_to(levels.back());
  for (const cpu_level level : levels) {
    EXPECT_EQ(cpu_level_of(features_up_to(level)), level) << cpu_level_name(level);
    for (const cpu_feature f : cpu_level_adds(level)) {
      // This relies on the baseline adding no features: for it, the cast would yield -1, which is
      // no level.
      const auto below = static_cast<cpu_level>(static_cast<int>(level) - 1);
      cpu_features without = features_up_to(level);
      EXPECT_EQ(cpu_level_of(without.remove(f)), below)
          << cpu_level_name(level) << " without " << cpu_feature_name(f);
      // The features of the levels above do not make up for it.
      without = all;
      // With a feature of x86-64-v2 gone, the result is the baseline although everything v3 and v4
      // add is present.
      EXPECT_EQ(cpu_level_of(without.remove(f)), below)
          << "every feature but " << cpu_feature_name(f);
    }
  }
}

TEST(CpuLevel, EveryFeatureBelongsToOneLevel) {
  // One counter per feature, with the enumerator count as the array size. A feature no level lists
  // stays at 0, and one listed twice reaches 2.
  int owners[static_cast<std::size_t>(cpu_feature::count)] = {};
  for (const cpu_level level : levels) {
    for (const cpu_feature f : cpu_level_adds(level)) {
      ++owners[static_cast<std::size_t>(f)];
    }
  }
  for (std::size_t f = 0; f < static_cast<std::size_t>(cpu_feature::count); ++f) {
    EXPECT_EQ(owners[f], 1) << cpu_feature_name(static_cast<cpu_feature>(f));
  }
}

TEST(CpuLevel, ALoopTakesItsBuildForTheHighestLevelAtOrBelowTheChosenOne) {
  // A loop with builds for the baseline and x86-64-v4 only runs its baseline build on
  // x86-64-v2.
  constexpr cpu_build<char> builds[] = {{cpu_level::baseline, 'b'}, {cpu_level::x86_64_v4, '4'}};
  const std::pair<cpu_level, char> cases[] = {
      {cpu_level::baseline, 'b'}, {cpu_level::x86_64_v2, 'b'}, {cpu_level::x86_64_v4, '4'}};
  for (const auto& [level, build] : cases) {
    EXPECT_EQ(build_for(builds, level), build) << cpu_level_name(level);
  }
  // Only an upper bound holds here, since the chosen level may lie below what the processor
  // supports.
  EXPECT_LE(chosen_cpu_level(), running_cpu_level());
}

TEST(CpuLevel, ANamedLevelLowersTheChoiceButNeverRaisesIt) {
  using enum cpu_level;
  struct lowering {
    const char* request;
    cpu_level level;
    cpu_level chosen;
  };
  // A request above the level changes nothing: x86-64-v4 asked of x86_64_v2 stays at v2. Names
  // must match exactly, so underscores, capitals, a trailing space or a bare "v2" leave x86_64_v4
  // as it is.
  const lowering cases[] = {
      {"x86-64-v2", x86_64_v4, x86_64_v2}, {"baseline", x86_64_v4, baseline},
      {"x86-64-v3", x86_64_v3, x86_64_v3}, {"x86-64-v4", x86_64_v2, x86_64_v2},
      {"", x86_64_v4, x86_64_v4},          {"x86_64_v2", x86_64_v4, x86_64_v4},
      {"X86-64-V2", x86_64_v4, x86_64_v4}, {"x86-64-v2 ", x86_64_v4, x86_64_v4},
      {"v2", x86_64_v4, x86_64_v4},
  };
  for (const lowering& c : cases) {
    EXPECT_EQ(lowered_cpu_level(c.level, c.request), c.chosen)
        << cpu_level_name(c.level) << " asked for '" << c.request << "'";
  }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
TEST(CpuLevel, TheRunningProcessorsFeaturesAreTheOnesTheCompilersRuntimeFinds) {
  // GCC's own reading of the processor, a second opinion on each feature. It counts the AVX and
  // AVX-512 features only where the system saves their registers.
  using enum cpu_feature;
  // Fills in the data __builtin_cpu_supports reads, so it comes before the table.
  __builtin_cpu_init();
  struct seen {
    cpu_feature feature;
    bool by_gcc;
    cpu_feature state;  // whose absence hides it from GCC; count: none
  };
  // The builtin takes only a string literal, so each row spells out its call. It returns an int,
  // and != 0 avoids a narrowing conversion to bool inside the braces.
  const seen features[] = {
      {cx16, __builtin_cpu_supports("cmpxchg16b") != 0, count},
      {lahf_lm, __builtin_cpu_supports("lahf_lm") != 0, count},
      {popcnt, __builtin_cpu_supports("popcnt") != 0, count},
      {sse3, __builtin_cpu_supports("sse3") != 0, count},
      {ssse3, __builtin_cpu_supports("ssse3") != 0, count},
      {sse4_1, __builtin_cpu_supports("sse4.1") != 0, count},
      {sse4_2, __builtin_cpu_supports("sse4.2") != 0, count},
      {avx, __builtin_cpu_supports("avx") != 0, os_ymm_state},
      {avx2, __builtin_cpu_supports("avx2") != 0, os_ymm_state},
      {bmi1, __builtin_cpu_supports("bmi") != 0, count},
      {bmi2, __builtin_cpu_supports("bmi2") != 0, count},
      {f16c, __builtin_cpu_supports("f16c") != 0, os_ymm_state},
      {fma, __builtin_cpu_supports("fma") != 0, os_ymm_state},
      {lzcnt, __builtin_cpu_supports("lzcnt") != 0, count},
      {movbe, __builtin_cpu_supports("movbe") != 0, count},
      {avx512f, __builtin_cpu_supports("avx512f") != 0, os_zmm_state},
      {avx512bw, __builtin_cpu_supports("avx512bw") != 0, os_zmm_state},
      {avx512cd, __builtin_cpu_supports("avx512cd") != 0, os_zmm_state},
      {avx512dq, __builtin_cpu_supports("avx512dq") != 0, os_zmm_state},
      {avx512vl, __builtin_cpu_supports("avx512vl") != 0, os_zmm_state},
      {avx512vbmi, __builtin_cpu_supports("avx512vbmi") != 0, os_zmm_state},
      {avx512vbmi2, __builtin_cpu_supports("avx512vbmi2") != 0, os_zmm_state},
  };
  const cpu_features running = running_cpu_features();
  for (const seen& s : features) {
    // The feature and the system's saving of its registers are recorded separately. If avx2 is
    // present but os_ymm_state is not, ours is false, as GCC reports it. A state of count skips
    // the second lookup.
    const bool ours = running.has(s.feature) && (s.state == count || running.has(s.state));
    EXPECT_EQ(ours, s.by_gcc) << cpu_feature_name(s.feature);
  }
}
#endif

}  // namespace
}  // namespace primelist
