/*
 * Checks small services in isolation: two string classes, a path splitter, the check reporter, a
 * collection of doubles, a literal matrix and a stream whose buffer can be replaced. Expectations
 * are mostly literal values written beside the call. The reporter is global state, so the two
 * tests that make reports share gReports: they clear it, install RecordReport and put the former
 * reporter back before they compare what was collected.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PYXCheck.h"
#include "PYXMath3x3Matrix.h"
#include "PYXRawColldouble.h"
#include "PYXSplitPath.h"
#include "PYXString.h"
#include "PYXUnicodeString.h"
#include "ostream_withassign.h"

namespace {

TEST(PYXUnicodeString, ConcatenationSearchAndSubString)
{
  const PYXUnicodeString out("out");
  const PYXUnicodeString name = out + "\\x" + PYXUnicodeString("img1");
  EXPECT_STREQ("out\\ximg1", name);
  EXPECT_STREQ("out", out);  // operator+ makes a new string

  const PYXUnicodeString file("img.v2.png");
  EXPECT_EQ(3, file.SearchSubString(".", 0, PYXSearchForward));
  // The dots are at 0-based positions 3 and 6. Start 0 does not pin a backward search to the
  // front: it still finds the last dot.
  EXPECT_EQ(6, file.SearchSubString(".", 0, PYXSearchBackward));
  EXPECT_EQ(6, file.SearchSubString(".", 4, PYXSearchForward));
  EXPECT_EQ(-1, file.SearchSubString("x", 0, PYXSearchForward));
  EXPECT_EQ(-1, file.SearchSubString(".", 99, PYXSearchForward));
  EXPECT_STREQ("img.v2", file.SubString(0, file.SearchSubString(".", 0, PYXSearchBackward)));
  // A name without a dot keeps its whole stem.
  const PYXUnicodeString plain("README");
  // The failed search passes -1 on as the length, and SubString must take that as the rest of the
  // text.
  EXPECT_STREQ("README", plain.SubString(0, plain.SearchSubString(".", 0, PYXSearchBackward)));
  EXPECT_STREQ("", plain.SubString(10, 2));
  EXPECT_STREQ("", PYXUnicodeString(static_cast<const char*>(nullptr)));
}

TEST(PYXSplitPath, SplitsAtTheLastSeparatorOfEitherKind)
{
  // The separator at the split belongs to neither part, except in "/c.png", where it is the whole
  // directory.
  struct Case {
    const char* path;
    const char* directory;
    const char* file;
  } cases[] = {
      {"a/b/c.png", "a/b", "c.png"},
      {"a\\b\\c.png", "a\\b", "c.png"},
      {"a/b\\c.png", "a/b", "c.png"},
      {"c.png", "", "c.png"},
      {"/c.png", "/", "c.png"},
      {"dir/", "dir", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const PYXUnicodeString path(c.path);
    PYXUnicodeString directory, file;
    PYXSplitPath(&path, &directory, &file);
    EXPECT_STREQ(c.directory, directory);
    EXPECT_STREQ(c.file, file);
  }
}

std::vector<std::string> gReports;

// A reporter is a plain function without a context argument, hence the global. The texts are
// copied into one string, so the pointers need not outlive the call.
void RecordReport(const char* iKind, const char* iExpression, const char* iFile, int iLine)
{
  gReports.push_back(std::string(iKind) + "|" + iExpression + "|" + iFile + "|" + std::to_string(iLine));
}

TEST(PYXCheck, ReportsGoToTheInstalledReporter)
{
  gReports.clear();
  const PYXCheckReporter previous = PYXSetCheckReporter(&RecordReport);
  Check_TRUE_Failed__("a < b", "some/file", 12, nullptr);
  Check_Pointer_Failed__("src", "other/file", 77, nullptr);
  // The setter returns the reporter it replaces, so this one call restores the former one and
  // shows that ours was still installed.
  EXPECT_EQ(&RecordReport, PYXSetCheckReporter(previous));
  EXPECT_EQ((std::vector<std::string>{"TRUE|a < b|some/file|12", "Pointer|src|other/file|77"}), gReports);
  // Null restores the default, which is not ours.
  PYXSetCheckReporter(nullptr);
  EXPECT_NE(&RecordReport, PYXSetCheckReporter(nullptr));
}

TEST(PYXRawColldouble, OneBasedAndChecked)
{
  const double values[] = {1.5, 2.5, 3.5};
  PYXRawColldouble collection(values, 3);
  EXPECT_EQ(3, collection.Size());
  EXPECT_EQ(1.5, collection[1]);
  EXPECT_EQ(3.5, collection[3]);
  collection.Append(4.5);
  EXPECT_EQ(4, collection.Size());
  collection[4] = 9.0;
  EXPECT_EQ(9.0, collection[4]);

  gReports.clear();
  const PYXCheckReporter previous = PYXSetCheckReporter(&RecordReport);
  // Indexes 0 and 5 lie just outside 1..4: both reads give 0.0 with one report, and the size stays
  // 4.
  EXPECT_EQ(0.0, collection[0]);
  EXPECT_EQ(0.0, collection[5]);
  PYXSetCheckReporter(previous);
  EXPECT_EQ(2u, gReports.size());
  EXPECT_EQ(4, collection.Size());

  collection.RemoveAll(1);
  EXPECT_EQ(0, collection.Size());
  EXPECT_EQ(0, PYXRawColldouble(0).Size());
  EXPECT_EQ(0, PYXRawColldouble(nullptr, 4).Size());
}

// Built before main runs, with no code executed: the matrix is a literal.
constexpr PYXMath3x3Matrix kMatrix(1, 2, 3, 4, 5, 6, 7, 8, 10);

TEST(PYXMath3x3Matrix, CoefficientsAndProductInRowOrder)
{
  double c[9];
  kMatrix.GetCoef(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
  EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 10}), std::vector<double>(c, c + 9));
  // Row order gives 1 + 2 x 0.5 - 3 = -1 first; column order would give 1 + 4 x 0.5 - 7 = -4.
  const PYXMathVector product = kMatrix * PYXMathVector(1, 0.5, -1);
  EXPECT_EQ(1 + 1 - 3, product[0]);
  EXPECT_EQ(4 + 2.5 - 6, product[1]);
  EXPECT_EQ(7 + 4 - 10, product[2]);
}

TEST(PYXString, NarrowText)
{
  EXPECT_STREQ("a/b.tif", PYXString("a/b.tif"));
  EXPECT_STREQ("", PYXString(nullptr));
}

TEST(OstreamWithassign, WritesToTheGivenBuffer)
{
  std::stringbuf buffer;
  ostream_withassign stream(&buffer);
  stream.put('a');
  stream << "bc" << std::endl;
  EXPECT_EQ("abc\n", buffer.str());
  std::stringbuf other;
  stream = &other;
  stream << "x";
  EXPECT_EQ("x", other.str());
}

}  // namespace
