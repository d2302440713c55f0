/*
 * Compares two folders of images pair by pair and writes the outcome as text, JSON, JUnit XML or
 * an HTML page. CompareTrees checks its options first, lists both folders, joins the lists by
 * relative path and keeps the pairs of the chosen shard. Worker threads then load, convert and
 * compare those pairs, sharing a read-only TreeRun and an atomic counter. An image that cannot be
 * read or compared becomes its pair's status, while a failure of the run itself is thrown once the
 * workers have ended. WriteTreeOutputs comes last, so it sees complete results only.
 */
#include "CompareTrees.h"

#include <fnmatch.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "ImageFiles.h"
#include "TemporaryFolder.h"
#include "ToolError.h"

namespace fs = std::filesystem;

namespace {

// One relative path seen under at least one of the two roots. The flags tell which, and exactly
// one set flag later becomes Missing or Extra.
struct PairJob {
  std::string path;
  bool hasExpected = false, hasActual = false;
};

// One line of the thresholds file. The outlier factor is 0 when the line leaves it out.
struct ThresholdRule {
  std::string pattern;
  double threshold;
  int outliers;
};

// Everything a worker reads; nothing in it changes while workers run.
struct TreeRun {
  fs::path expected, actual;
  CompareSettings settings;
  std::vector<ThresholdRule> rules;
  fs::path report;  // empty: no pictures
};

// Looks at the last component only. Files inside a hidden folder are left out because ListFiles
// does not descend into that folder.
bool IsHidden(const fs::path& iPath)
{
  const std::string name = iPath.filename().string();
  return !name.empty() && name[0] == '.';
}

// The relative paths of the regular files below iRoot.
std::vector<std::string> ListFiles(const fs::path& iRoot, const fs::path& iSkip)
{
  std::vector<std::string> files;
  std::error_code error;
  // With an error code the iterator reports failure instead of throwing. A failed step ends the
  // loop, and the check after it discards the partial list, which would otherwise make unread
  // files look missing.
  fs::recursive_directory_iterator entry(iRoot, error), end;
  for (; !error && entry != end; entry.increment(error)) {
    const fs::path& path = entry->path();
    std::error_code ignored;
    // iSkip is the report folder, which may lie inside a compared folder; pictures from an earlier
    // run would then be taken as input. equivalent() compares the folders themselves, so another
    // spelling of the same path is recognised too.
    if (IsHidden(path) || (!iSkip.empty() && fs::equivalent(path, iSkip, ignored))) {
      // Skipping the entry is not enough, as the next increment would still descend into the
      // folder.
      if (entry->is_directory(ignored)) entry.disable_recursion_pending();
      continue;
    }
    // The root is cut off and "/" used as separator, so both folders give the same key:
    // "out/x/y.png" below "out" becomes "x/y.png".
    if (entry->is_regular_file(ignored)) files.push_back(path.lexically_relative(iRoot).generic_string());
  }
  if (error) throw ToolError("cannot read the folder '" + iRoot.string() + "': " + error.message());
  return files;
}

std::vector<PairJob> MatchPairs(const fs::path& iExpected, const fs::path& iActual, const fs::path& iSkip)
{
  // The map joins the two lists and sorts them by path, whatever order the file system gave.
  // Expected {b, a} and actual {c, b} become a (expected only), b (both), c (actual only).
  // Sharding relies on this order.
  std::map<std::string, PairJob> pairs;
  for (const std::string& path : ListFiles(iExpected, iSkip)) {
    pairs[path].path = path;
    pairs[path].hasExpected = true;
  }
  for (const std::string& path : ListFiles(iActual, iSkip)) {
    pairs[path].path = path;
    pairs[path].hasActual = true;
  }
  std::vector<PairJob> jobs;
  jobs.reserve(pairs.size());
  for (auto& entry : pairs) jobs.push_back(std::move(entry.second));
  return jobs;
}

// Accepts a number only if it fills the whole text: "12" passes, while "12x", "+3", an empty text
// and a value too large for int do not.
bool ParseWhole(const std::string& iText, int& oValue)
{
  const char* end = iText.data() + iText.size();
  const auto [rest, error] = std::from_chars(iText.data(), end, oValue);
  return error == std::errc() && rest == end && !iText.empty();
}

std::vector<ThresholdRule> ReadThresholds(const std::string& iPath)
{
  std::vector<ThresholdRule> rules;
  std::istringstream lines(ReadWholeFile(iPath));
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // A "#" that begins a field starts a comment; one inside a pattern does not.
    std::vector<std::string> fields;
    std::istringstream words(line);
    // Reading with >> never yields an empty word, so word[0] exists. "*.png 0.5 # note" gives two
    // fields.
    for (std::string word; words >> word && word[0] != '#';) fields.push_back(word);
    if (fields.empty()) continue;
    // Padding to three fields makes the references below valid on short lines. A missing threshold
    // is then empty text and is refused, a missing outlier factor is accepted as 0, and a fourth
    // field survives the resize to be refused as well.
    fields.resize(std::max<size_t>(fields.size(), 3));
    const std::string &pattern = fields[0], &threshold = fields[1], &outliers = fields[2];
    const bool more = fields.size() > 3;
    ThresholdRule rule{pattern, 0, 0};
    const char* end = threshold.data() + threshold.size();
    const auto parsed = std::from_chars(threshold.data(), end, rule.threshold);
    // from_chars also reads "nan", which the comparison with 0 turns away.
    const bool goodThreshold = parsed.ec == std::errc() && parsed.ptr == end && rule.threshold > 0;
    const bool goodOutliers = outliers.empty() || (ParseWhole(outliers, rule.outliers) && rule.outliers >= 0);
    if (!goodThreshold || !goodOutliers || more)
      throw ToolError(iPath + ":" + std::to_string(number) +
                      ": expected 'PATTERN THRESHOLD [OUTLIER-FACTOR]' with a threshold above 0 and a whole "
                      "outlier factor of 0 or more, got '" + line + "'");
    rules.push_back(rule);
  }
  return rules;
}

