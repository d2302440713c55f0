/*
 * Turns the results of a folder comparison into a JSON record, a JUnit report, an HTML page and a
 * one-line summary, and reads the JSON record back. The writers share one table of statuses, which
 * gives names, exit statuses and the order of problems on the page. What the JSON writer puts out
 * must stay readable by the JSON reader field for field, with null standing for an empty text or
 * an unknown number. Nothing is kept between calls: the functions work from the TreeResults or the
 * file they are given.
 */
#include "CompareReport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ImageFiles.h"
#include "ToolError.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// The name goes into the JSON record and is looked up again when the record is read. It is also
// the CSS class of a section on the page and the error type in the JUnit report, so a new name
// must be changed in kStyle too.
struct StatusEntry {
  PairStatus status;
  const char* name;
  int exitStatus;
  int rank;  // place in the report: the problems a reader must look at first come first
};

// The order of the rows is that of the counts in TreeSummary and in the JSON summary. The page
// goes by rank instead, from unreadable (0) to fail (4); passing pairs are listed apart there.
constexpr StatusEntry kStatuses[] = {
    {PairStatus::Pass, "pass", 0, 5},
    {PairStatus::Fail, "fail", 1, 4},
    {PairStatus::Missing, "missing", 2, 1},
    {PairStatus::Extra, "extra", 2, 2},
    {PairStatus::SizeMismatch, "size-mismatch", 2, 3},
    {PairStatus::Unreadable, "unreadable", 2, 0},
};

const StatusEntry& EntryOf(PairStatus iStatus)
{
  for (const StatusEntry& entry : kStatuses)
    if (entry.status == iStatus) return entry;
  // A status without a row falls back to the first one, pass with exit status 0, so a new
  // PairStatus needs its own row in the table.
  return kStatuses[0];
}

// The statistics mean something for these two statuses alone, so the writers ask this before they
// show any.
bool IsCompared(const PairRecord& iPair)
{
  return iPair.status == PairStatus::Pass || iPair.status == PairStatus::Fail;
}

// The name of the format decides: one that contains "Float" is taken as a float format, for which
// no median is shown. A new format's name has to keep to that.
bool HasMedian(const PairRecord& iPair) { return IsCompared(iPair) && iPair.format.find("Float") == std::string::npos; }

// Rounds for reading: 12.34567 with 4 decimals gives 12.3457.
std::string Fixed(double iValue, int iDecimals)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", iDecimals, iValue);
  return text;
}

// Every digit, for the values that scripts read back.
std::string Exact(double iValue)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", iValue);
  return text;
}

// As a person wrote it: 1e-09 rather than 1.0000000000000001e-09.
std::string Short(double iValue)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", iValue);
  return text;
}

// The statistics as name and value, in the order every writer shows them.
std::vector<std::pair<std::string, std::string>> StatisticsLines(const PairRecord& iPair)
{
  // Serves the failure text of the JUnit report and the tables of the page. The values are rounded
  // for people, while the JSON record takes the raw numbers; 12 pixels at 0.5 percent read "12
  // (0.5000 %)".
  const CompareStatistics& s = iPair.statistics;
  std::vector<std::pair<std::string, std::string>> lines = {
      {"size", std::to_string(iPair.width) + " x " + std::to_string(iPair.height) + " " + iPair.format},
      {"threshold", Short(iPair.threshold)},
      {"outlier factor", std::to_string(iPair.outliers)},
      {"pixels at or above", std::to_string(s.count) + " (" + Fixed(s.percent, 4) + " %)"},
      {"mean", Fixed(s.mean, 6)},
      {"standard deviation", Fixed(s.stdDev, 6)},
      {"maximum", Fixed(s.max, 6)}};
  // Left out rather than shown as 0 when there is no median.
  if (HasMedian(iPair)) lines.push_back({"median", Fixed(s.median, 6)});
  return lines;
}

