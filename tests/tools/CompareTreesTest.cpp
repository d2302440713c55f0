// compare on two folders: pairing, statuses, the JSON and JUnit results
// against the library and a real XML parser, threads, shards through GNU
// parallel and their merge, and the report page in Chromium.
#include <unistd.h>

#include <map>
#include <regex>

#include <nlohmann/json.hpp>

#include "ToolRunner.h"

namespace tooltest {
namespace {

using Json = nlohmann::json;

// The library's statistics for a byte pair, the oracle of the folder form.
struct LabFigures {
  // The library call fills these through reference parameters, so a call that fails leaves the
  // zeros in place. A later comparison then shows the failure as well.
  double mean = 0, percent = 0, stdDev = 0, max = 0, median = 0;
  int count = 0;
};

// Both images are passed as they are in memory, without going through files or the tool, so the
// figures don't depend on how the tool reads images. A false result only records a failure, and
// the figures are still returned.
LabFigures LibraryCompare(PYXPixelImage* iFirst, PYXPixelImage* iSecond, double iThreshold, int iOutliers)
{
  LabFigures f;
  // The call hands back its buffer of differences through this pointer, and the caller has to
  // release it. Starting at null keeps the release harmless if nothing was set, since operator
  // delete ignores null.
  double* differences = nullptr;
  EXPECT_TRUE(PYXPixelImageComparator::ImageLabCompare(iFirst, iSecond, "", iThreshold, iOutliers, f.mean, f.count,
                                                       f.percent, f.stdDev, f.max, f.median, differences));
  ::operator delete(differences);
  return f;
}

// The fixture builds two parallel folders, expected and actual, below the test's own directory,
// and offers helpers to read what the tool wrote. A test calls MakeMixedTrees first, because the
// changed pair and the status table are empty until then. Tests may change the trees afterwards,
// but must then adapt statuses or the counts they expect.
class CompareTrees : public ToolTest {
 protected:
  // Both trees with one pair of every status; statuses lists what each
  // relative path must come out as.
  void MakeMixedTrees()
  {
    // Missing parents are created too, so one call per side makes all three levels. The files at
    // the top, in deep and in deep/er show that the tool walks down and reports paths relative to
    // the two roots.
    fs::create_directories(dir / "expected" / "deep" / "er");
    fs::create_directories(dir / "actual" / "deep" / "er");
    ImagePtr same = MakePatternImage(13, 7, RGB);
    Save(*same, At("expected/same.tif"));
    Save(*same, At("actual/same.tif"));
    // A grey pair goes through the conversion to RGB before comparing.
    ImagePtr grey = MakePatternImage(9, 5, L);
    Save(*grey, At("expected/deep/grey.tif"));
    Save(*grey, At("actual/deep/grey.tif"));
    // This pair is kept in members so that tests can ask the library about the same pixels. The
    // actual image is a copy, so the edits below leave the expected one alone.
    changedExpected = MakePatternImage(13, 7, RGB);
    changedActual = Copy(*changedExpected);
    unsigned char* pixels = changedActual->GetPixelsToModify();
    // Exclusive or with a nonzero value changes a byte whatever it held. The bytes are 0, 25 and
    // 152, which lie in pixels 0, 8 and 50 of the 91, in red, green and blue. Three different
    // pixels are hit, so the count of differences must be 3.
    pixels[0] ^= 0x40;
    pixels[3 * 8 + 1] ^= 0x03;
    pixels[3 * 50 + 2] ^= 0x80;
    Save(*changedExpected, At("expected/deep/er/changed.tif"));
    Save(*changedActual, At("actual/deep/er/changed.tif"));
    // Float images take the comparator's other path, which writes previews.
    ImagePtr floatExpected(MakePatternImage(6, 5, RGB)->Duplicate(RGBFloat));
    ImagePtr floatActual = Copy(*floatExpected);
    // Value 4 is the green of pixel 1, so one pixel of the 30 differs, a share of about 3.33
    // percent. The order of the report page depends on this being slightly more than 3 of 91 in
    // the changed pair.
    floatActual->GetFloatingPixelsToModify()[4] += 0.25f;
    Save(*floatExpected, At("expected/float.tif"));
    Save(*floatActual, At("actual/float.tif"));
    // A file on one side only gives missing when the actual one is absent and extra when the
    // expected one is.
    Save(*same, At("expected/gone.tif"));
    Save(*same, At("actual/new.tif"));
    Save(*same, At("expected/size.tif"));
    // Only the height differs, 8 rows against 7, so equal widths must not be enough to let the
    // pair be compared.
    Save(*MakePatternImage(13, 8, RGB), At("actual/size.tif"));
    WriteText(dir / "expected" / "junk.png", "not an image\n");
    WriteText(dir / "actual" / "junk.png", "not an image\n");
    // Hidden files are no pairs.
    Save(*same, At("expected/.hidden.tif"));
    // The map is replaced as a whole and is sorted by path. It has eight entries, and the summary
    // counts in the tests are derived from them, so a new pair here changes those numbers too.
    statuses = {{"deep/er/changed.tif", "fail"}, {"deep/grey.tif", "pass"}, {"float.tif", "fail"},
                {"gone.tif", "missing"},        {"junk.png", "unreadable"}, {"new.tif", "extra"},
                {"same.tif", "pass"},           {"size.tif", "size-mismatch"}};
  }