// The first rule whose pattern matches the relative path decides; "*"
// matches across "/" too, so "*gradient*" covers every folder.
CompareSettings SettingsFor(const TreeRun& iRun, const std::string& iPath)
{
  // Works on a copy, as the run's settings are shared between threads. A matching rule replaces
  // both values, so one without an outlier factor sets it to 0 rather than keeping the command
  // line's.
  CompareSettings settings = iRun.settings;
  for (const ThresholdRule& rule : iRun.rules) {
    if (fnmatch(rule.pattern.c_str(), iPath.c_str(), 0) != 0) continue;
    settings.threshold = rule.threshold;
    settings.outliers = rule.outliers;
    break;
  }
  return settings;
}

std::string SizeText(int iWidth, int iHeight) { return std::to_string(iWidth) + " x " + std::to_string(iHeight); }

// The whole file name, extension included, becomes a folder, so "a.png" and "a.tif" keep separate
// pictures: "pictures/a.png/expected.png".
std::string PictureName(const std::string& iPath, const char* iRole)
{
  return "pictures/" + iPath + "/" + iRole + ".png";
}

void SavePicture(const PYXPixelImage& iImage, const TreeRun& iRun, PairRecord& ioPair, const char* iRole)
{
  const std::string name = PictureName(ioPair.path, iRole);
  const fs::path target = iRun.report / name;
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) throw ToolError("cannot write '" + target.string() + "': " + error.message());
  SaveImage(iImage, target.string());
  // Recorded only after the save succeeded, and relative to the report folder, as PairRecord asks.
  ioPair.pictures[iRole] = name;
}