// Makes text fit for element content and for attribute values in either kind of quotes. The input
// is walked once, so the ampersand of an entity just written is not escaped again. Bytes from 0x80
// up, the parts of UTF-8 characters, pass unchanged, as do newline and tab; other bytes below 0x20
// become a question mark in XML and a replacement character in HTML.
std::string Escaped(const std::string& iText, bool iXml)
{
  std::string out;
  for (unsigned char c : iText) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // XML 1.0 has no way to write most control characters at all.
        if (c < 0x20 && c != '\n' && c != '\t') out += iXml ? "?" : "&#xFFFD;";
        else out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Html(const std::string& iText) { return Escaped(iText, false); }
std::string Xml(const std::string& iText) { return Escaped(iText, true); }

// A relative path as a URL path: every byte but the unreserved ones and "/"
// percent-encoded, so that names with "#", "?" or spaces still load.
std::string UrlPath(const std::string& iPath)
{
  // The name "a b#1.png" becomes "a%20b%231.png"; a character of two UTF-8 bytes becomes two
  // escapes. The bytes must be unsigned, as isalnum has no defined result for a negative char.
  std::string out;
  for (unsigned char c : iPath) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

// A figure that was not measured is written as null, so that nobody takes it for a real 0.
Json NumberOrNull(bool iKnown, double iValue) { return iKnown ? Json(iValue) : Json(nullptr); }
Json TextOrNull(const std::string& iText) { return iText.empty() ? Json(nullptr) : Json(iText); }

// Writes the same keys whatever the status, since JsonReader refuses a missing field; ordered_json
// keeps them in the order of assignment. A new field has to be added here and in
// TreeResultsFromJson, and records written before it will then no longer be read unless the reader
// allows for its absence.
Json PairToJson(const PairRecord& iPair)
{
  const bool compared = IsCompared(iPair);
  // A width of 0 means that no size is known for the pair.
  const bool read = iPair.width > 0;
  Json j;
  j["path"] = iPair.path;
  j["status"] = PairStatusName(iPair.status);
  j["expected"] = TextOrNull(iPair.expectedFile);
  j["actual"] = TextOrNull(iPair.actualFile);
  j["width"] = read ? Json(iPair.width) : Json(nullptr);
  j["height"] = read ? Json(iPair.height) : Json(nullptr);
  j["actual_width"] = iPair.actualWidth > 0 ? Json(iPair.actualWidth) : Json(nullptr);
  j["actual_height"] = iPair.actualHeight > 0 ? Json(iPair.actualHeight) : Json(nullptr);
  j["format"] = TextOrNull(iPair.format);
  j["threshold"] = iPair.threshold;
  j["outliers"] = iPair.outliers;
  j["count"] = compared ? Json(iPair.statistics.count) : Json(nullptr);
  j["percent"] = NumberOrNull(compared, iPair.statistics.percent);
  j["mean"] = NumberOrNull(compared, iPair.statistics.mean);
  j["stddev"] = NumberOrNull(compared, iPair.statistics.stdDev);
  j["max"] = NumberOrNull(compared, iPair.statistics.max);
  j["median"] = NumberOrNull(HasMedian(iPair), iPair.statistics.median);
  j["message"] = TextOrNull(iPair.message);
  // Set to an empty object first: for a pair without pictures the loop adds nothing, and the
  // reader refuses a record in which this field is missing or null.
  j["pictures"] = Json::object();
  for (const auto& [role, path] : iPair.pictures) j["pictures"][role] = path;
  return j;
}

// Field readers for TreeResultsFromJson: each names what is wrong.
class JsonReader {
 public:
  explicit JsonReader(const std::string& iPath) : _path(iPath) {}

  // The noreturn mark lets StatusNamed end in this call without a return statement.
  [[noreturn]] void Fail(const std::string& iWhat) const
  {
    throw ToolError("cannot read '" + _path + "': not a compare result (" + iWhat + ")");
  }
  // The presence check comes first because operator[] on a const object must not be given a key
  // that is missing. The reference points into the parsed document and is valid as long as that
  // document is.
  const Json& Field(const Json& iObject, const char* iName) const
  {
    if (!iObject.is_object() || !iObject.contains(iName)) Fail(std::string("no field '") + iName + "'");
    return iObject[iName];
  }
  // Null reads as an empty text, the reverse of TextOrNull; a number or a list is refused.
  std::string Text(const Json& iObject, const char* iName) const
  {
    const Json& value = Field(iObject, iName);
    if (value.is_null()) return "";
    if (!value.is_string()) Fail(std::string("'") + iName + "' is not text");
    return value.get<std::string>();
  }
  // Null reads as 0, the reverse of NumberOrNull. Integers are numbers too, so a mean written as 5
  // reads as 5.0.
  double Number(const Json& iObject, const char* iName) const
  {
    const Json& value = Field(iObject, iName);
    if (value.is_null()) return 0;
    if (!value.is_number()) Fail(std::string("'") + iName + "' is not a number");
    return value.get<double>();
  }
  // Stricter than Number: the parser stores 3.0 as a floating-point value, which is refused here.
  int Integer(const Json& iObject, const char* iName) const
  {
    const Json& value = Field(iObject, iName);
    if (value.is_null()) return 0;
    if (!value.is_number_integer()) Fail(std::string("'") + iName + "' is not an integer");
    return value.get<int>();
  }

 private:
  std::string _path;
};

// The reverse of PairStatusName, by exact match over the same table. An unknown name is an error
// and does not fall back to pass as in EntryOf.
PairStatus StatusNamed(const std::string& iName, const JsonReader& iReader)
{
  for (const StatusEntry& entry : kStatuses)
    if (iName == entry.name) return entry.status;
  iReader.Fail("unknown status '" + iName + "'");
}

std::string PicturesHtml(const PairRecord& iPair)
{
  // The key in the pair's pictures, then the caption. This order is the order on the page,
  // whatever the order of the map; a role not listed here is not shown, and one the pair lacks is
  // skipped.
  static const char* const kRoles[][2] = {{"expected", "expected"},
                                         {"actual", "actual"},
                                         {"absolute", "difference"},
                                         {"relative", "difference scaled to its maximum"}};
  std::ostringstream out;
  for (const auto& role : kRoles) {
    const auto picture = iPair.pictures.find(role[0]);
    if (picture == iPair.pictures.end()) continue;
    const bool actual = std::string(role[0]) == "actual";
    // With an expected image of 100 x 80 and an actual one of 120 x 90, the actual picture gets
    // its own 120 x 90. Without a separate actual size the pair's size serves.
    const int width = actual && iPair.actualWidth > 0 ? iPair.actualWidth : iPair.width;
    const int height = actual && iPair.actualHeight > 0 ? iPair.actualHeight : iPair.height;
    // The path is first made a URL and then fit for the attribute; an ampersand in a name is
    // already %26 by the time Html sees it.
    out << "<figure><img loading=\"lazy\" src=\"" << Html(UrlPath(picture->second)) << "\" alt=\"" << role[1] << " of "
        << Html(iPair.path) << "\"";
    // The size lets the browser keep the place of a picture that has not loaded yet, so the page
    // jumps less while scrolling.
    if (width > 0 && height > 0) out << " width=\"" << width << "\" height=\"" << height << "\"";
    out << "><figcaption>" << role[1] << "</figcaption></figure>";
  }
  return out.str();
}

// Filtering, sorting and the count of loaded pictures, in plain script:
// the page must work from a file, offline, with thousands of pairs, so the
// failing sections are reordered in place and pictures load as they come
// into view (loading="lazy").
constexpr const char* kScript = R"(
(function () {
  var failing = document.getElementById('failing');
  var sections = Array.prototype.slice.call(failing.children);
  var rows = Array.prototype.slice.call(document.querySelectorAll('#passing tbody tr'));
  var filter = document.getElementById('filter');
  var sort = document.getElementById('sort');
  var shown = document.getElementById('shown');
  function value(element, key) {
    var number = parseFloat(element.getAttribute('data-' + key));
    return isNaN(number) ? -1 : number;
  }
  function apply() {
    var text = filter.value.toLowerCase();
    var key = sort.value;
    var order = sections.slice();
    if (key === 'path') {
      order.sort(function (a, b) {
        var p = a.getAttribute('data-path'), q = b.getAttribute('data-path');
        return p < q ? -1 : p > q ? 1 : 0;
      });
    } else if (key !== 'status') {
      order.sort(function (a, b) { return value(b, key) - value(a, key) || value(a, 'index') - value(b, 'index'); });
    }
    var failingShown = 0, passingShown = 0;
    order.forEach(function (section) {
      var hit = section.getAttribute('data-path').toLowerCase().indexOf(text) >= 0;
      section.hidden = !hit;
      if (hit) failingShown++;
      failing.appendChild(section);
    });
    rows.forEach(function (row) {
      var hit = row.getAttribute('data-path').toLowerCase().indexOf(text) >= 0;
      row.hidden = !hit;
      if (hit) passingShown++;
    });
    shown.textContent = failingShown + ' of ' + sections.length + ' failing and ' + passingShown + ' of ' +
        rows.length + ' passing pairs shown';
  }
  // A view can be linked to: index.html?filter=text/&sort=max
  var query = new URLSearchParams(location.search);
  if (query.has('filter')) filter.value = query.get('filter');
  if (query.has('sort')) sort.value = query.get('sort');
  filter.addEventListener('input', apply);
  sort.addEventListener('change', apply);
  apply();
  var images = Array.prototype.slice.call(document.images);
  var loaded = 0, broken = 0;
  var status = document.getElementById('pictures');
  function count() {
    document.body.setAttribute('data-images-loaded', loaded);
    document.body.setAttribute('data-images-broken', broken);
    status.textContent = loaded + ' of ' + images.length + ' pictures loaded' + (broken ? ', ' + broken + ' broken' : '');
  }
  images.forEach(function (image) {
    if (image.complete) {
      if (image.naturalWidth > 0) loaded++; else broken++;
    } else {
      image.addEventListener('load', function () { loaded++; count(); });
      image.addEventListener('error', function () { broken++; count(); });
    }
  });
  count();
})();
)";

// The classes coloured red are names from kStatuses, which TreeResultsToHtml puts on the sections.
// height: auto overrides the height attribute and keeps the proportions when max-width narrows a
// picture; pixelated shows enlarged pixels as blocks instead of blurring them.
constexpr const char* kStyle = R"(
body { font: 14px/1.4 sans-serif; margin: 1em 2em; color: #222; }
code { font-size: 13px; }
.controls { position: sticky; top: 0; background: #fff; padding: .5em 0; border-bottom: 1px solid #ccc; }
.controls input { width: 24em; }
section.pair { border-top: 1px solid #ddd; padding: .5em 0; }
section.pair h3 { font-size: 15px; margin: .2em 0; word-break: break-all; }
.status { display: inline-block; min-width: 8em; font-weight: normal; }
.fail .status, .size-mismatch .status, .missing .status, .extra .status, .unreadable .status { color: #b00; }
table.stats td, table.stats th { padding: 0 1em 0 0; text-align: left; font-weight: normal; }
table.stats td { font-variant-numeric: tabular-nums; }
.pictures { display: flex; flex-wrap: wrap; gap: 1em; }
figure { margin: 0; }
figure img { min-width: 8em; max-width: 23vw; height: auto; image-rendering: pixelated; background: #eee; border: 1px solid #ccc; }
figcaption { font-size: 12px; color: #555; }
#passing table { border-collapse: collapse; }
#passing td, #passing th { padding: 0 1em 0 0; text-align: left; }
)";

}  // namespace

// The pointer refers to a literal in the table and stays valid for the whole run.
const char* PairStatusName(PairStatus iStatus) { return EntryOf(iStatus).name; }

// Reads "2/8" as index 2 and count 8, the index counting from 1; "0/8", "9/8" and "2/0" are
// refused. The outputs may already have changed when the answer is false, so they count for
// something only after true.
bool ParseShard(const std::string& iText, int& oIndex, int& oCount)
{
  const size_t slash = iText.find('/');
  if (slash == std::string::npos) return false;
  // from_chars accepts no leading space or plus sign and reports a number too large for an int.
  // The test that it stopped at the end refuses "2x" and, in "1/2/3", the second part "2/3".
  const auto whole = [](const std::string& iPart, int& oValue) {
    const char* end = iPart.data() + iPart.size();
    const auto [rest, error] = std::from_chars(iPart.data(), end, oValue);
    return error == std::errc() && rest == end && !iPart.empty();
  };
  return whole(iText.substr(0, slash), oIndex) && whole(iText.substr(slash + 1), oCount) && oCount >= 1 &&
         oIndex >= 1 && oIndex <= oCount;
}

int PairExitStatus(PairStatus iStatus) { return EntryOf(iStatus).exitStatus; }

// The worst pair decides: nine passes and one fail give 1, and a single missing pair gives 2
// whatever the rest. An empty list gives 0.
int TreeExitStatus(const TreeResults& iResults)
{
  int status = 0;
  for (const PairRecord& pair : iResults.pairs) status = std::max(status, PairExitStatus(pair.status));
  return status;
}

// Ten passes and two fails give "12 pairs: 10 pass, 2 fail". Statuses without pairs are left out,
// and since the colon comes with the first count, an empty list gives just "0 pairs".
std::string TreeSummary(const TreeResults& iResults)
{
  std::string summary = std::to_string(iResults.pairs.size()) + " pairs";
  const char* separator = ": ";
  for (const StatusEntry& entry : kStatuses) {
    const auto count = std::count_if(iResults.pairs.begin(), iResults.pairs.end(),
                                     [&](const PairRecord& iPair) { return iPair.status == entry.status; });
    if (count == 0) continue;
    summary += separator + std::to_string(count) + " " + entry.name;
    separator = ", ";
  }
  return summary;
}

std::string TreeResultsToJson(const TreeResults& iResults, const std::string& iReportFolder,
                              const std::string& iJsonFolder)
{
  Json j;
  j["expected"] = iResults.expectedRoot;
  j["actual"] = iResults.actualRoot;
  j["shard"] = TextOrNull(iResults.shard);
  std::string pictures;
  // The folder is recorded relative to that of the JSON file, so that both can be moved together:
  // out/report with a JSON file in out becomes "report". Both paths are made absolute first,
  // because lexically_relative cannot relate an absolute path to a relative one. An empty
  // iJsonFolder means the current folder.
  if (!iReportFolder.empty()) {
    std::error_code error;
    const fs::path base = fs::absolute(iJsonFolder.empty() ? fs::path(".") : fs::path(iJsonFolder), error);
    pictures = fs::absolute(iReportFolder, error).lexically_relative(base).generic_string();
    // An empty result means that no relative path exists, so the absolute one is kept. The same
    // folder gives "." and does not end up here.
    if (pictures.empty()) pictures = fs::absolute(iReportFolder, error).generic_string();
  }
  j["pictures_folder"] = TextOrNull(pictures);
  // Unlike TreeSummary this also lists statuses with a count of 0, so a script finds the same keys
  // whatever the results.
  Json summary = Json::object();
  summary["pairs"] = iResults.pairs.size();
  for (const StatusEntry& entry : kStatuses)
    summary[entry.name] = std::count_if(iResults.pairs.begin(), iResults.pairs.end(),
                                        [&](const PairRecord& iPair) { return iPair.status == entry.status; });
  j["summary"] = summary;
  // Derived from the pairs for scripts to read; TreeResultsFromJson uses neither this nor the
  // summary.
  j["exit_status"] = TreeExitStatus(iResults);
  j["pairs"] = Json::array();
  for (const PairRecord& pair : iResults.pairs) j["pairs"].push_back(PairToJson(pair));
  // Invalid UTF-8 in a file name is replaced rather than refused: the record
  // must be written whatever the names are.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Reads back what TreeResultsToJson writes; a missing field, a wrong type or an unknown status
// ends in a ToolError that names the file. oPictureFolder receives the folder the picture paths
// are relative to, or is left empty when the record names none.
TreeResults TreeResultsFromJson(const std::string& iPath, std::string& oPictureFolder)
{
  const JsonReader reader(iPath);
  Json j;
  // The parser's exception becomes the tool's own error here. The later reads test the type before
  // they take a value.
  try {
    j = Json::parse(ReadWholeFile(iPath));
  } catch (const Json::exception& e) {
    reader.Fail(e.what());
  }
  TreeResults results;
  results.expectedRoot = reader.Text(j, "expected");
  results.actualRoot = reader.Text(j, "actual");
  results.shard = reader.Text(j, "shard");
  // Parsed just to check the form; the text itself is what the results keep.
  int index = 0, count = 0;
  if (!results.shard.empty() && !ParseShard(results.shard, index, count))
    reader.Fail("bad shard '" + results.shard + "'");
  oPictureFolder.clear();
  const std::string pictures = reader.Text(j, "pictures_folder");
  if (!pictures.empty()) {
    // The reverse of the writer's step: "report" in out/result.json means out/report and not a
    // folder below the current one.
    const fs::path folder(pictures);
    oPictureFolder = (folder.is_absolute() ? folder : fs::path(iPath).parent_path() / folder).string();
  }
  const Json& pairs = reader.Field(j, "pairs");
  if (!pairs.is_array()) reader.Fail("'pairs' is not a list");
  for (const Json& p : pairs) {
    PairRecord pair;
    pair.path = reader.Text(p, "path");
    // The path names the pair in the reports and breaks ties in the sorting, so an empty or null
    // one is refused.
    if (pair.path.empty()) reader.Fail("a pair without a path");
    pair.status = StatusNamed(reader.Text(p, "status"), reader);
    pair.expectedFile = reader.Text(p, "expected");
    pair.actualFile = reader.Text(p, "actual");
    pair.width = reader.Integer(p, "width");
    pair.height = reader.Integer(p, "height");
    pair.actualWidth = reader.Integer(p, "actual_width");
    pair.actualHeight = reader.Integer(p, "actual_height");
    pair.format = reader.Text(p, "format");
    pair.threshold = reader.Number(p, "threshold");
    pair.outliers = reader.Integer(p, "outliers");
    pair.statistics.count = reader.Integer(p, "count");
    pair.statistics.percent = reader.Number(p, "percent");
    pair.statistics.mean = reader.Number(p, "mean");
    pair.statistics.stdDev = reader.Number(p, "stddev");
    pair.statistics.max = reader.Number(p, "max");
    pair.statistics.median = reader.Number(p, "median");
    pair.message = reader.Text(p, "message");
    const Json& roles = reader.Field(p, "pictures");
    if (!roles.is_object()) reader.Fail("'pictures' of '" + pair.path + "' is not an object");
    for (const auto& [role, picture] : roles.items()) {
      if (!picture.is_string()) reader.Fail("picture '" + role + "' of '" + pair.path + "' is not text");
      const std::string relative = picture.get<std::string>();
      // A picture path comes from a file: it must stay inside the report.
      const fs::path normal = fs::path(relative).lexically_normal();
      if (normal.is_absolute() || normal.empty() || *normal.begin() == "..")
        reader.Fail("picture '" + relative + "' lies outside the report folder");
      pair.pictures[role] = relative;
    }
    results.pairs.push_back(std::move(pair));
  }
  return results;
}

std::string TreeResultsToJUnit(const TreeResults& iResults)
{
  // A pair whose pixels differ counts as a failure, one that could not be compared as an error.
  // Two fails and one missing pair among ten give tests 10, failures 2 and errors 1.
  size_t failures = 0, errors = 0;
  for (const PairRecord& pair : iResults.pairs) {
    if (pair.status == PairStatus::Fail) ++failures;
    else if (pair.status != PairStatus::Pass) ++errors;
  }
  std::ostringstream out;
  // The same counts go on both outer elements, as the one suite holds all the tests.
  const std::string counts = "tests=\"" + std::to_string(iResults.pairs.size()) + "\" failures=\"" +
                             std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\"";
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<testsuites name=\"pyxraster compare\" " << counts << ">\n"
      << "  <testsuite name=\"" << Xml(iResults.expectedRoot) << "\" " << counts << " skipped=\"0\">\n";
  for (const PairRecord& pair : iResults.pairs) {
    out << "    <testcase classname=\"compare\" name=\"" << Xml(pair.path) << "\"";
    if (pair.status == PairStatus::Pass) {
      out << "/>\n";
      continue;
    }
    out << ">\n";
    if (pair.status == PairStatus::Fail) {
      // The message reads like "12 pixels (0.5000 %) differ by at least 1e-09; maximum 3.200000",
      // and the full statistics follow as the text of the element, one to a line.
      const CompareStatistics& s = pair.statistics;
      out << "      <failure type=\"fail\" message=\"" << s.count << (s.count == 1 ? " pixel (" : " pixels (")
          << Fixed(s.percent, 4)
          << " %) differ by at least " << Xml(Short(pair.threshold)) << "; maximum " << Fixed(s.max, 6) << "\">";
      for (const auto& [name, value] : StatisticsLines(pair)) out << Xml(name) << ": " << Xml(value) << "\n";
      out << "</failure>\n";
    } else {
      // Such a pair has no statistics, so its message has to carry the reason.
      out << "      <error type=\"" << PairStatusName(pair.status) << "\" message=\"" << Xml(pair.message)
          << "\"/>\n";
    }
    out << "    </testcase>\n";
  }
  out << "  </testsuite>\n</testsuites>\n";
  return out.str();
}

std::string TreeResultsToHtml(const TreeResults& iResults)
{
  // The lists hold pointers into iResults.pairs, which does not change here, so the sort moves
  // pointers and not whole records. Passing pairs keep the order of the results.
  std::vector<const PairRecord*> failing, passing;
  for (const PairRecord& pair : iResults.pairs) (pair.status == PairStatus::Pass ? passing : failing).push_back(&pair);
  // Problems first, then the failures with the largest share of differing
  // pixels; the path breaks ties so the order never depends on the run.
  std::stable_sort(failing.begin(), failing.end(), [](const PairRecord* a, const PairRecord* b) {
    // An unreadable pair (0) comes before a missing one (1), and both before a fail (4), whatever
    // their figures. Between two fails, 3.5 percent comes before 1.2.
    const int rankA = EntryOf(a->status).rank, rankB = EntryOf(b->status).rank;
    if (rankA != rankB) return rankA < rankB;
    if (a->statistics.percent != b->statistics.percent) return a->statistics.percent > b->statistics.percent;
    return a->path < b->path;
  });
  const std::string summary = TreeSummary(iResults);
  std::ostringstream p;
  // kScript looks up the ids filter, sort, shown, pictures, failing and passing, and the option
  // values percent, mean and max are the endings of the data attributes it sorts by. A name
  // changed on one side must be changed on the other.
  p << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    << "<title>Image comparison: " << Html(summary) << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n"
    << "<h1>Image comparison</h1>\n<p>Expected <code>" << Html(iResults.expectedRoot) << "</code>, actual <code>"
    << Html(iResults.actualRoot) << "</code></p>\n<p id=\"summary\">" << Html(summary) << "</p>\n"
    << "<div class=\"controls\"><input id=\"filter\" type=\"search\" placeholder=\"Filter by path\" "
       "aria-label=\"Filter by path\"> <label>Sort by <select id=\"sort\">"
       "<option value=\"status\">status, then share of differing pixels</option>"
       "<option value=\"percent\">share of differing pixels</option>"
       "<option value=\"mean\">mean difference</option>"
       "<option value=\"max\">largest difference</option>"
       "<option value=\"path\">path</option></select></label> <span id=\"shown\"></span> "
       "<span id=\"pictures\"></span></div>\n"
    << "<h2>Failing pairs (" << failing.size() << ")</h2>\n<div id=\"failing\">\n";
  for (size_t i = 0; i < failing.size(); ++i) {
    const PairRecord& pair = *failing[i];
    const char* status = PairStatusName(pair.status);
    // data-index keeps the order of the sort above, which the script uses to break ties between
    // equal figures; data-path is the text that the filter searches.
    p << "<section class=\"pair " << status << "\" data-index=\"" << i << "\" data-path=\"" << Html(pair.path)
      << "\" data-status=\"" << status << "\"";
    // Without these attributes the script takes a value of -1, so pairs that were not compared
    // come last when the page is sorted by a figure. Exact keeps apart values that would look
    // equal once rounded.
    if (IsCompared(pair))
      p << " data-percent=\"" << Exact(pair.statistics.percent) << "\" data-mean=\""
        << Exact(pair.statistics.mean) << "\" data-max=\"" << Exact(pair.statistics.max) << "\"";
    p << ">\n<h3><span class=\"status\">" << status << "</span> " << Html(pair.path) << "</h3>\n";
    p << "<table class=\"stats\">";
    if (IsCompared(pair)) {
      for (const auto& [name, value] : StatisticsLines(pair))
        p << "<tr><th>" << Html(name) << "</th><td>" << Html(value) << "</td></tr>";
    } else {
      p << "<tr><th>reason</th><td>" << Html(pair.message) << "</td></tr>";
    }
    p << "</table>\n<div class=\"pictures\">" << PicturesHtml(pair) << "</div>\n</section>\n";
  }
  // Passing pairs are folded away in a table without pictures, so they add no images to load.
  p << "</div>\n<h2>Passing pairs (" << passing.size() << ")</h2>\n"
    << "<details id=\"passing\"><summary>Show the " << passing.size() << " passing pairs</summary>\n"
    << "<table><thead><tr><th>path</th><th>size</th><th>format</th><th>threshold</th></tr></thead>"
       "<tbody>\n";
  // The script needs data-path on the rows for the filter and counts the rows of this table body
  // for its totals.
  for (const PairRecord* pair : passing)
    p << "<tr data-path=\"" << Html(pair->path) << "\"><td>" << Html(pair->path) << "</td><td>" << pair->width
      << " x " << pair->height << "</td><td>" << Html(pair->format) << "</td><td>" << Html(Short(pair->threshold))
      << "</td></tr>\n";
  // The script stands at the end because it looks up the elements above as soon as it runs.
  p << "</tbody></table></details>\n<script>" << kScript << "</script>\n</body>\n</html>\n";
  return p.str();
}