  // Text that is not valid JSON makes the parser throw, which fails the test at once.
  Json ReadJson(const std::string& iName) const { return Json::parse(ReadText(dir / iName)); }

  // The pairs of a JSON record by path.
  static std::map<std::string, Json> ByPath(const Json& iRecord)
  {
    // Tests look pairs up by path, independent of their order in the record. Two pairs with the
    // same path would become one entry here, the later one winning.
    std::map<std::string, Json> pairs;
    for (const Json& pair : iRecord["pairs"]) pairs[pair["path"].get<std::string>()] = pair;
    return pairs;
  }

  // Every file below iFolder, relative path to content.
  std::map<std::string, std::string> Tree(const std::string& iFolder) const
  {
    // Keys are relative to iFolder and use forward slashes, so the maps of two folders can be
    // compared directly. Directories themselves are not entered, which means that an empty folder
    // makes no difference.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir / iFolder))
      if (entry.is_regular_file())
        files[entry.path().lexically_relative(dir / iFolder).generic_string()] = ReadText(entry.path());
    return files;
  }

  // Two folders hold the same files with the same bytes; names the first
  // file that differs rather than printing them all.
  ::testing::AssertionResult SameTree(const std::string& iFirst, const std::string& iSecond) const
  {
    // The first loop finds files that are absent from the second folder or have other bytes. The
    // second loop only has to look for names, because every file in both folders has been compared
    // by then.
    const auto first = Tree(iFirst), second = Tree(iSecond);
    for (const auto& [name, bytes] : first) {
      const auto other = second.find(name);
      if (other == second.end()) return ::testing::AssertionFailure() << name << " is only in " << iFirst;
      if (other->second != bytes) return ::testing::AssertionFailure() << name << " differs";
    }
    for (const auto& entry : second)
      if (!first.count(entry.first)) return ::testing::AssertionFailure() << entry.first << " is only in " << iSecond;
    return ::testing::AssertionSuccess();
  }