// The pictures a reader needs to see why a pair did not pass: both images
// as they were read, and for a failure the comparator's own difference
// pictures, absolute and relative, converted from its TIFF to PNG.
void SavePictures(PairRecord& ioPair, PYXPixelImage* iExpected, PYXPixelImage* iActual, const TreeRun& iRun,
                  CompareSettings iSettings)
{
  if (iExpected) SavePicture(*iExpected, iRun, ioPair, "expected");
  if (iActual) SavePicture(*iActual, iRun, ioPair, "actual");
  // Fail is set only after both images were loaded and compared, so the pointers may be
  // dereferenced from here on.
  if (ioPair.status != PairStatus::Fail) return;
  const TemporaryFolder work("pyxraster-pictures-");
  iSettings.relative = true;
  std::vector<std::string> pictures;
  CompareImages(*iExpected, *iActual, iSettings, "expected", "actual", work.Path().string(), pictures);
  // The absolute picture is expected first in the list and the relative one second; at() throws if
  // either is absent.
  SavePicture(*LoadImage(pictures.at(0)), iRun, ioPair, "absolute");
  SavePicture(*LoadImage(pictures.at(1)), iRun, ioPair, "relative");
}

PairRecord ComparePair(const PairJob& iJob, const TreeRun& iRun)
{
  PairRecord pair;
  pair.path = iJob.path;
  const CompareSettings settings = SettingsFor(iRun, iJob.path);
  pair.threshold = settings.threshold;
  pair.outliers = settings.outliers;
  if (iJob.hasExpected) pair.expectedFile = (iRun.expected / iJob.path).string();
  if (iJob.hasActual) pair.actualFile = (iRun.actual / iJob.path).string();
  PYXReference<PYXPixelImage> expected, actual;
  // Leaves the reference null on failure and keeps the first reason, so when both files are
  // unreadable the message is about the expected one. Exceptions other than ToolError pass through
  // and stop the run.
  const auto load = [&pair](const std::string& iFile, PYXReference<PYXPixelImage>& oImage) {
    if (iFile.empty()) return;
    try {
      oImage = LoadImage(iFile);
    } catch (const ToolError& e) {
      if (pair.message.empty()) pair.message = e.what();
    }
  };
  load(pair.expectedFile, expected);
  load(pair.actualFile, actual);
  if (expected) expected->GetSize(pair.width, pair.height);
  if (actual) actual->GetSize(pair.actualWidth, pair.actualHeight);
  // The absent-file cases must come before the null check, since an absent file also leaves its
  // reference null and would be taken for Unreadable. Their message replaces one from loading the
  // other file.
  if (!iJob.hasActual) {
    pair.status = PairStatus::Missing;
    pair.message = "no actual file '" + (iRun.actual / iJob.path).string() + "'";
  } else if (!iJob.hasExpected) {
    pair.status = PairStatus::Extra;
    pair.message = "no expected file '" + (iRun.expected / iJob.path).string() + "'";
  } else if (!expected || !actual) {
    pair.status = PairStatus::Unreadable;
  } else if (pair.width != pair.actualWidth || pair.height != pair.actualHeight) {
    pair.status = PairStatus::SizeMismatch;
    pair.message = "the images differ in size: " + SizeText(pair.width, pair.height) + " and " +
                   SizeText(pair.actualWidth, pair.actualHeight);
  } else {
    try {
      const PYXPixelImageFormat format = CommonFormat(expected->GetFormat(), actual->GetFormat());
      ConvertForComparison(expected, format, pair.expectedFile);
      ConvertForComparison(actual, format, pair.actualFile);
      std::vector<std::string> none;
      // The picture list is thrown away here; SavePictures compares a failed pair again to get its
      // pictures.
      pair.statistics = CompareImages(*expected, *actual, settings, "expected", "actual", "", none);
      pair.format = PYXFormatName(format);
      pair.status = pair.statistics.count > 0 ? PairStatus::Fail : PairStatus::Pass;
    } catch (const ToolError& e) {
      pair.status = PairStatus::Unreadable;
      pair.message = e.what();
    }
  }
  // Outside the try block on purpose: a picture that cannot be written is an error of the run, not
  // a status of the pair.
  if (!iRun.report.empty() && pair.status != PairStatus::Pass)
    SavePictures(pair, expected.get(), actual.get(), iRun, settings);
  return pair;
}

