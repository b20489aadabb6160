#include "compare/time_format.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace posbench::compare {
namespace {

TEST(FormatTime, OneDecimalRightAlignedInSixNeverCut) {
  struct Case {
    long double value;
    const char* want;
  };
  // Six is a minimum width: 9999.96 rounds up to 10000.0 and takes seven characters.
  const Case cases[] = {
      {0.0473L, "   0.0"}, {1.27L, "   1.3"},     {12345.6L, "12345.6"},         {0.0L, "   0.0"},
      {999.94L, " 999.9"}, {9999.96L, "10000.0"}, {123456789.0L, "123456789.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(formatTime(c.value, "."), c.want);
  }
}

TEST(FormatTime, UsesTheDecimalMarkItIsGiven) {
  EXPECT_EQ(formatTime(1.27L, ","), "   1,3");
  EXPECT_EQ(formatTime(12345.6L, ","), "12345,6");
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    // Copied before setenv, which may invalidate the pointer getenv returned. An empty m_old means
    // the variable was unset, so the destructor removes it.
    if (const char* old = getenv(name)) m_old = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (m_old)
      setenv(m_name, m_old->c_str(), 1);
    else
      unsetenv(m_name);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Not a copy: the name must outlive this object, as the literals used here do.
  const char* m_name;
  std::optional<std::string> m_old;
};

// Whether the C library can load a locale: one that is not installed falls
// back to "C", whose point would look like a fault of the code under test.
bool localeInstalled(const char* name) {
  const locale_t loaded = newlocale(LC_ALL_MASK, name, nullptr);
  if (loaded == nullptr) return false;
  freelocale(loaded);
  return true;
}

TEST(UserDecimalMark, FollowsTheNumericLocale) {
  ASSERT_TRUE(localeInstalled("de_DE.UTF-8"))
      << "the locale de_DE.UTF-8 is not installed (locale -a lacks de_DE.utf8); "
         "bash scripts/deps.sh test makes it";
  {
    const ScopedEnv german("LC_ALL", "de_DE.UTF-8");
    // The build's setup generates this locale; a comma here proves it is used.
    EXPECT_EQ(userDecimalMark(), ",");
    EXPECT_EQ(formatTime(0.0473L, userDecimalMark()), "   0,0");
  }
  {
    const ScopedEnv plain("LC_ALL", "C");
    EXPECT_EQ(userDecimalMark(), ".");
  }
  {
    const ScopedEnv missing("LC_ALL", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(userDecimalMark(), ".");
  }
}

}  // namespace
}  // namespace posbench::compare