  // Pixels of deep/er/changed.tif on both sides, set by MakeMixedTrees and meant for
  // LibraryCompare and the picture checks.
  ImagePtr changedExpected, changedActual;
  // Maps each relative path to the status word the tool must give it. The JUnit test adds one
  // entry for the pair it creates itself.
  std::map<std::string, std::string> statuses;
};

// Copying the expected tree over the actual one makes every pair equal, including those that are
// meant to fail or lack a partner in the mixed trees.
TEST_F(CompareTrees, IdenticalTreesPassWithAnEmptyReport)
{
  MakeMixedTrees();
  fs::remove_all(dir / "actual");
  // An unreadable file stays unreadable even when both sides are equal, so it has to go before the
  // copy. The files left are changed, grey, float, gone, same and size, which makes six pairs; the
  // hidden file is copied but not counted.
  fs::remove(dir / "expected" / "junk.png");
  fs::copy(dir / "expected", dir / "actual", fs::copy_options::recursive);
  const RunResult run = Run({"compare", "expected", "actual", "--report", "report", "--json", "r.json"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("6 pairs: 6 pass"), std::string::npos) << run.out;
  const Json record = ReadJson("r.json");
  EXPECT_EQ(record["summary"]["pairs"], 6);
  EXPECT_EQ(record["summary"]["pass"], 6);
  EXPECT_EQ(record["exit_status"], 0);
  const std::string page = ReadText(dir / "report" / "index.html");
  EXPECT_NE(page.find("Failing pairs (0)"), std::string::npos);
  EXPECT_NE(page.find("Passing pairs (6)"), std::string::npos);
  // Passing pairs bring neither pictures nor sections of their own, so a report without failures
  // has no image tags and no pictures folder at all.
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<section"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "report" / "pictures"));
}

TEST_F(CompareTrees, EveryPairIsListedWithItsStatus)
{
  MakeMixedTrees();
  const RunResult run = Run({"compare", "expected", "actual", "--json", "r.json"});
  // Missing, extra, unreadable and differently sized pairs are errors, as
  // for one pair.
  EXPECT_EQ(run.status, 2) << run.out;
  EXPECT_EQ(run.err, "");
  const auto pairs = ByPath(ReadJson("r.json"));
  // With equal sizes and every expected path found below, the record can hold no path that the
  // table lacks.
  ASSERT_EQ(pairs.size(), statuses.size());
  for (const auto& [path, status] : statuses) {
    SCOPED_TRACE(path);
    // The assertion has to come before the lookup, since at() would throw for an absent path and
    // end the test without naming it as clearly.
    ASSERT_TRUE(pairs.count(path));
    EXPECT_EQ(pairs.at(path)["status"], status);
    // The text output names every pair that did not pass, with its status.
    if (status != "pass") {
      // The gap between status and path may be one or more spaces, so the width of the column is
      // not fixed by this test. The dot of a file name matches any character here.
      EXPECT_TRUE(std::regex_search(run.out, std::regex(status + " +" + path + ": "))) << run.out;
    }
  }
  EXPECT_NE(run.out.find("8 pairs: 2 pass, 2 fail, 1 missing, 1 extra, 1 size-mismatch, 1 unreadable"),
            std::string::npos)
      << run.out;

  // The exit status is the worst pair's.
  fs::remove(dir / "expected" / "gone.tif");
  // Each of these removals takes away a whole problem: gone and new exist on one side only, while
  // size and junk must go from both. What remains is two passing and two failing pairs, so the
  // status falls from 2 to 1.
  fs::remove(dir / "actual" / "new.tif");
  fs::remove(dir / "actual" / "size.tif");
  fs::remove(dir / "expected" / "size.tif");
  fs::remove(dir / "expected" / "junk.png");
  fs::remove(dir / "actual" / "junk.png");
  EXPECT_EQ(Run({"compare", "expected", "actual"}).status, 1);
  // A threshold of 1000 is above the differences of both failing pairs, so they pass as well and
  // the status becomes 0.
  EXPECT_EQ(Run({"compare", "expected", "actual", "-t", "1000"}).status, 0);
}

TEST_F(CompareTrees, JsonRecordsHoldTheLibrarysFigures)
{
  MakeMixedTrees();
  // The record is written although the run ends with 2. The outlier factor of 1 must be the same
  // in the library call below, or the figures would cover different pixels.
  ASSERT_EQ(Run({"compare", "expected", "actual", "--json", "r.json", "--outliers", "1"}).status, 2);
  const Json record = ReadJson("r.json");
  EXPECT_EQ(record["expected"], "expected");
  EXPECT_EQ(record["actual"], "actual");
  EXPECT_TRUE(record["shard"].is_null());
  EXPECT_TRUE(record["pictures_folder"].is_null());
  EXPECT_EQ(record["exit_status"], 2);
  const Json& summary = record["summary"];
  // The six status counts add up to the eight pairs, so each pair is counted under exactly one
  // status.
  const std::map<std::string, int> counts = {{"pairs", 8},   {"pass", 2},          {"fail", 2},      {"missing", 1},
                                             {"extra", 1},   {"size-mismatch", 1}, {"unreadable", 1}};
  for (const auto& [name, count] : counts) EXPECT_EQ(summary[name], count) << name;
  const auto pairs = ByPath(record);

  const Json& changed = pairs.at("deep/er/changed.tif");
  // The threshold 1e-9 is the one the record must show for a run without -t. The images come from
  // memory, so equal figures also mean that the TIFF files kept the pixels exactly.
  const LabFigures f = LibraryCompare(changedExpected.get(), changedActual.get(), 1e-9, 1);
  EXPECT_EQ(changed["expected"], "expected/deep/er/changed.tif");
  EXPECT_EQ(changed["actual"], "actual/deep/er/changed.tif");
  EXPECT_EQ(changed["width"], 13);
  EXPECT_EQ(changed["height"], 7);
  EXPECT_EQ(changed["format"], "RGB");
  EXPECT_EQ(changed["threshold"], 1e-9);
  EXPECT_EQ(changed["outliers"], 1);
  // The fixed number is checked besides the library's count, so the test does not merely show that
  // tool and library agree with each other.
  EXPECT_EQ(changed["count"], 3);
  EXPECT_EQ(changed["count"], f.count);
  // Exact: the record carries every digit of the library's doubles.
  EXPECT_EQ(changed["percent"].get<double>(), f.percent);
  EXPECT_EQ(changed["mean"].get<double>(), f.mean);
  EXPECT_EQ(changed["stddev"].get<double>(), f.stdDev);
  EXPECT_EQ(changed["max"].get<double>(), f.max);
  EXPECT_EQ(changed["median"].get<double>(), f.median);
  EXPECT_TRUE(changed["message"].is_null());
  EXPECT_TRUE(changed["pictures"].empty());

  // The float pair agrees with compare of the same two files, and has no median.
  const RunResult single = Run({"compare", "expected/float.tif", "actual/float.tif", "--json", "--outliers", "1"});
  ASSERT_EQ(single.status, 1) << single.err;
  const Json one = Json::parse(single.out);
  const Json& hdr = pairs.at("float.tif");
  EXPECT_EQ(hdr["format"], "RGBFloat");
  for (const char* field : {"count", "percent", "mean", "stddev", "max"}) EXPECT_EQ(hdr[field], one[field]) << field;
  EXPECT_TRUE(hdr["median"].is_null());

  // One row describes a pair that could not be compared. Null and 0 stand for values that the
  // record must give as JSON null.
  struct Case {
    const char* path;
    const char* expected;     // null: no such file
    const char* actual;
    int width, actualWidth;   // 0: not read
    const char* message;      // a part of it
  };
  const Case cases[] = {
      {"gone.tif", "expected/gone.tif", nullptr, 13, 0, "no actual file 'actual/gone.tif'"},
      {"new.tif", nullptr, "actual/new.tif", 0, 13, "no expected file 'expected/new.tif'"},
      {"size.tif", "expected/size.tif", "actual/size.tif", 13, 13, "differ in size: 13 x 7 and 13 x 8"},
      {"junk.png", "expected/junk.png", "actual/junk.png", 0, 0, "cannot read 'expected/junk.png'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Json& pair = pairs.at(c.path);
    // Both branches are wrapped in Json so that they have one type, and the pointer is tested
    // first so that a null one never reaches the string constructor.
    EXPECT_EQ(pair["expected"], c.expected ? Json(c.expected) : Json(nullptr));
    EXPECT_EQ(pair["actual"], c.actual ? Json(c.actual) : Json(nullptr));
    EXPECT_EQ(pair["width"], c.width ? Json(c.width) : Json(nullptr));
    // For size.tif both widths are 13, since its sides differ in height only. For new.tif the
    // expected width is null and the actual one 13, which shows that the two are not mixed up.
    EXPECT_EQ(pair["actual_width"], c.actualWidth ? Json(c.actualWidth) : Json(nullptr));
    EXPECT_NE(pair["message"].get<std::string>().find(c.message), std::string::npos) << pair["message"];
    // No comparison took place, so the figures must be null. Zeros would look like a pair without
    // differences.
    for (const char* field : {"format", "count", "percent", "mean", "stddev", "max", "median"})
      EXPECT_TRUE(pair[field].is_null()) << field;
  }
}

TEST_F(CompareTrees, JUnitPassesAnXmlParser)
{
  if (!HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed: the JUnit file was not parsed";
  MakeMixedTrees();
  // A name with the characters XML must escape.
  ImagePtr same = MakePatternImage(4, 3, RGB);
  // The name holds all five characters for which XML has predefined entities. The pair differs in
  // size, 4 by 3 against 5 by 3, so the name is written for an error case and not just for a
  // passing one.
  Save(*same, At("expected/a&b<c>\"d'.tif"));
  Save(*MakePatternImage(5, 3, RGB), At("actual/a&b<c>\"d'.tif"));
  ASSERT_EQ(Run({"compare", "expected", "actual", "--junit", "r.xml"}).status, 2);
  // This is an additional check where xmllint is installed; Python's parser below does the work in
  // any case. With --noout the document is not printed, and the exit status tells whether it is
  // well formed.
  if (HaveProgram("xmllint")) {
    EXPECT_EQ(std::system(("xmllint --noout '" + At("r.xml") + "'").c_str()), 0) << ReadText(dir / "r.xml");
  }
  // Each test case as "name kind type", and the suite's counts, as a
  // standard parser reads them.
  WriteText(dir / "read.py",
            "import sys, xml.etree.ElementTree as ET\n"
            "root = ET.parse(sys.argv[1]).getroot()\n"
            "suite = root.find('testsuite')\n"
            "print(root.tag, suite.get('tests'), suite.get('failures'), suite.get('errors'))\n"
            "for case in suite.findall('testcase'):\n"
            "    kids = list(case)\n"
            "    kind = kids[0].tag if kids else 'pass'\n"
            "    print(case.get('name') + '|' + kind + '|' + (kids[0].get('type') if kids else '') + '|' +\n"
            "          (kids[0].text or '').replace('\\n', ';') if kids else case.get('name') + '|pass||')\n");
  // The script turns each test case into one line of four parts separated by bars, and replaces
  // line breaks in the text by semicolons so that a case stays on one line. The single quotes keep
  // the shell from splitting the paths.
  ASSERT_EQ(std::system(("python3 '" + At("read.py") + "' '" + At("r.xml") + "' > '" + At("parsed.txt") + "'").c_str()),
            0);
  std::istringstream lines(ReadText(dir / "parsed.txt"));
  std::string line;
  std::getline(lines, line);
  // Nine cases are the eight mixed pairs and the one added here. The two failures are changed and
  // float; the five errors are missing, extra, unreadable and two size mismatches.
  EXPECT_EQ(line, "testsuites 9 2 5");
  std::map<std::string, std::vector<std::string>> cases;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '|');) fields.push_back(field);
    // A line for a passing case ends in two bars, and getline yields nothing after the last one,
    // so "same.tif|pass||" gives three fields. The resize adds the fourth, so index 3 exists for
    // every case.
    fields.resize(4);
    cases[fields[0]] = fields;
  }
  statuses["a&b<c>\"d'.tif"] = "size-mismatch";
  ASSERT_EQ(cases.size(), statuses.size());
  for (const auto& [path, status] : statuses) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(cases.count(path));
    const std::vector<std::string>& c = cases[path];
    // Only a comparison that ran and found differences is a failure in JUnit's sense. Every pair
    // that could not be compared is an error, and the type attribute keeps the exact status.
    const std::string kind = status == "pass" ? "pass" : status == "fail" ? "failure" : "error";
    EXPECT_EQ(c[1], kind);
    if (kind != "pass") {
      EXPECT_EQ(c[2], status);
    }
  }
  // A failure carries the statistics.
  const LabFigures f = LibraryCompare(changedExpected.get(), changedActual.get(), 1e-9, 0);
  char expected[200];
  // The pieces end in semicolons because the script put them where the message had line breaks.
  // Only this part is searched for, so other text may stand around it.
  std::snprintf(expected, sizeof expected, "pixels at or above: %d (%.4f %%);mean: %.6f;standard deviation: %.6f;"
                "maximum: %.6f;median: %.6f;", f.count, f.percent, f.mean, f.stdDev, f.max, f.median);
  EXPECT_NE(cases["deep/er/changed.tif"][3].find(expected), std::string::npos) << cases["deep/er/changed.tif"][3];
}

TEST_F(CompareTrees, ThresholdsByGlobFirstMatchDecides)
{
  MakeMixedTrees();
  // The largest difference is needed before the thresholds file can be written, since the lenient
  // limit is built from it.
  const LabFigures f = LibraryCompare(changedExpected.get(), changedActual.get(), 1e-9, 0);
  // The changed pair passes under a threshold above its largest difference;
  // the float pair keeps the command line's.
  const std::string lenient = std::to_string(f.max + 1);
  WriteText(dir / "thresholds",
            "# lenient below deep/, with outliers marked\n"
            "deep/* " + lenient + " 2  # a comment after the fields\n"
            "*changed* 0.5\n");
  ASSERT_EQ(Run({"compare", "expected", "actual", "--json", "r.json", "--thresholds", "thresholds"}).status, 2);
  const auto pairs = ByPath(ReadJson("r.json"));
  EXPECT_EQ(pairs.at("deep/er/changed.tif")["status"], "pass");
  EXPECT_EQ(pairs.at("deep/er/changed.tif")["threshold"].get<double>(), std::stod(lenient));
  EXPECT_EQ(pairs.at("deep/er/changed.tif")["outliers"], 2);
  EXPECT_EQ(pairs.at("float.tif")["status"], "fail");
  // float.tif lies at the top and matches neither pattern, so the defaults of the command line
  // stay in force for it.
  EXPECT_EQ(pairs.at("float.tif")["threshold"], 1e-9);
  EXPECT_EQ(pairs.at("float.tif")["outliers"], 0);

  struct Case {
    const char* file;
    const char* message;
  };
  const Case bad[] = {
      {"*.tif 0\n", "thresholds:1: expected 'PATTERN THRESHOLD [OUTLIER-FACTOR]'"},
      {"# fine\n*.tif 1 2 3\n", "thresholds:2:"},
      {"*.tif one\n", "thresholds:1:"},
      {"*.tif 1 -1\n", "thresholds:1:"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.file);
    WriteText(dir / "thresholds", c.file);
    const RunResult run = Run({"compare", "expected", "actual", "--thresholds", "thresholds"});
    // The mixed trees end with 2 even when the thresholds are fine, so it is the message below
    // that shows the file was refused.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST_F(CompareTrees, OneThreadAndEightGiveTheSameFiles)
{
  MakeMixedTrees();
  // Enough pairs that eight threads interleave.
  for (int i = 0; i < 24; ++i) {
    ImagePtr image = MakePatternImage(17 + i, 9, RGB);
    Save(*image, At("expected/many" + std::to_string(i) + ".tif"));
    // The image is saved as expected before this edit and as actual after it, so one object serves
    // both sides. Every third image is changed, which gives eight more failing pairs.
    if (i % 3 == 0) image->GetPixelsToModify()[i] ^= 0x20;
    Save(*image, At("actual/many" + std::to_string(i) + ".tif"));
  }
  for (const char* jobs : {"1", "8"}) {
    // The JSON record goes into the report folder, where SameTree compares it with the rest. The
    // JUnit file lies beside the folder and is compared separately.
    const std::string name = std::string("j") + jobs;
    const RunResult run = Run({"compare", "expected", "actual", "-j", jobs, "--report", name, "--json",
                               name + "/r.json", "--junit", name + ".xml"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_TRUE(SameTree("j1", "j8"));
  EXPECT_EQ(ReadText(dir / "j1.xml"), ReadText(dir / "j8.xml"));
  // Two empty folders would also count as equal, so the size is checked. Ten failing pairs with
  // four pictures each make forty files before any others are counted.
  EXPECT_GT(Tree("j1").size(), 30u);
}

TEST_F(CompareTrees, ShardsThroughGnuParallelMergeIntoTheWholeRun)
{
  if (!HaveProgram("parallel")) GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  MakeMixedTrees();
  fs::create_directories(dir / "expected" / "more");
  fs::create_directories(dir / "actual" / "more");
  for (int i = 0; i < 9; ++i) {
    ImagePtr image = MakePatternImage(11, 6 + i, RGB);
    Save(*image, At("expected/more/m" + std::to_string(i) + ".tif"));
    // Odd values of i change the red of pixel i, so four of the nine added pairs fail and the
    // shards have both kinds to share out.
    if (i % 2) image->GetPixelsToModify()[3 * i] ^= 0x11;
    Save(*image, At("actual/more/m" + std::to_string(i) + ".tif"));
  }
  ASSERT_EQ(Run({"compare", "expected", "actual", "--report", "whole", "--json", "whole.json", "--junit",
                 "whole.xml"}).status, 2);
  // Each shard writes its own report folder and record, as it would on a
  // host of its own; a shard's exit status is not the run's, so parallel's
  // is not looked at.
  const std::string command = "cd '" + dir.string() + "' && parallel --will-cite -j 4 '" PYXRASTER_PATH
                              "' compare expected actual --shard {}/4 --report shard{} --json shard{}.json"
                              " '>' shard{}.out ::: 1 2 3 4";
  // In each job parallel replaces the braces by a number from 1 to 4. The redirection sign is
  // quoted so that it reaches parallel, and each job writes its own output file.
  std::system(command.c_str());
  size_t sharded = 0;
  for (int k = 1; k <= 4; ++k) {
    const Json part = ReadJson("shard" + std::to_string(k) + ".json");
    EXPECT_EQ(part["shard"], std::to_string(k) + "/4");
    sharded += part["pairs"].size();
  }
  // The eight mixed pairs and the nine added ones are split without loss. A pair given to two
  // shards or to none would change this sum.
  EXPECT_EQ(sharded, 17u);
  const RunResult merged = Run({"report", "merge", "shard1.json", "shard2.json", "shard3.json", "shard4.json",
                                "--report", "merged", "--json", "merged.json", "--junit", "merged.xml"});
  EXPECT_EQ(merged.status, 2);
  EXPECT_EQ(merged.err, "");
  // The merge has to bring the pictures together as well as the pages, since whole folders are
  // compared byte by byte.
  EXPECT_TRUE(SameTree("merged", "whole"));
  EXPECT_EQ(ReadText(dir / "merged.xml"), ReadText(dir / "whole.xml"));
  Json whole = ReadJson("whole.json"), joined = ReadJson("merged.json");
  // The folder name is the one field that must differ between the two records. It is checked on
  // its own and then removed, so that everything else can be compared in one step.
  EXPECT_EQ(whole["pictures_folder"], "whole");
  EXPECT_EQ(joined["pictures_folder"], "merged");
  whole.erase("pictures_folder");
  joined.erase("pictures_folder");
  EXPECT_EQ(joined, whole);
  EXPECT_EQ(merged.out, Run({"compare", "expected", "actual"}).out);

  // A record is input like any other: a picture path may not leave the
  // report folder, a shard label must be one.
  Json hostile = ReadJson("shard1.json");
  // The record is changed after a genuine run, so the picture path is the only thing the merge can
  // object to apart from the absent shards.
  hostile["pairs"][0]["pictures"]["expected"] = "pictures/../../outside.png";
  WriteText(dir / "hostile.json", hostile.dump());
  Json badShard = ReadJson("shard1.json");
  badShard["shard"] = "5/x";
  WriteText(dir / "badshard.json", badShard.dump());

  // A lost or doubled shard fails the merge instead of passing unseen.
  struct Case {
    std::vector<std::string> records;
    const char* message;
  };
  // The last two records are given alone, although each comes from a run of four. Their messages
  // must still appear, whatever is said about the shards that are not there.
  const Case bad[] = {
      {{"shard1.json", "shard2.json", "shard4.json"}, "shard 3/4 is missing"},
      {{"shard1.json", "shard2.json", "shard3.json", "shard4.json", "shard2.json"}, "shard 2/4 is given twice"},
      {{"whole.json", "shard1.json"}, "is a shard, the others are whole runs"},
      {{"whole.xml"}, "cannot read 'whole.xml': not a compare result"},
      {{"hostile.json"}, "picture 'pictures/../../outside.png' lies outside the report folder"},
      {{"badshard.json"}, "bad shard '5/x'"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> arguments = {"report", "merge"};
    arguments.insert(arguments.end(), c.records.begin(), c.records.end());
    const RunResult run = Run(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST_F(CompareTrees, ReportPicturesAreTheLibrarysOwn)
{
  MakeMixedTrees();
  ASSERT_EQ(Run({"compare", "expected", "actual", "--report", "report", "--json", "r.json"}).status, 2);
  // Comparing the same two files singly makes the library write its difference pictures, which
  // serve as reference for the report. This run has to come before the table below, which loads
  // them.
  ASSERT_EQ(Run({"compare", "expected/deep/er/changed.tif", "actual/deep/er/changed.tif", "-d", "single",
                 "--relative"}).status, 1);
  const std::string base = "report/pictures/deep/er/changed.tif/";
  struct Case {
    const char* picture;
    ImagePtr reference;
  };
  const Case cases[] = {
      {"expected.png", Copy(*changedExpected)},
      {"actual.png", Copy(*changedActual)},
      {"absolute.png", Load(At("single/xAbsolutediff_changed_changed.TIFF"))},
      {"relative.png", Load(At("single/xRelativediff_changed_changed.TIFF"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    // The references are TIFF files or images in memory and the report holds PNG files. Both
    // formats keep the pixels, so exact equality can be asked for.
    EXPECT_TRUE(SameImage(c.reference.get(), Load(At(base + c.picture)).get()));
  }
  const Json pictures = ByPath(ReadJson("r.json")).at("deep/er/changed.tif")["pictures"];
  // Paths in the record start at the report folder and don't name it, so the folder can be moved
  // together with its record.
  EXPECT_EQ(pictures["absolute"], "pictures/deep/er/changed.tif/absolute.png");
  // Passing pairs have no pictures; the others show what could be read.
  EXPECT_FALSE(fs::exists(dir / "report" / "pictures" / "same.tif"));
  EXPECT_TRUE(fs::exists(dir / "report" / "pictures" / "gone.tif" / "expected.png"));
  EXPECT_TRUE(fs::exists(dir / "report" / "pictures" / "new.tif" / "actual.png"));
}

TEST_F(CompareTrees, ChromiumLoadsEveryPictureWithFailuresFirst)
{
  const char* browser = HaveProgram("chromium") ? "chromium" : HaveProgram("chromium-browser") ? "chromium-browser" : nullptr;
  if (!browser) GTEST_SKIP() << "Chromium is not installed (Debian package chromium): the report was not opened";
  MakeMixedTrees();
  // A name that must be escaped in a URL and in HTML.
  ImagePtr odd = MakePatternImage(5, 4, RGB);
  Save(*odd, At("expected/50% #1 <a>.tif"));
  // One pixel of 20 is changed, a share of 5 percent, which puts this pair ahead of the other two
  // failures.
  odd->GetPixelsToModify()[2] ^= 0x7F;
  Save(*odd, At("actual/50% #1 <a>.tif"));
  ASSERT_EQ(Run({"compare", "expected", "actual", "--report", "report", "--json", "r.json"}).status, 2);
  const std::string page = ReadText(dir / "report" / "index.html");
  // Self-contained: nothing fetched from elsewhere.
  EXPECT_EQ(page.find("http"), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("<script src"), std::string::npos);
  const std::regex image("<img ");
  const long images = std::distance(std::sregex_iterator(page.begin(), page.end(), image), std::sregex_iterator());
  // Three failures with four pictures, the missing, extra and size-mismatch pairs with theirs.
  EXPECT_EQ(images, 3 * 4 + 1 + 1 + 2);
  // A window tall enough that every lazily loaded picture comes into view.
  std::string dom;
  ASSERT_TRUE(OpenInChromium(browser, "report/index.html", " --window-size=1280,12000", dom));
  std::smatch match;
  ASSERT_TRUE(std::regex_search(dom, match, std::regex("data-images-loaded=\"([0-9]+)\" data-images-broken=\"([0-9]+)\"")))
      << dom.substr(0, 500);
  // The number of image tags was counted in the file on disk, so the browser must have loaded each
  // of them. A name escaped wrongly in a link would show up as a broken picture.
  EXPECT_EQ(std::stol(match[1]), images);
  EXPECT_EQ(std::stol(match[2]), 0);
  // Problems first, then failures by share of differing pixels, then the passing pairs.
  std::vector<std::string> order;
  const std::regex section("<section class=\"pair [a-z-]+\" data-index=\"[0-9]+\" data-path=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), section); it != std::sregex_iterator(); ++it)
    order.push_back((*it)[1]);
  // The first four could not be compared. The failures follow by share: 1 of 20 is 5 percent, 1 of
  // 30 about 3.33 and 3 of 91 about 3.30. The angle brackets are expected in escaped form, as the
  // page text holds them.
  const std::vector<std::string> expected = {"junk.png", "gone.tif", "new.tif", "size.tif",
                                             "50% #1 &lt;a&gt;.tif", "float.tif", "deep/er/changed.tif"};
  EXPECT_EQ(order, expected);
  const size_t passing = dom.find("id=\"passing\"");
  ASSERT_NE(passing, std::string::npos);
  // The heading of the passing part must come after the last failing section and before the row of
  // a passing pair.
  EXPECT_GT(passing, dom.find("data-path=\"deep/er/changed.tif\""));
  EXPECT_GT(dom.find("data-path=\"same.tif\""), passing);

  // The page's own filter and sort, set from the address: sorted by the
  // largest difference (pairs without one keep their order after the
  // rest), and a filter that hides every pair whose path lacks "deep".
  std::string sorted;
  ASSERT_TRUE(OpenInChromium(browser, "report/index.html?sort=max&filter=deep", " --window-size=1280,12000", sorted));
  std::vector<std::string> sections, hidden;
  // Sections are the failing pairs and table rows the passing ones. The pattern stops at the first
  // closing bracket, which works because brackets within a path are escaped. Tags without a
  // data-path are skipped below.
  const std::regex tag("<(section|tr) ([^>]*)>");
  for (auto it = std::sregex_iterator(sorted.begin(), sorted.end(), tag); it != std::sregex_iterator(); ++it) {
    const std::string attributes = (*it)[2];
    std::smatch path;
    if (!std::regex_search(attributes, path, std::regex("data-path=\"([^\"]*)\""))) continue;
    if ((*it)[1] == "section") sections.push_back(path[1]);
    if (std::regex_search(attributes, std::regex("\\bhidden\\b"))) hidden.push_back(path[1]);
  }
  // The failures by their maxima from the record, then the pairs without
  // one in the page's first order.
  const auto pairs = ByPath(ReadJson("r.json"));
  std::vector<std::string> byMax = {"deep/er/changed.tif", "50% #1 <a>.tif", "float.tif"};
  // The order is worked out from the record and not written down, so the test does not depend on
  // how large the library's differences are. Names must still be unescaped here, because they are
  // keys of the record.
  std::sort(byMax.begin(), byMax.end(), [&](const std::string& a, const std::string& b) {
    return pairs.at(a)["max"].get<double>() > pairs.at(b)["max"].get<double>();
  });
  for (std::string& path : byMax) path = std::regex_replace(std::regex_replace(path, std::regex("<"), "&lt;"),
                                                            std::regex(">"), "&gt;");
  byMax.insert(byMax.end(), {"junk.png", "gone.tif", "new.tif", "size.tif"});
  EXPECT_EQ(sections, byMax);
  std::vector<std::string> lackDeep;
  for (const std::string& path : byMax)
    if (path.find("deep") == std::string::npos) lackDeep.push_back(path);
  // The hidden list follows the order of the page: first the six sections without "deep" in their
  // path, then same.tif, the one passing row that is hidden.
  lackDeep.push_back("same.tif");
  EXPECT_EQ(hidden, lackDeep);
  // The pairs still shown are deep/er/changed.tif among the seven in sections and deep/grey.tif
  // among the two passing ones.
  EXPECT_NE(sorted.find("1 of 7 failing and 1 of 2 passing pairs shown"), std::string::npos);
}

TEST_F(CompareTrees, FormsThatCannotWorkAreRefused)
{
  MakeMixedTrees();
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  // The rows cover a file in place of a folder, options that belong to the other form, shard
  // labels with a number beyond the count or without a count, and a target that cannot be written.
  const Case cases[] = {
      {{"compare", "expected", "actual/same.tif"}, "cannot open the folder 'actual/same.tif': not a folder"},
      {{"compare", "expected", "actual", "-d", "pictures"}, "for folders use --report"},
      {{"compare", "expected", "actual", "--shard", "5/4"}, "bad shard '5/4'"},
      {{"compare", "expected", "actual", "--shard", "1"}, "bad shard '1'"},
      {{"compare", "expected", "actual", "--json", "no/such/r.json"}, "cannot write 'no/such/r.json': No such file or directory"},
      {{"compare", "expected/same.tif", "actual/same.tif", "--report", "r"}, "--report applies to the comparison of two folders"},
      {{"compare", "expected/same.tif", "actual/same.tif", "--json", "r.json"}, "--json FILE applies"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult run = Run(c.arguments);
    // For the two folders 2 would be the status in any case, so the message decides there. The two
    // same.tif files are equal and would give 0 if the option were accepted.
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tooltest