// Pairs are taken from a shared counter, so a slow pair holds up one
// thread only; each result goes to its pair's own slot, so the order of
// the results never depends on the threads. The first error of the run
// itself stops every worker and is thrown again here.
std::vector<PairRecord> CompareAll(const std::vector<PairJob>& iJobs, const TreeRun& iRun, unsigned iThreads)
{
  // Sized in advance, so workers write to separate elements without a lock and nothing is
  // reallocated under them.
  std::vector<PairRecord> records(iJobs.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex failureLock;
  std::exception_ptr failure;
  const auto work = [&] {
    while (!stop) {
      const size_t i = next++;
      if (i >= iJobs.size()) return;
      try {
        records[i] = ComparePair(iJobs[i], iRun);
      } catch (...) {
        // An exception leaving a thread's function would end the process, so it is kept here for
        // the caller. Other workers finish their current pair before they see the stop flag.
        const std::lock_guard<std::mutex> hold(failureLock);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
    }
  };
  // At least one thread is asked for, but no more than there are pairs: 8 threads for 3 pairs
  // start 3. With no pairs this is 0, and work() returns at once on the calling thread.
  const size_t threads = std::min<size_t>(std::max(iThreads, 1u), iJobs.size());
  if (threads <= 1) {
    work();
  } else {
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (size_t t = 0; t < threads; ++t) workers.emplace_back(work);
    // Joining makes the workers' writes visible, so failure and records can be read below without
    // the lock.
    for (std::thread& worker : workers) worker.join();
  }
  if (failure) std::rethrow_exception(failure);
  return records;
}

void CheckFolder(const std::string& iPath)
{
  std::error_code error;
  if (!fs::is_directory(iPath, error)) throw ToolError("cannot open the folder '" + iPath + "': not a folder");
}

void PrintResults(const TreeResults& iResults)
{
  for (const PairRecord& pair : iResults.pairs) {
    if (pair.status == PairStatus::Pass) continue;
    std::string detail = pair.message;
    if (pair.status == PairStatus::Fail) {
      // Holds numbers only, and snprintf cuts off what does not fit. Paths and messages of unknown
      // length go straight to printf.
      char text[160];
      std::snprintf(text, sizeof text, "%d %s (%.4f %%) at or above %g, maximum %.6f", pair.statistics.count,
                    pair.statistics.count == 1 ? "pixel" : "pixels", pair.statistics.percent, pair.threshold,
                    pair.statistics.max);
      detail = text;
    }
    std::printf("%-14s %s: %s\n", PairStatusName(pair.status), pair.path.c_str(), detail.c_str());
  }
  std::printf("%s\n", TreeSummary(iResults).c_str());
}

}  // namespace

void AddTreeOptions(CLI::App& ioCommand, TreeOptions& ioOptions)
{
  const char* group = "Folders (both arguments folders)";
  ioCommand.add_option("-j,--jobs", ioOptions.jobs, "Pairs compared at once (default: one per core)")
      ->type_name("N")
      ->check(CLI::Range(1u, 4096u))
      ->group(group);
  ioCommand.add_option("--report", ioOptions.report, "Folder for an HTML report (index.html and its pictures)")
      ->type_name("DIR")
      ->group(group);
  ioCommand.add_option("--junit", ioOptions.junit, "Write JUnit XML, one test case per pair")
      ->type_name("FILE")
      ->group(group);
  ioCommand.add_option("--thresholds", ioOptions.thresholds,
                       "File of 'GLOB THRESHOLD [OUTLIER-FACTOR]' lines; the first glob that matches a pair's "
                       "relative path decides")
      ->type_name("FILE")
      ->group(group);
  ioCommand.add_option("--shard", ioOptions.shard, "Compare only slice K of N of the pairs (as 2/4)")
      ->type_name("K/N")
      ->group(group);
}

// Returns the first given option in the order of this list, or an empty text. Names here must be
// registered by AddTreeOptions, because CLI11 throws when asked to count an unknown option; "-j"
// counts as "--jobs".
std::string GivenTreeOption(const CLI::App& iCommand)
{
  for (const char* name : {"--jobs", "--report", "--junit", "--thresholds", "--shard"})
    if (iCommand.count(name) > 0) return name;
  return "";
}

int CompareTrees(const std::string& iExpected, const std::string& iActual, const CompareSettings& iSettings,
                 const TreeOptions& iOptions)
{
  CheckCompareSettings(iSettings);
  CheckFolder(iExpected);
  CheckFolder(iActual);
  TreeRun run;
  run.expected = iExpected;
  run.actual = iActual;
  run.settings = iSettings;
  if (!iOptions.thresholds.empty()) run.rules = ReadThresholds(iOptions.thresholds);
  // Without a shard, 1 of 1 keeps every pair, as i % 1 is 0.
  int shardIndex = 1, shardCount = 1;
  if (!iOptions.shard.empty() && !ParseShard(iOptions.shard, shardIndex, shardCount))
    throw ToolError("bad shard '" + iOptions.shard + "': use K/N with 1 <= K <= N, as 2/4");
  if (!iOptions.report.empty()) {
    std::error_code error;
    // The error is not looked at, because the folder test that follows decides.
    fs::create_directories(iOptions.report, error);
    if (!fs::is_directory(iOptions.report, error))
      throw ToolError("cannot write the report into '" + iOptions.report + "': not a folder");
    run.report = iOptions.report;
  }
  // Before the work, so that a mistyped name does not waste it.
  if (!iOptions.json.empty()) CheckOutputFolder(iOptions.json);
  if (!iOptions.junit.empty()) CheckOutputFolder(iOptions.junit);
  std::vector<PairJob> jobs;
  {
    const std::vector<PairJob> all = MatchPairs(run.expected, run.actual, run.report);
    // Deals the sorted pairs out in turn: "2/4" with 10 pairs takes indices 1, 5 and 9. Shards
    // cover each pair exactly once only if all of them list the same files.
    for (size_t i = 0; i < all.size(); ++i)
      if (static_cast<int>(i % shardCount) == shardIndex - 1) jobs.push_back(all[i]);
  }
  // 0 jobs means one per core; hardware_concurrency() may itself return 0 when the number is
  // unknown.
  const unsigned threads = iOptions.jobs ? iOptions.jobs : std::max(std::thread::hardware_concurrency(), 1u);
  TreeResults results;
  results.expectedRoot = iExpected;
  results.actualRoot = iActual;
  results.shard = iOptions.shard.empty() ? "" : std::to_string(shardIndex) + "/" + std::to_string(shardCount);
  results.pairs = CompareAll(jobs, run, threads);
  WriteTreeOutputs(results, iOptions);
  return TreeExitStatus(results);
}

// Needs only the results and options, not the compared folders. The pictures the page refers to
// must already be in the report folder.
void WriteTreeOutputs(const TreeResults& iResults, const TreeOptions& iOptions)
{
  if (!iOptions.report.empty())
    WriteFileAtomically((fs::path(iOptions.report) / "index.html").string(), TreeResultsToHtml(iResults));
  if (!iOptions.json.empty())
    WriteFileAtomically(iOptions.json,
                        TreeResultsToJson(iResults, iOptions.report, fs::path(iOptions.json).parent_path().string()));
  if (!iOptions.junit.empty()) WriteFileAtomically(iOptions.junit, TreeResultsToJUnit(iResults));
  // JSON on standard output takes the place of the text listing, so the two do not mix.
  if (iOptions.jsonToOutput)
    std::fputs(TreeResultsToJson(iResults, iOptions.report, "").c_str(), stdout);
  else
    PrintResults(iResults);
  std::fflush(stdout);
}
