// The results of comparing two folders of images, pair by pair, and the
// files made from them: JSON (the record of a run, which `report merge`
// reads back), JUnit XML for CI systems, and a self-contained HTML page.
//
// Every writer lists the pairs in the order of their relative paths and
// writes nothing that depends on the machine, the time or the number of
// threads, so that the shards of a run merged together give the same bytes
// as the whole run in one process.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "PairComparison.h"

/// What became of one pair. The exit status of a folder comparison is the
/// largest PairExitStatus over its pairs: 0 pass, 1 fail (some pixel
/// difference reached the threshold), 2 for the rest, as a single pair's
/// compare fails on a missing, unreadable or differently sized file.
enum class PairStatus { Pass, Fail, Missing, Extra, SizeMismatch, Unreadable };

/// "pass", "fail", "missing" (no actual file), "extra" (no expected file),
/// "size-mismatch" or "unreadable".
const char* PairStatusName(PairStatus iStatus);
int PairExitStatus(PairStatus iStatus);

struct PairRecord {
  std::string path;                  // relative path, "/" between folders
  PairStatus status = PairStatus::Pass;
  std::string expectedFile, actualFile;  // as found; empty when absent
  int width = 0, height = 0;             // of the expected image, 0 when unread
  int actualWidth = 0, actualHeight = 0;
  std::string format;  // format compared in; empty when not compared
  double threshold = 0;
  int outliers = 0;
  CompareStatistics statistics;  // meaningful for pass and fail only
  std::string message;           // the reason, for every status but pass and fail
  // Pictures by role ("expected", "actual", "absolute", "relative"), as
  // paths relative to the report folder.
  std::map<std::string, std::string> pictures;
};

struct TreeResults {
  std::string expectedRoot, actualRoot;  // as given on the command line
  std::string shard;                     // "K/N", empty for a whole run
  std::vector<PairRecord> pairs;         // in order of path
};

/// Reads "K/N" with 1 <= K <= N; false for anything else.
bool ParseShard(const std::string& iText, int& oIndex, int& oCount);

/// The largest PairExitStatus over the pairs (0 when there are none).
int TreeExitStatus(const TreeResults& iResults);

/// The JSON record of a run. iReportFolder, when not empty, is where the
/// pictures lie, written relative to the folder of the JSON file
/// (iJsonFolder) so that the two can move together.
std::string TreeResultsToJson(const TreeResults& iResults, const std::string& iReportFolder,
                              const std::string& iJsonFolder);

/// Reads a JSON record written by TreeResultsToJson from iPath; oPictureFolder
/// receives the folder its pictures lie in (empty when none). Throws
/// ToolError naming the file and the field when it is not such a record.
TreeResults TreeResultsFromJson(const std::string& iPath, std::string& oPictureFolder);

/// JUnit XML: one test case per pair, a failure for "fail" and an error for
/// the other statuses that are not "pass", each with its statistics or reason.
std::string TreeResultsToJUnit(const TreeResults& iResults);

/// The report page (index.html); its pictures are the records' pictures.
std::string TreeResultsToHtml(const TreeResults& iResults);

/// A one-line summary: "N pairs: A pass, B fail, ..." (statuses with none left out).
std::string TreeSummary(const TreeResults& iResults);
